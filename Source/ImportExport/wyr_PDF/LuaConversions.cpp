// Image-list conversions: ToPDF, ToCompactPDF, SetPDFDocumentSize, SetAutoOrientationMode.
#include "LuaConversions.h"

#include "LuaAnswer.h"
#include "LuaArguments.h"

#include "LuaFunctions.h"
#include "OutputStuff.h"

#include "Engine/DestinationFile.h"
#include "Interface/FolioDeskPdfEngine.h"
#include "Interface/KymPdfEngine.h"
#include "ObjectModel/FileFunctions.h"
#include "ObjectModel/PageSize.h"
#include "ObjectModel/SourceFile.h"
#include "ObjectModel/UtfConverter.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

int W = 0;
int H = 0;
bool pdfAutoOrientation = false;

namespace {

// True for a compact source whose first 8 bytes could be read and do not start with
// the JPEG start-of-image marker FF D8.
bool startsUnlikeJpeg(const SourceFile& source)
{
    unsigned char head[8];
    const ssize_t n = ::pread(source.fd(), head, sizeof head, 0);
    return n == static_cast<ssize_t>(sizeof head) && !(head[0] == 0xFF && head[1] == 0xD8);
}

// How many sources stay open from the check to their page. Each page is read
// through the descriptor its check opened; a list longer than this keeps only its
// first sources open, so that the host keeps room for its own files, and the others
// are opened again at their page.
size_t keptSourceLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur / 4, 4096));
}

// "path (source i of n)", i counted from 0.
std::string sourceLabel(const std::string& path, size_t i, size_t n)
{
    return shownPath(path) + " (source " + std::to_string(i + 1) + " of " + std::to_string(n) + ")";
}

// Why destination cannot take the document, "" when it can: as destinationConflict,
// the sources compared by the identity they were opened with.
std::string destinationConflictWith(
    const std::string& destination, const std::vector<SourceFile>& sources, const std::string& profile)
{
    if (const int error = DestinationFile::destinationError(destination))
        return "invalid destination: " + shownPath(destination) + ": " + DestinationFile::reasonText(error);
    struct stat st;
    if (::stat(destination.c_str(), &st) != 0) return std::string();
    bool input = !profile.empty() && DestinationFile::sameFile(destination, profile);
    for (const SourceFile& source : sources)
        input = input || source.sameFileAs(st.st_dev, st.st_ino);
    return input ? "invalid destination: " + shownPath(destination) + ": it is one of the input files"
                 : std::string();
}

enum class Road { plain, compact };

// The detail of a path argument that is no UTF-8 text.
std::string notUtf8(const char* text, const std::string& shown)
{
    return std::string(text) + ": " + shown + ": not a UTF-8 path";
}

int convert(lua_State* L, Road road)
{
    const char* name = road == Road::plain ? "ToPDF" : "ToCompactPDF";
    try {
        std::vector<std::string> run = takeStringRun(L);
        std::string subject = run.size() > 0 ? run[0] : std::string();
        std::string keywords = run.size() > 1 ? run[1] : std::string();
        std::string author = run.size() > 2 ? run[2] : std::string();

        std::deque<std::string> secure, pdfa, sources;
        if (!toDequeOfStrings(L, &secure)) return fail(L, name, "no sources");
        if (!isValidSecure(secure)) return fail(L, name, "invalid security parameters");
        if (!toDequeOfStrings(L, &pdfa)) return fail(L, name, "no sources");
        if (!isValidPdfa(pdfa)) return fail(L, name, "invalid pdfa parameters");
        if (const char* conflict = pdfaEncryptionConflict(pdfa, secure)) return fail(L, name, conflict);
        if (!pdfa[1].empty()) {
            if (!isUtf8Path(pdfa[1]))
                return fail(L, name, notUtf8("invalid icc profile path", shownPath(pdfa[1])));
            if (!fileOpensForReading(pdfa[1])) {
                const int error = errno;
                wyrError("##err_open_file##", std::strerror(error));
                return fail(
                    L, name, "invalid icc profile path: " + shownPath(pdfa[1]) + ": " + systemReason(error));
            }
        }
        // A PDF needs at least one page: an empty list makes no document.
        if (!toDequeOfStrings(L, &sources) || sources.empty()) return fail(L, name, "no sources");
        // Each source is opened once here; its page is read through this descriptor.
        const size_t n = sources.size();
        std::vector<SourceFile> opened(n);
        const size_t keep = keptSourceLimit();
        for (size_t i = 0; i < n; ++i) {
            if (!isUtf8Path(sources[i]))
                return fail(L, name, notUtf8("invalid source file path", sourceLabel(sources[i], i, n)));
            if (!opened[i].open(sources[i])) {
                return fail(L, name,
                    "invalid source file path: " + sourceLabel(sources[i], i, n) + ": "
                        + systemReason(errno));
            }
            if (road == Road::compact && startsUnlikeJpeg(opened[i])) {
                return fail(L, name,
                    "invalid source jpeg file: " + sourceLabel(sources[i], i, n)
                        + ": it does not start with the JPEG marker FF D8");
            }
            if (i >= keep) opened[i].close();
        }
        if (!topIsString(L)) return fail(L, name, "no destination");
        const std::string destinationText = topText(L);
        lua_pop(L, 1);
        if (!isUtf8Path(destinationText))
            return fail(L, name, notUtf8("invalid destination", shownPath(destinationText)));
        const std::wstring destination = UtfConverter::WideText(destinationText);
        const std::string conflict = destinationConflictWith(destinationText, opened, pdfa[1]);
        if (!conflict.empty()) return fail(L, name, conflict);

        std::string detail;
        bool done = road == Road::plain
            ? WriteToPDF(L, destination, sources, opened, pdfa, secure, author, keywords, subject, &detail)
            : WriteToCompactPDF(
                L, destination, sources, opened, pdfa, secure, author, keywords, subject, &detail);
        return answer(L, name, done, detail);
    } catch (const std::bad_alloc& e) {
        wyrError("##err_no_memory##", e.what());
        return fail(L, name, e.what());
    } catch (const std::exception& e) {
        wyrError("##err_unknown##", e.what());
        return fail(L, name, e.what());
    } catch (...) {
        // Nothing may leave a Lua call as an exception.
        return fail(L, name, UNKNOWN_FAILURE);
    }
}

// One conversion; the document object lives for the call.
class Conversion {
public:
    // kym: the same document when it composes compact pages, else null.
    Conversion(lua_State* L, FolioDeskPdfEngine* doc, KymPdfEngine* kym, const std::wstring& destination,
        std::string* detail)
        : L_(L), road_(kym == nullptr ? Road::plain : Road::compact), doc_(doc), kym_(kym),
          destination_(destination), destinationUtf8_(UtfConverter::Utf8Text(destination)),
          progressName_(kym == nullptr ? "ToPDF" : "ToCompactPDF"), detail_(detail)
    {
    }

    // opened: the sources as the check opened them (closed ones, or a shorter list,
    // are opened at their page).
    bool run(const std::deque<std::string>& sources, std::vector<SourceFile>* opened,
        const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
        const std::string& keywords, const std::string& subject)
    {
        // The host's cancel semaphore is looked up once for the whole conversion, and
        // a request no earlier call consumed does not stop this one.
        CancelWatch watch;
        watch.discardPendingRequest();
        try {
            return steps(sources, opened, pdfa, secure, author, keywords, subject);
        } catch (...) {
            // Whatever leaves the conversion, the unfinished document is dropped and
            // the destination keeps what it held.
            try {
                doc_->Cancel();
            } catch (...) {
            }
            throw;
        }
    }

private:
    bool steps(const std::deque<std::string>& sources, std::vector<SourceFile>* opened,
        const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
        const std::string& keywords, const std::string& subject)
    {
        // The document is written beside the destination and put in place when it
        // is complete; a destination that cannot be made is an open failure.
        errno = 0;
        int result = doc_->CreatePdfDoc(destination_);
        if (result == 0) {
            const int error = errno;
            say(reasonOf(doc_->LastFailure()));
            doc_->Cancel();
            wyrError("##err_open_file##", std::strerror(error != 0 ? error : EIO));
            return false;
        }
        if (result != 1) return failureExit(result, "##err_unknown##", destinationUtf8_);
        // A refused profile, permission set or encryption must not give a file that
        // claims PDF/A without its profile, or that is not encrypted as asked.
        if (applyPdfa(doc_, pdfa) != 0) return failureExit(2, "##err_open_file##", pdfa[1]);
        doc_->SetAutoOrientationMode(pdfAutoOrientation);
        if (applySecurity(doc_, secure) != 0) return failureExit(2, "##err_unknown##", destinationUtf8_);

        const unsigned int n = static_cast<unsigned int>(sources.size());
        for (unsigned int i = 0; i < n; ++i) {
            const std::wstring source = UtfConverter::WideText(sources[i]);
            SourceFile file
                = opened != nullptr && i < opened->size() ? std::move((*opened)[i]) : SourceFile();
            if (road_ == Road::plain) {
                result = W > 0 && H > 0 ? doc_->AddImage(std::move(file), source, 0, 0, W, H)
                                        : doc_->AddImage(std::move(file), source, 0, 0);
            } else {
                const int width = W > 0 && H > 0 ? W : A4_WIDTH;
                const int height = W > 0 && H > 0 ? H : A4_HEIGHT;
                result = kym_->AddCompactImage(std::move(file), source, 0, 0, width, height, 2, 3, 2, 1);
            }
            if (result != 1) {
                const std::string page = "page " + std::to_string(i + 1) + " of " + std::to_string(n) + ": ";
                return failureExit(result, "##err_open_file##", sources[i], page);
            }
            const unsigned int percent = (i + 1) * 80u / n + 10u;
            if (!outProgress(L_, progressName_, static_cast<int>(percent))) return cancelled();
        }
        // The one decision on a cancel request after the last page: one seen here
        // drops the document and the destination keeps what it held; one that comes
        // later lets the call finish, and nothing asks for it again.
        if (Canceled()) return cancelled();

        doc_->AddMetaInfo(L"", UtfConverter::WideText(author), UtfConverter::WideText(subject),
            UtfConverter::WideText(keywords), L"Batch Relay Unit");
        result = doc_->ClosePdfDoc();
        if (result != 1) return failureExit(result, "##err_unknown##", destinationUtf8_);
        sendProgress(L_, progressName_, 100);
        return true;
    }

    bool cancelled()
    {
        doc_->Cancel();
        say(CANCELLED);
        return false;
    }

    // result 0 is the document's write failure, which names the destination; any
    // other failure names file (a source, the profile or the destination) and why.
    // context (the page) starts the detail.
    bool failureExit(int result, const char* code, const std::string& file, const std::string& context = "")
    {
        const std::string failure = doc_->LastFailure();
        doc_->Cancel();
        if (result == 0)
            wyrError("##err_write_file##", destinationUtf8_.c_str());
        else
            reportDocumentFailure(code, file, failure);
        say(context + documentFailureDetail(result, file, destinationUtf8_, failure));
        return false;
    }

    void say(const std::string& detail)
    {
        if (detail_ != nullptr) *detail_ = detail;
    }

    lua_State* L_;
    Road road_;
    FolioDeskPdfEngine* doc_;
    KymPdfEngine* kym_;
    std::wstring destination_;
    std::string destinationUtf8_;
    const char* progressName_;
    std::string* detail_;
};

} // namespace

std::string destinationConflict(const std::string& destination, const std::vector<std::string>& inputs)
{
    if (const int error = DestinationFile::destinationError(destination))
        return "invalid destination: " + shownPath(destination) + ": " + DestinationFile::reasonText(error);
    for (const std::string& input : inputs)
        if (DestinationFile::sameFile(destination, input))
            return "invalid destination: " + shownPath(destination) + ": it is one of the input files";
    return std::string();
}

void reportDocumentFailure(const char* code, const std::string& file, const std::string& failure)
{
    wyrError(code, (file + ": " + reasonOf(failure)).c_str());
}

std::string documentFailureDetail(
    int result, const std::string& file, const std::string& destination, const std::string& failure)
{
    const std::string reason = reasonOf(failure);
    // A write failure names the destination itself ("cannot write d.pdf: ...").
    if (result == 0 && reason.find(destination) != std::string::npos) return reason;
    return shownPath(result == 0 ? destination : file) + ": " + reason;
}

int applyPdfa(FolioDeskPdfEngine* doc, const std::deque<std::string>& pdfa)
{
    if (!isValidPdfa(pdfa) || pdfa[1].empty()) return 0;
    int result = doc->PreparePDFA1();
    return result != 0 ? result : doc->InsertIccProfile(UtfConverter::WideText(pdfa[1]));
}

int applySecurity(FolioDeskPdfEngine* doc, const std::deque<std::string>& secure)
{
    if (!isValidSecure(secure) || secure[1].empty()) return 0;
    int result = doc->SetPermissions(
        permissionLevel(secure[4]), permissionLevel(secure[5]), secure[6] == "1", secure[7] == "1");
    return result != 0 ? result : doc->SetEncryption(secure[1], secure[2], secure[3]);
}

// ---- conversions and settings ----

bool WriteToPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
    const std::string& keywords, const std::string& subject, std::string* detail)
{
    FolioDeskPdfEngine doc;
    return Conversion(L, &doc, nullptr, destination, detail)
        .run(sources, nullptr, pdfa, secure, author, keywords, subject);
}

bool WriteToPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    std::vector<SourceFile>& opened, const std::deque<std::string>& pdfa,
    const std::deque<std::string>& secure, const std::string& author, const std::string& keywords,
    const std::string& subject, std::string* detail)
{
    FolioDeskPdfEngine doc;
    return Conversion(L, &doc, nullptr, destination, detail)
        .run(sources, &opened, pdfa, secure, author, keywords, subject);
}

bool WriteToCompactPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
    const std::string& keywords, const std::string& subject, std::string* detail)
{
    KymPdfEngine doc;
    return Conversion(L, &doc, &doc, destination, detail)
        .run(sources, nullptr, pdfa, secure, author, keywords, subject);
}

bool WriteToCompactPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    std::vector<SourceFile>& opened, const std::deque<std::string>& pdfa,
    const std::deque<std::string>& secure, const std::string& author, const std::string& keywords,
    const std::string& subject, std::string* detail)
{
    KymPdfEngine doc;
    return Conversion(L, &doc, &doc, destination, detail)
        .run(sources, &opened, pdfa, secure, author, keywords, subject);
}

bool SetPDFDocumentSize(lua_State* L, int width, int height)
{
    W = width;
    H = height;
    return outProgress(L, "SetPDFDocumentSize", 100);
}

bool SetAutoOrientationMode(lua_State* L, bool flag)
{
    pdfAutoOrientation = flag;
    return outProgress(L, "SetAutoOrientationMode", 100);
}

int l_ToPDF(lua_State* L)
{
    return convert(L, Road::plain);
}

int l_ToCompactPDF(lua_State* L)
{
    return convert(L, Road::compact);
}

int l_SetPDFDocumentSize(lua_State* L)
{
    std::string heightRefusal, widthRefusal;
    const int height = popSize(L, "height", &heightRefusal);
    const int width = popSize(L, "width", &widthRefusal);
    if (!heightRefusal.empty() || !widthRefusal.empty()) {
        const std::string refusal = widthRefusal.empty() ? heightRefusal
            : heightRefusal.empty()                      ? widthRefusal
                                                         : widthRefusal + ", " + heightRefusal;
        // A size no page can have switches the page size off: pages stay A4.
        W = 0;
        H = 0;
        return fail(L, "SetPDFDocumentSize",
            "invalid page size: " + refusal + "; pages stay A4 (" + std::to_string(A4_WIDTH) + " x "
                + std::to_string(A4_HEIGHT) + " points)");
    }
    return answer(L, "SetPDFDocumentSize", SetPDFDocumentSize(L, width, height), CANCELLED);
}

int l_SetAutoOrientationMode(lua_State* L)
{
    bool flag = false;
    if (topIsString(L)) {
        flag = topText(L) == "1";
        lua_pop(L, 1);
    }
    return answer(L, "l_SetAutoOrientationMode", SetAutoOrientationMode(L, flag), CANCELLED);
}
