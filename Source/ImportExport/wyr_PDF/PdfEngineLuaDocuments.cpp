// Documents across calls: pdfengine.CreatePdfDoc, AddImage, AddCompactImage, ClosePdfDoc.
#include "PdfEngineLuaImpl.h"

#include "LuaAnswer.h"
#include "LuaArguments.h"
#include "LuaConversions.h"
#include "OutputStuff.h"

#include "Engine/DestinationFile.h"
#include "Interface/KymPdfEngine.h"
#include "ObjectModel/FileFunctions.h"
#include "ObjectModel/PageSize.h"
#include "ObjectModel/SourceFile.h"
#include "ObjectModel/UtfConverter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

std::map<std::wstring, std::shared_ptr<KymPdfEngine>> PdfEngineLuaImpl::FdPdfEngineTable;
std::map<std::wstring, PdfDocMiscParams> PdfEngineLuaImpl::params;

namespace {

// The key of a destination: its folder resolved (realpath) and its name, so that
// "/x/a.pdf", "/x//a.pdf" and "/x/./a.pdf" are one document. A folder that cannot
// be resolved leaves the text as it was given.
std::wstring documentKey(const std::string& destination)
{
    const size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
        : slash == 0                                      ? "/"
                                                          : destination.substr(0, slash);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr || name.empty()) {
        std::free(resolved);
        return UtfConverter::WideText(destination);
    }
    std::string key(resolved);
    std::free(resolved);
    if (key != "/") key += "/";
    return UtfConverter::WideText(key + name);
}

int createFail(lua_State* L, const std::string& detail)
{
    outFAIL(L, "CreatePdfDoc", detail.c_str());
    return 0;
}

// The detail of a path argument that is no UTF-8 text.
std::string notUtf8(const char* text, const std::string& path)
{
    return std::string(text) + ": " + shownPath(path) + ": not a UTF-8 path";
}

} // namespace

int PdfEngineLuaImpl::CreatePdfDoc(lua_State* L)
{
    return answerFailures(L, "CreatePdfDoc", [&] {
        int height = 0, width = 0;
        std::string tooLarge;
        if (!popPageSide(L, "height", &height, &tooLarge)) return createFail(L, "no height");
        if (!popPageSide(L, "width", &width, &tooLarge)) return createFail(L, "no width");
        if (!tooLarge.empty()) return createFail(L, "invalid page size: " + tooLarge);
        std::deque<std::string> secure, pdfa;
        if (!toDequeOfStrings(L, &secure)) return createFail(L, "no security params");
        if (!isValidSecure(secure)) return createFail(L, "invalid security parameters");
        if (!toDequeOfStrings(L, &pdfa)) return createFail(L, "no pdfa params");
        if (!isValidPdfa(pdfa)) {
            outFAIL(L, "CreatePdfDoc", "invalid pdfa parameters");
            lua_pushboolean(L, 0);
            return 1;
        }
        if (const char* conflict = pdfaEncryptionConflict(pdfa, secure)) return createFail(L, conflict);
        const std::string& profile = pdfa[1];
        if (!profile.empty()) {
            if (!isUtf8Path(profile)) return createFail(L, notUtf8("invalid icc profile path", profile));
            if (!fileOpensForReading(profile))
                return createFail(
                    L, "invalid icc profile path: " + shownPath(profile) + ": " + systemReason(errno));
        }
        if (lua_gettop(L) == 0 || !lua_isstring(L, -1)) return createFail(L, "no destination");
        const std::string destination = popText(L);
        if (!isUtf8Path(destination)) return createFail(L, notUtf8("invalid destination", destination));
        const std::wstring key = documentKey(destination);
        if (FdPdfEngineTable.count(key) != 0)
            return createFail(L, "invalid pdf path: " + shownPath(destination) + " is open already");
        std::vector<std::string> inputs;
        if (!profile.empty()) inputs.push_back(profile);
        const std::string conflict = destinationConflict(destination, inputs);
        if (!conflict.empty()) return createFail(L, conflict);

        // The document is only registered once it is set up as asked: a failed
        // create keeps nothing, and its destination keeps what it held (the file is
        // written beside it and put in place by ClosePdfDoc).
        std::shared_ptr<KymPdfEngine> doc = std::make_shared<KymPdfEngine>();
        if (doc->CreatePdfDoc(UtfConverter::WideText(destination)) != 1) {
            const std::string failure = doc->LastFailure();
            doc->Cancel();
            return createFail(L, reasonOf(failure));
        }
        const bool pdfaRefused = applyPdfa(doc.get(), pdfa) != 0;
        if (pdfaRefused || applySecurity(doc.get(), secure) != 0) {
            const std::string failure = doc->LastFailure();
            doc->Cancel();
            return createFail(L, shownPath(pdfaRefused ? profile : destination) + ": " + reasonOf(failure));
        }
        FdPdfEngineTable[key] = doc;
        params[key] = PdfDocMiscParams{width, height};
        outOK(L, "CreatePdfDoc");
        return 0;
    });
}

int PdfEngineLuaImpl::addPage(lua_State* L, bool compact)
{
    return answerFailures(L, "AddImage", [&] {
        const std::string imageText = popText(L);
        if (!isUtf8Path(imageText)) {
            outFAIL(L, "AddImage", notUtf8("invalid source file path", imageText).c_str());
            return 0;
        }
        const std::wstring image = UtfConverter::WideText(imageText);
        // The page is read through the descriptor opened by this check.
        SourceFile source;
        if (!source.open(imageText)) {
            const std::string detail
                = "invalid source file path: " + shownPath(imageText) + ": " + systemReason(errno);
            outFAIL(L, "AddImage", detail.c_str());
            return 0;
        }
        const std::string destination = popText(L);
        if (!isUtf8Path(destination)) {
            outFAIL(L, "AddImage", notUtf8("invalid pdf path", destination).c_str());
            return 0;
        }
        const std::wstring key = documentKey(destination);
        auto found = FdPdfEngineTable.find(key);
        if (found == FdPdfEngineTable.end()) {
            outFAIL(L, "AddImage", ("invalid pdf path: " + shownPath(destination) + " is not open").c_str());
            return 0;
        }
        // The file under the destination's name is replaced when the document is
        // closed: it cannot be one of its pages.
        if (DestinationFile::sameFile(destination, imageText)) {
            const std::string detail
                = "invalid destination: " + shownPath(destination) + ": it is one of the input files";
            outFAIL(L, "AddImage", detail.c_str());
            return 0;
        }
        std::shared_ptr<KymPdfEngine> doc = found->second;
        const PdfDocMiscParams size = params[key];
        const bool sized = size.width > 0 && size.height > 0;
        int result;
        if (compact) {
            result = doc->AddCompactImage(std::move(source), image, 0, 0, sized ? size.width : A4_WIDTH,
                sized ? size.height : A4_HEIGHT, 2, 3, 2, 1);
        } else {
            result = sized ? doc->AddImage(std::move(source), image, 0, 0, size.width, size.height)
                           : doc->AddImage(std::move(source), image, 0, 0);
        }
        if (result == 1) {
            outOK(L, "AddImage");
        } else {
            const std::string failure = doc->LastFailure();
            if (result == 0)
                wyrError("##err_write_file##", UtfConverter::Utf8Text(key).c_str());
            else
                reportDocumentFailure("##err_open_file##", imageText, failure);
            outFAIL(L, "AddImage", documentFailureDetail(result, imageText, destination, failure).c_str());
        }
        return 0;
    });
}

int PdfEngineLuaImpl::AddImage(lua_State* L)
{
    return addPage(L, false);
}

int PdfEngineLuaImpl::AddCompactImage(lua_State* L)
{
    return addPage(L, true);
}

int PdfEngineLuaImpl::ClosePdfDoc(lua_State* L)
{
    return answerFailures(L, "ClosePdfDoc", [&] {
        std::vector<std::string> run = takeStringRun(L);
        // ClosePdfDoc(d) or ClosePdfDoc(d, s): the run has taken the destination too
        // when no string is left below it; the deepest string taken is then the
        // destination and the others fill the last parameters.
        std::string destination;
        if (!run.empty() && (lua_gettop(L) == 0 || !lua_isstring(L, -1))) {
            destination = run.back();
            run.pop_back();
        } else {
            destination = popText(L);
        }
        const std::string subject = run.size() > 0 ? run[0] : std::string();
        const std::string keywords = run.size() > 1 ? run[1] : std::string();
        const std::string author = run.size() > 2 ? run[2] : std::string();

        if (!isUtf8Path(destination)) {
            outFAIL(L, "ClosePdfDoc", notUtf8("invalid pdf path", destination).c_str());
            return 0;
        }
        const std::wstring key = documentKey(destination);
        auto found = FdPdfEngineTable.find(key);
        if (found == FdPdfEngineTable.end()) {
            outFAIL(
                L, "ClosePdfDoc", ("invalid pdf path: " + shownPath(destination) + " is not open").c_str());
            return 0;
        }
        int result;
        bool empty;
        std::string failure;
        {
            std::shared_ptr<KymPdfEngine> doc = found->second;
            // A document without pages is no PDF any reader opens: it is refused
            // and its file removed.
            empty = doc->PageCount() == 0;
            if (empty) {
                doc->Cancel();
                result = 2;
            } else {
                doc->AddMetaInfo(L"", UtfConverter::WideText(author), UtfConverter::WideText(subject),
                    UtfConverter::WideText(keywords), L"Folio Desk");
                result = doc->ClosePdfDoc();
                failure = doc->LastFailure();
            }
        }
        FdPdfEngineTable.erase(key);
        params.erase(key);
        if (result == 1) {
            outOK(L, "ClosePdfDoc");
        } else if (empty) {
            outFAIL(L, "ClosePdfDoc", ("no sources: " + shownPath(destination) + " has no pages").c_str());
        } else {
            if (result == 0)
                wyrError("##err_write_file##", destination.c_str());
            else
                reportDocumentFailure("##err_unknown##", destination, failure);
            outFAIL(
                L, "ClosePdfDoc", documentFailureDetail(result, destination, destination, failure).c_str());
        }
        return 0;
    });
}
