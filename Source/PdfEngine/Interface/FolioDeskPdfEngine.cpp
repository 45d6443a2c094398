#include "Interface/FolioDeskPdfEngine.h"

#include "Engine/DestinationFile.h"
#include "Engine/PdfEngine.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/PdfDocFontInfo.h"
#include "Fonts/T1F.h"
#include "Fonts/TTF.h"
#include "Interface/GuardedStep.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfDate.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/UtfConverter.h"
#include "Security/PdfDocEncoding.h"
#include "Security/SecretBytes.h"

#include "ObjectModel/FileFunctions.h"
#include "ObjectModel/PageSize.h"
#include "ObjectModel/SourceFile.h"
#include "Security/Crypto/SecureWipe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace interface_steps;

// The encryption mode named: "AESV2 (AES128 RC4 MD5)" AES-128, "AESV3 (AES256
// SHA256)" AES-256, any other text RC4 128-bit.
int cryptoModeOf(const std::string& mode)
{
    if (mode == "AESV2 (AES128 RC4 MD5)") return 4;
    if (mode == "AESV3 (AES256 SHA256)") return 5;
    return 3;
}

// The number of pages in the page tree of a document being written.
int pagesOf(const PdfEngine& engine)
{
    PdfElem* kids = engine.pageTree != nullptr ? engine.pageTree->Find(PdfIdentifier::KIDS) : nullptr;
    const PdfArr* list = kids != nullptr && kids->isArray() ? dynamic_cast<const PdfArr*>(kids) : nullptr;
    return list != nullptr ? list->size() : 0;
}

// A font made fresh for the caller (not from the factory's cache); null when the
// file or the standard font's metrics cannot be read.
std::unique_ptr<PdfBaseFont> makeFont(const std::string& path, const std::string& encoding)
{
    std::vector<unsigned char> noBytes;
    return std::unique_ptr<PdfBaseFont>(
        PdfBaseFont::Create(path, encoding, false, false, noBytes, nullptr, true));
}

// Why a font could not be made: a standard font is read from its metrics file in
// the working folder.
std::string unreadableFont(const char* operation, const std::string& path)
{
    std::string why = std::string("FolioDeskPdfEngine::") + operation + " ::: cannot read the font " + path;
    if (PdfBaseFont::std14Fnt.count(path) != 0)
        why += " (a standard font needs its metrics in " + T1F::standardMetricsPath(path) + ")";
    return why;
}

PdfStr* textString(const std::wstring& text)
{
    return new PdfStr(text, "UnicodeBig");
}

// Why the document's file could not be made or written (result 0 of a document
// step), from the error its writer met.
std::string fileFailure(const PdfEngine& engine, const std::wstring& path, const char* operation)
{
    const bool created = std::strcmp(operation, "CreatePdfDoc") != 0;
    return std::string("FolioDeskPdfEngine::") + operation + " ::: cannot " + (created ? "write " : "create ")
        + UtfConverter::Utf8Text(path) + ": " + DestinationFile::reasonText(engine.writer.systemError());
}

// The engine of the open document; after a finished ClosePdfDoc there is none, and
// every operation but Cancel fails with its C-string code.
PdfEngine& open(PdfEngine* engine)
{
    if (engine == nullptr) throw "FolioDeskPdfEngine ::: no document is open";
    return *engine;
}

} // namespace

FolioDeskPdfEngine::FolioDeskPdfEngine() : engine(new PdfEngine(std::string())) {}

FolioDeskPdfEngine::~FolioDeskPdfEngine()
{
    discardEngine();
}

void FolioDeskPdfEngine::discardEngine()
{
    fonts.clear(); // the records are the engine's
    if (engine == nullptr) return;
    try {
        engine->Clear();
    } catch (const std::exception& e) {
        reportStandard(e);
    } catch (...) {
    }
    delete engine;
    engine = nullptr;
}

int FolioDeskPdfEngine::CreatePdfDoc(const std::wstring& path)
{
    finished = false;
    return documentStep(
        [&] {
            discardEngine();
            engine = new PdfEngine(std::string());
            engine->CreatePdf(std::string());
            documentPath = path;
            const int result = engine->StartToPDF(path);
            if (result == 0) lastFailure = fileFailure(*engine, path, "CreatePdfDoc");
            return result;
        },
        4, lastFailure);
}

int FolioDeskPdfEngine::AddImage(const std::wstring& imagePath, int marginX, int marginY)
{
    return documentStep(
        [&] { return pageStep(open(engine).AppendImage(imagePath, marginX, marginY)); }, 2, lastFailure);
}

int FolioDeskPdfEngine::AddImage(
    const std::wstring& imagePath, int marginX, int marginY, int pageWidth, int pageHeight)
{
    return documentStep(
        [&] {
            return pageStep(open(engine).AppendImage(imagePath, marginX, marginY, pageWidth, pageHeight));
        },
        2, lastFailure);
}

int FolioDeskPdfEngine::AddImage(SourceFile&& source, const std::wstring& imagePath, int marginX, int marginY)
{
    return AddImage(std::move(source), imagePath, marginX, marginY, A4_WIDTH, A4_HEIGHT);
}

int FolioDeskPdfEngine::AddImage(SourceFile&& source, const std::wstring& imagePath, int marginX, int marginY,
    int pageWidth, int pageHeight)
{
    return documentStep(
        [&] {
            return pageStep(open(engine).AppendImage(
                std::move(source), imagePath, marginX, marginY, pageWidth, pageHeight));
        },
        2, lastFailure);
}

int FolioDeskPdfEngine::PreparePDFA1()
{
    lastFailure.clear();
    if (engine == nullptr) return 2; // without a document there is nothing to set
    const int result = engine->PreparePDFA1();
    if (result != 0) lastFailure = engine->lastRefusal;
    return result;
}

int FolioDeskPdfEngine::InsertIccProfile(const std::wstring& iccPath)
{
    return settingStep(
        [&] {
            const int result = open(engine).InsertIccProf(iccPath);
            if (result != 0) lastFailure = engine->lastRefusal;
            return result;
        },
        lastFailure);
}

int FolioDeskPdfEngine::SetAutoOrientationMode(bool on)
{
    return settingStep(
        [&] {
            open(engine).SetAutoOrientationMode(on);
            return 0;
        },
        lastFailure);
}

int FolioDeskPdfEngine::SetPermissions(int printLevel, int changeLevel, bool copy, bool accessibility)
{
    return settingStep(
        [&] {
            bool print = false, printHigh = false, modify = false, assemble = false;
            bool copyFlag = false, access = false, annotations = false, forms1 = false, forms2 = false;
            if (printLevel == 1) {
                print = true;
            } else if (printLevel == 2) {
                print = true;
                printHigh = true;
            }
            switch (changeLevel) {
            case 1: assemble = true; break;
            case 2:
                forms1 = true;
                forms2 = true;
                break;
            case 3: annotations = true; break;
            case 4:
                modify = true;
                assemble = true;
                annotations = true;
                forms1 = true;
                break;
            default: break;
            }
            if (copy) {
                copyFlag = true;
                access = true;
            }
            if (accessibility) access = true;
            open(engine).SetPermissions(
                print, printHigh, modify, assemble, copyFlag, access, false, annotations, forms1, forms2);
            return 0;
        },
        lastFailure);
}

int FolioDeskPdfEngine::SetEncryption(
    const std::string& mode, const std::string& userPassword, const std::string& ownerPassword)
{
    return settingStep(
        [&] {
            const int cryptoMode = cryptoModeOf(mode);
            SecretBytes user, owner;
            // Revisions 3 and 4 take their passwords in PDFDocEncoding (ISO 32000-1
            // 7.6.3.3, algorithm 2); the texts come as UTF-8. AES-256 prepares the
            // texts itself (SASLprep, UTF-8).
            if (cryptoMode != 5
                && (!toPdfDocEncoding(userPassword, user) || !toPdfDocEncoding(ownerPassword, owner))) {
                open(engine).RefuseEncryption(
                    "FolioDeskPdfEngine::SetEncryption ::: a password holds a character "
                    "that PDFDocEncoding cannot represent (or is not UTF-8)");
                lastFailure = engine->lastRefusal;
                return 2;
            }
            // A refused setting (the engine then refuses to write the document) is
            // passed on, so that the caller does not report an unencrypted file as done.
            const int result
                = open(engine).SetEncryption(cryptoMode, user, owner, userPassword, ownerPassword);
            if (result != 0) lastFailure = engine->lastRefusal;
            return result;
        },
        lastFailure);
}

int FolioDeskPdfEngine::SetEncryption(
    const std::string& mode, const std::wstring& userPassword, const std::wstring& ownerPassword)
{
    return settingStep(
        [&] {
            // The texts as UTF-8, then as the narrow form takes them (PDFDocEncoding
            // for RC4 and AES-128, SASLprep for AES-256). A text that has no UTF-8
            // form (a lone surrogate) is refused rather than taken as empty.
            std::string user = UtfConverter::Utf8Text(userPassword);
            std::string owner = UtfConverter::Utf8Text(ownerPassword);
            const bool converted
                = (!user.empty() || userPassword.empty()) && (!owner.empty() || ownerPassword.empty());
            int result = 2;
            if (converted) {
                result = SetEncryption(mode, user, owner); // sets lastFailure itself
            } else {
                result = open(engine).RefuseEncryption(
                    "FolioDeskPdfEngine::SetEncryption ::: a password is not a valid Unicode text");
                lastFailure = engine->lastRefusal;
            }
            wyr::secureWipe(&user[0], user.size());
            wyr::secureWipe(&owner[0], owner.size());
            return result;
        },
        lastFailure);
}

int FolioDeskPdfEngine::ListEncryptionModes(std::string& list)
{
    return settingStep(
        [&] {
            std::string modes;
            PdfEngine probe((std::string()));
            probe.ListEncryptionModes(modes);
            if (modes.empty()) return 1;
            list = modes;
            return 0;
        },
        lastFailure);
}

std::wstring FolioDeskPdfEngine::EncryptedPath(const std::wstring& path)
{
    std::wstring base = path;
    if (base.size() >= 4) {
        std::wstring tail = base.substr(base.size() - 4);
        for (wchar_t& c : tail)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (tail == L".pdf") base.resize(base.size() - 4);
    }
    return base + L"Encrypted.pdf";
}

int FolioDeskPdfEngine::EncryptPDFFile(const std::wstring& path, const std::string& mode,
    const std::wstring& ownerPassword, const std::wstring& userPassword)
{
    // Whatever happens, the facade ends with a fresh engine and no document.
    struct Reset {
        FolioDeskPdfEngine& facade;
        ~Reset()
        {
            facade.discardEngine();
            facade.engine = new PdfEngine(std::string());
            facade.documentPath.clear();
        }
    } reset{*this};
    std::string failure;
    const int result = settingStep(
        [&] {
            const std::string source = UtfConverter::Utf8Text(path);
            std::string bytes = ReadImage(path);
            if (bytes.empty())
                throw std::string("FolioDeskPdfEngine::EncryptPDFFile ::: cannot read " + source);
            // The reader takes objects at byte offsets only: a file that keeps them in
            // object streams (listed by a cross-reference stream) is named as such.
            const bool streamsUsed = bytes.find("/ObjStm") != std::string::npos;
            discardEngine();
            engine = new PdfEngine(std::move(bytes));
            if (engine->ReadPDF() != 0 || engine->trailer == nullptr || engine->catalog == nullptr) {
                if (streamsUsed) {
                    throw std::string("FolioDeskPdfEngine::EncryptPDFFile ::: " + source
                        + " keeps its objects in object streams, which cannot be re-encrypted");
                }
                throw std::string("FolioDeskPdfEngine::EncryptPDFFile ::: " + source
                    + " cannot be read as a PDF file (damaged or cut short)");
            }
            if (SetEncryption(mode, userPassword, ownerPassword) != 0) {
                throw std::string("FolioDeskPdfEngine::EncryptPDFFile ::: encryption not set up: "
                    + (lastFailure.empty() ? std::string("refused") : lastFailure));
            }
            const std::string target = UtfConverter::Utf8Text(EncryptedPath(path));
            // The writer writes beside the output under a temporary identity and puts
            // the file in place once it is complete, with the permission bits of the
            // regular file it replaces; what is no regular file is never replaced.
            const std::string written = engine->ToPDF(UtfConverter::WideText(target));
            if (!written.empty()) throw std::string(written);
            return 0;
        },
        failure);
    lastFailure = failure;
    return result;
}

int FolioDeskPdfEngine::ParseEmf(std::vector<std::wstring>& pictures, const std::wstring& path)
{
    (void)pictures;
    (void)path;
    return 0;
}

int FolioDeskPdfEngine::AddEmfImage(const std::wstring& path, bool fit, int marginX, int marginY, int dpi)
{
    (void)path;
    (void)fit;
    (void)marginX;
    (void)marginY;
    (void)dpi;
    return 0;
}

int FolioDeskPdfEngine::CancelEmfImage(bool cancel)
{
    (void)cancel;
    return 0;
}

int FolioDeskPdfEngine::setLocalTmp(const std::wstring& path)
{
    (void)path;
    return 0;
}

int FolioDeskPdfEngine::EmbedFont(const std::string& fontPath, bool subset, std::string& resourceName)
{
    return settingStep(
        [&] {
            PdfEngine& document = open(engine);
            std::unique_ptr<PdfBaseFont> font = makeFont(fontPath, PdfBaseFont::IDENTITY_H);
            // A Type 1 font is a simple font, shown by one byte per character: it takes
            // WinAnsi text (Identity-H names the glyphs of a composite font).
            if (font && font->getFontType() == PdfBaseFont::FONT_TYPE_T1)
                font = makeFont(fontPath, PdfBaseFont::WINANSI);
            if (!font) {
                lastFailure = unreadableFont("EmbedFont", fontPath);
                return 2;
            }
            const bool type1 = font->getFontType() == PdfBaseFont::FONT_TYPE_T1;
            // A font program shows glyphs through their outlines: TrueType's 'glyf'
            // located by 'loca', or a CFF table. A face without them (a bitmap-only
            // font) embeds as a program no reader can draw, or fails the subsetter when
            // the document is closed.
            if (const TTF* sfnt = dynamic_cast<const TTF*>(font.get())) {
                const SfntFace& face = sfnt->sfnt();
                if (!face.cff && (face.tables.count("glyf") == 0 || face.tables.count("loca") == 0)) {
                    lastFailure = "FolioDeskPdfEngine::EmbedFont ::: " + fontPath
                        + " has no glyph outlines (no 'glyf' and 'loca' tables, no 'CFF ' table)";
                    return 2;
                }
            }
            if (type1 && PdfBaseFont::std14Fnt.count(fontPath) == 0 && PdfBaseFont::glyphList.size() == 0) {
                // The widths of an AFM-described font are found through the glyph
                // names of its codes: without the list every width would be 0.
                lastFailure = "FolioDeskPdfEngine::EmbedFont ::: " + fontPath + " needs the glyph list "
                    + GlyphList::FILE_NAME
                    + ", which was not in the working folder when the library was loaded";
                return 2;
            }
            const int conformance = document.getPDFXConformance();
            if (type1 && (conformance == 3 || conformance == 4)) {
                // ISO 19005-1, 6.3.4: every font program is embedded, and a Type 1
                // font of metrics alone has none.
                lastFailure = "FolioDeskPdfEngine::EmbedFont ::: " + fontPath
                    + " has no font program to embed, which a PDF/A document requires";
                return 2;
            }
            const std::string name = "F" + std::to_string(fonts.size() + 1);
            fonts[name] = document.addFont(font.release(), name, subset);
            resourceName = name;
            return 0;
        },
        lastFailure);
}

int FolioDeskPdfEngine::WriteTextLine(
    const std::wstring& text, const std::string& resourceName, int x, int y, int size, int page)
{
    return settingStep(
        [&] {
            auto entry = fonts.find(resourceName);
            if (entry == fonts.end()) return 0;
            PdfEngine& document = open(engine);
            std::vector<char> bytes;
            entry->second->charsToBytes(text, bytes);
            const int fontNumber = entry->second->getIndirectReference()->getNumber();
            // The larger of page and 10 pages, the text on the page-th.
            int added = 0;
            for (; added < page - 1; ++added)
                document.AppendPage(std::string());
            document.AppendPage(std::string(bytes.begin(), bytes.end()),
                new PdfEngineRef(engine, fontNumber, 0), resourceName, x, y, size);
            for (++added; added < 10; ++added)
                document.AppendPage(std::string());
            return 0;
        },
        lastFailure);
}

int FolioDeskPdfEngine::GetFontEncodings(const std::string& fontPath, std::string& encodings)
{
    return settingStep(
        [&] {
            std::unique_ptr<PdfBaseFont> font = makeFont(fontPath, PdfBaseFont::WINANSI);
            if (!font) {
                lastFailure = unreadableFont("GetFontEncodings", fontPath);
                return 2;
            }
            std::vector<std::string> names;
            font->enumSupportedCP(names);
            std::string joined;
            for (const std::string& name : names)
                joined += (joined.empty() ? "" : "%") + name;
            encodings = joined;
            return 0;
        },
        lastFailure);
}

int FolioDeskPdfEngine::AddMetaInfo(const std::wstring& title, const std::wstring& author,
    const std::wstring& subject, const std::wstring& keywords, const std::wstring& creator)
{
    return settingStep(
        [&] {
            if (open(engine).trailer == nullptr) throw "FolioDeskPdfEngine::AddMetaInfo ::: no document";
            PdfFrame* info = new PdfFrame();
            info->Ins(PdfIdentifier::TITLE, textString(title));
            info->Ins(PdfIdentifier::AUTHOR, textString(author));
            info->Ins(PdfIdentifier::SUBJECT, textString(subject));
            info->Ins(PdfIdentifier::KEYWORDS, textString(keywords));
            info->Ins(PdfIdentifier::CREATOR, textString(creator));
            info->Ins(PdfIdentifier::CREATIONDATE, new PdfDate());
            info->Ins(PdfIdentifier::MODDATE, new PdfDate());
            info->Ins(PdfIdentifier::PRODUCER, textString(L"kwoPdfProducer"));
            PdfEngineRef* ref = engine->RegisterNewIndirectPdfObject(info, false);
            // A second call replaces /Info; the first dictionary stays in the object table.
            PdfElem* old = engine->trailer->Find(PdfIdentifier::INFO);
            engine->trailer->Ins(PdfIdentifier::INFO, ref);
            if (old != nullptr && old != ref) PdfElem::release(old);
            return 0;
        },
        lastFailure);
}

int FolioDeskPdfEngine::ClosePdfDoc()
{
    return documentStep(
        [&] {
            // A PDF without pages is no document: readers refuse it.
            if (pagesOf(open(engine)) == 0) throw "FolioDeskPdfEngine::ClosePdfDoc ::: no sources";
            // EndToPDF embeds the fonts of EmbedFont with the document's others.
            int result = engine->EndToPDF();
            std::string why = engine->lastRefusal;
            if (result == 0 && why.empty()) why = fileFailure(*engine, documentPath, "ClosePdfDoc");
            discardEngine();
            finished = result == 1;
            if (result != 1) lastFailure = why;
            return result;
        },
        2, lastFailure);
}

int FolioDeskPdfEngine::pageStep(int result)
{
    if (result == 0 && engine != nullptr) lastFailure = fileFailure(*engine, documentPath, "AddImage");
    return result;
}

int FolioDeskPdfEngine::PageCount() const
{
    return engine != nullptr ? pagesOf(*engine) : 0;
}

const std::string& FolioDeskPdfEngine::LastFailure() const
{
    return lastFailure;
}

int FolioDeskPdfEngine::Cancel()
{
    // An open document is dropped unfinished: its destination still shows what was
    // there before CreatePdfDoc. Only a document this object finished is deleted.
    if (engine != nullptr) {
        const bool open = engine->writer.isOpen();
        engine->writer.abandon();
        discardEngine();
        return open ? 1 : 3;
    }
    if (!finished) return 3;
    finished = false;
    const std::string path = UtfConverter::Utf8Text(documentPath);
    return std::remove(path.c_str()) == 0 ? 1 : 3;
}
