// DocumentSteps: the document interface calls of a command that writes a document
// (compact, text), each run with the library's messages held back, and the one line
// that reports a failed one.
#pragma once

#include "DocumentSettings.h"
#include "StderrCapture.h"
#include "WyrtoolCommand.h"

#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace wyrtool {

class DocumentSteps {
public:
    // command names the lines; out is the document's destination.
    DocumentSteps(const char* command, FolioDeskPdfEngine& doc, const std::string& out)
        : command_(command), doc_(doc), out_(out)
    {
    }

    // Runs step, a call answering a result code; what the library writes meanwhile is
    // kept for the report.
    template <typename Step>
    int run(Step step)
    {
        const int result = heldBack(step, &said_);
        error_ = errno;
        return result;
    }

    // CreatePdfDoc at the destination, then the settings. OK, or the status of the
    // line that reported the step that failed.
    int open(const DocumentSettings& settings)
    {
        int r = run([&] { return doc_.CreatePdfDoc(UtfConverter::WideText(out_)); });
        if (r != 1) return failed("CreatePdfDoc", r, FAILED);
        std::string step;
        r = run([&] {
            int code = 0;
            step = settings.apply(doc_, &code);
            return code;
        });
        return step.empty() ? OK : failed(step, r, BAD_INPUT);
    }

    // The document information, as the Lua calls give it (a PDF/A file's XMP packet is
    // made from it), then ClosePdfDoc, which puts the file in place. OK, or the status
    // of the line that reported the step that failed.
    int close()
    {
        int r = run([&] { return doc_.AddMetaInfo(L"", L"", L"", L"", L"Folio Desk"); });
        if (r != 0) return failed("AddMetaInfo", r, FAILED);
        r = run([&] { return doc_.ClosePdfDoc(); });
        return r == 1 ? OK : failed("ClosePdfDoc", r, FAILED);
    }

    // Reports the step that failed with code: the document is dropped (the
    // destination keeps what it had), the line gives the library's reason; returns
    // status.
    int failed(const std::string& step, int code, int status)
    {
        // A document step whose file went bad (0) failed to write it; without a reason
        // from the library, the system's is the one its last call met.
        if (code == 0 && said_.empty() && doc_.LastFailure().empty())
            said_ = "cannot write " + out_ + ": " + std::strerror(error_);
        const std::string reason = libraryReason(said_, doc_.LastFailure());
        doc_.Cancel();
        return fail(command_, status,
            step + " failed with result " + std::to_string(code) + (reason.empty() ? "" : ": " + reason));
    }

private:
    const char* command_;
    FolioDeskPdfEngine& doc_;
    std::string out_;
    std::string said_;
    int error_ = 0;
};

} // namespace wyrtool
