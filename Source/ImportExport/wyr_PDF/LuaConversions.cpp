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

// Why destination cannot take the document: as destinationConflict, the sources
// compared by the identity they were opened with.
const char* destinationConflictWith(
    const std::string& destination, const std::vector<SourceFile>& sources, const std::string& profile)
{
    if (!DestinationFile::isRegularOrAbsent(destination)) return "invalid destination: not a regular file";
    struct stat st;
    if (::stat(destination.c_str(), &st) != 0) return nullptr;
    for (const SourceFile& source : sources)
        if (source.sameFileAs(st.st_dev, st.st_ino))
            return "invalid destination: it is one of the input files";
    if (!profile.empty() && DestinationFile::sameFile(destination, profile))
        return "invalid destination: it is one of the input files";
    return nullptr;
}

enum class Road { plain, compact };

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
        if (!pdfa[1].empty() && !fileOpensForReading(pdfa[1])) {
            wyrError("##err_open_file##", std::strerror(errno));
            return fail(L, name, "invalid icc profile path");
        }
        // A PDF needs at least one page: an empty list makes no document.
        if (!toDequeOfStrings(L, &sources) || sources.empty()) return fail(L, name, "no sources");
        // Each source is opened once here; its page is read through this descriptor.
        std::vector<SourceFile> opened(sources.size());
        const size_t keep = keptSourceLimit();
        for (size_t i = 0; i < sources.size(); ++i) {
            if (!opened[i].open(sources[i])) return fail(L, name, "invalid source file path");
            if (road == Road::compact && startsUnlikeJpeg(opened[i]))
                return fail(L, name, "invalid source jpeg file");
            if (i >= keep) opened[i].close();
        }
        if (!topIsString(L)) return fail(L, name, "no destination");
        std::wstring destination = UtfConverter::WideText(topText(L));
        lua_pop(L, 1);
        if (const char* conflict
            = destinationConflictWith(UtfConverter::Utf8Text(destination), opened, pdfa[1]))
            return fail(L, name, conflict);

        bool done = road == Road::plain
            ? WriteToPDF(L, destination, sources, opened, pdfa, secure, author, keywords, subject)
            : WriteToCompactPDF(L, destination, sources, opened, pdfa, secure, author, keywords, subject);
        return answer(L, name, done);
    } catch (const std::bad_alloc& e) {
        wyrError("##err_no_memory##", e.what());
        return fail(L, name, e.what());
    } catch (const std::exception& e) {
        wyrError("##err_unknown##", e.what());
        return fail(L, name, e.what());
    } catch (...) {
        // Nothing may leave a Lua call as an exception.
        return answer(L, name, false);
    }
}

// One conversion; the document object lives for the call.
class Conversion {
public:
    // kym: the same document when it composes compact pages, else null.
    Conversion(lua_State* L, FolioDeskPdfEngine* doc, KymPdfEngine* kym, const std::wstring& destination)
        : L_(L), road_(kym == nullptr ? Road::plain : Road::compact), doc_(doc), kym_(kym),
          destination_(destination), destinationUtf8_(UtfConverter::Utf8Text(destination)),
          progressName_(kym == nullptr ? "ToPDF" : "ToCompactPDF")
    {
    }

    // opened: the sources as the check opened them (closed ones, or a shorter list,
    // are opened at their page).
    bool run(const std::deque<std::string>& sources, std::vector<SourceFile>* opened,
        const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
        const std::string& keywords, const std::string& subject)
    {
        // The host's cancel semaphore is looked up once for the whole conversion.
        CancelWatch watch;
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
            if (result != 1) return failureExit(result, "##err_open_file##", sources[i]);
            const unsigned int percent = (i + 1) * 80u / n + 10u;
            if (!outProgress(L_, progressName_, static_cast<int>(percent))) {
                doc_->Cancel();
                return false;
            }
        }

        doc_->AddMetaInfo(L"", UtfConverter::WideText(author), UtfConverter::WideText(subject),
            UtfConverter::WideText(keywords), L"Batch Relay Unit");
        result = doc_->ClosePdfDoc();
        if (result != 1) return failureExit(result, "##err_unknown##", destinationUtf8_);
        // A cancel request seen by the final report answers false; the document is
        // complete by then and stays where it is.
        return outProgress(L_, progressName_, 100);
    }

    // result 0 is the document's write failure, which names the destination; any
    // other failure names file (a source, the profile or the destination) and why.
    bool failureExit(int result, const char* code, const std::string& file)
    {
        const std::string failure = doc_->LastFailure();
        doc_->Cancel();
        if (result == 0)
            wyrError("##err_write_file##", destinationUtf8_.c_str());
        else
            reportDocumentFailure(code, file, failure);
        return false;
    }

    lua_State* L_;
    Road road_;
    FolioDeskPdfEngine* doc_;
    KymPdfEngine* kym_;
    std::wstring destination_;
    std::string destinationUtf8_;
    const char* progressName_;
};

} // namespace

const char* destinationConflict(const std::string& destination, const std::vector<std::string>& inputs)
{
    if (!DestinationFile::isRegularOrAbsent(destination)) return "invalid destination: not a regular file";
    for (const std::string& input : inputs)
        if (DestinationFile::sameFile(destination, input))
            return "invalid destination: it is one of the input files";
    return nullptr;
}

void reportDocumentFailure(const char* code, const std::string& file, const std::string& failure)
{
    std::string reason = failure;
    const size_t mark = reason.find(" ::: ");
    if (mark != std::string::npos) reason.erase(0, mark + 5);
    if (reason.empty()) reason = "unknown failure";
    wyrError(code, (file + ": " + reason).c_str());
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
    const std::string& keywords, const std::string& subject)
{
    FolioDeskPdfEngine doc;
    return Conversion(L, &doc, nullptr, destination)
        .run(sources, nullptr, pdfa, secure, author, keywords, subject);
}

bool WriteToPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    std::vector<SourceFile>& opened, const std::deque<std::string>& pdfa,
    const std::deque<std::string>& secure, const std::string& author, const std::string& keywords,
    const std::string& subject)
{
    FolioDeskPdfEngine doc;
    return Conversion(L, &doc, nullptr, destination)
        .run(sources, &opened, pdfa, secure, author, keywords, subject);
}

bool WriteToCompactPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
    const std::string& keywords, const std::string& subject)
{
    KymPdfEngine doc;
    return Conversion(L, &doc, &doc, destination)
        .run(sources, nullptr, pdfa, secure, author, keywords, subject);
}

bool WriteToCompactPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    std::vector<SourceFile>& opened, const std::deque<std::string>& pdfa,
    const std::deque<std::string>& secure, const std::string& author, const std::string& keywords,
    const std::string& subject)
{
    KymPdfEngine doc;
    return Conversion(L, &doc, &doc, destination)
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
    const int height = popSize(L);
    const int width = popSize(L);
    return answer(L, "SetPDFDocumentSize", SetPDFDocumentSize(L, width, height));
}

int l_SetAutoOrientationMode(lua_State* L)
{
    bool flag = false;
    if (topIsString(L)) {
        flag = topText(L) == "1";
        lua_pop(L, 1);
    }
    return answer(L, "l_SetAutoOrientationMode", SetAutoOrientationMode(L, flag));
}
