// PdfEngine: the streamed writer. The file is written while the document is built:
// header, the objects of each page as soon as it is complete, then the remaining
// objects, one cross-reference table and the trailer (ISO 32000-1 7.5).
#include "Engine/PdfEngine.h"

#include "Fonts/PdfDocFontInfo.h"

#include "ObjectModel/PageResources.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"
#include "ObjectModel/UtfConverter.h"
#include "Security/PdfCryptoSecurity.h"

#include <algorithm>
#include <vector>


namespace {

void reportException(const char* where, const char* message)
{
    std::string text = std::string(message) + where;
    DebugOutputA(text);
    DebugOutputW(toWStr(text));
}

} // namespace

void PdfEngine::FlushOutput()
{
    writer.flushPending();
}

void PdfEngine::selectObjectKey(uint32_t number)
{
    // Every indirect object, whatever its type, is serialised under its own key:
    // strings and arrays of strings are encrypted with the key of the object that
    // holds them (ISO 32000-1 7.6.2, algorithm 1).
    if (encryption != nullptr) encryption->setHashKey(static_cast<int>(number), 0);
}

int PdfEngine::CreatePdf(const std::string& text)
{
    (void)text;
    // A new document: whatever an earlier one left behind is freed.
    Clear();
    writer.clearOffsets();
    nextObjectNumber = 1;
    encryptionRefused = false;
    iccProfileRefused = false;
    outputIntentComponents = 0;
    trailer = new PdfFrame();
    trailer->Ins(PdfIdentifier::SIZE, new PdfNumber(1));
    conformance.clear();

    PdfFrame* pages = new PdfFrame(PdfIdentifier::PAGES);
    pages->Ins(PdfIdentifier::COUNT, new PdfNumber(0));
    pages->Ins(PdfIdentifier::KIDS, new PdfArr());
    PdfEngineRef* pagesRef = AddToBody(pages);
    pageTree = pages;

    PdfFrame* root = new PdfFrame(PdfIdentifier("Catalog", false));
    root->Ins(PdfIdentifier::PAGES, pagesRef);
    PdfEngineRef* rootRef = AddToBody(root);
    catalog = root;

    // [/CalRGB << /Gamma /Matrix /WhitePoint >>]: sRGB primaries under D65.
    PdfArr* calRGB = new PdfArr(new PdfIdentifier(PdfIdentifier::CALRGB));
    PdfFrame* calParams = new PdfFrame();
    calParams->Ins(PdfIdentifier::GAMMA, new PdfArr({2.2f, 2.2f, 2.2f}));
    calParams->Ins(PdfIdentifier::MATRIX,
        new PdfArr({0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.7152f, 0.1192f, 0.1805f, 0.0722f, 0.9505f}));
    calParams->Ins(PdfIdentifier::WHITEPOINT, new PdfArr({0.9505f, 1.0f, 1.089f}));
    calRGB->Ins(calParams);
    PdfEngineRef* calRef = AddToBody(calRGB);

    trailer->Ins(PdfIdentifier::ROOT, rootRef);
    defaultColourSpaces = new PdfFrame();
    setDefaultColorspace(PdfIdentifier::DEFAULTRGB, calRef);
    PdfElem::release(calRef);
    return 0;
}

int PdfEngine::StartToPDF(const std::wstring& path)
{
    if (version < '1' || version > '7') version = '7';
    try {
        writer.open(UtfConverter::Utf8Text(path));
        writer.writeHeader(version);
    } catch (const char* message) {
        reportException("Error while saving in PDFParser::StartToPDF", message);
        return 0;
    } catch (...) {
        return 0;
    }
    return writer.good() ? 1 : 0;
}

PdfEngineRef* PdfEngine::RegisterPage(PdfFrame* page)
{
    const int32_t n = nextObjectNumber;
    growTable(n);
    objects[static_cast<size_t>(n)] = page;
    markPending(n);
    ++nextObjectNumber;
    incrementSize();

    PdfElem* root = trailer != nullptr ? resolve(trailer->Find(PdfIdentifier::ROOT)) : nullptr;
    PdfFrame* rootDict = root != nullptr && root->isDictionary() ? dynamic_cast<PdfFrame*>(root) : nullptr;
    if (rootDict == nullptr) throw "PdfEngine::RegisterPage ::: no catalog";
    PdfElem* pagesRef = rootDict->Find(PdfIdentifier::PAGES);
    PdfElem* pagesElem = resolve(pagesRef);
    PdfFrame* pages
        = pagesElem != nullptr && pagesElem->isDictionary() ? dynamic_cast<PdfFrame*>(pagesElem) : nullptr;
    PdfRef* pagesNumber = dynamic_cast<PdfRef*>(pagesRef);
    if (pages == nullptr || pagesNumber == nullptr) throw "PdfEngine::RegisterPage ::: no page tree";

    replaceEntry(page, PdfIdentifier::PARENT, new PdfEngineRef(this, pagesNumber->getNumber(), 0));
    PdfElem* count = pages->Find(PdfIdentifier::COUNT);
    if (count != nullptr && count->isNumber())
        static_cast<PdfNumber*>(count)->Add(1);
    else
        replaceEntry(pages, PdfIdentifier::COUNT, new PdfNumber(1));
    PdfElem* kidsElem = pages->Find(PdfIdentifier::KIDS);
    PdfArr* kids = kidsElem != nullptr && kidsElem->isArray() ? dynamic_cast<PdfArr*>(kidsElem) : nullptr;
    if (kids == nullptr) {
        kids = new PdfArr();
        replaceEntry(pages, PdfIdentifier::KIDS, kids);
    }
    PdfEngineRef* ref = new PdfEngineRef(this, n, 0);
    kids->Ins(ref);
    return ref;
}

int PdfEngine::DumpObject(PdfElem* obj, unsigned long number)
{
    if (obj == nullptr) return 0;
    // Encryption was asked for and could not be set up: nothing is written.
    if (encryptionRefused) return 0;
    // A PDF/A-1 file separates the object number, the generation and "obj" by
    // single blanks; other files put the number on a line of its own.
    const int conformanceCode = getPDFXConformance();
    const bool pdfa = conformanceCode == 3 || conformanceCode == 4;
    if (conformanceCode == 4 && obj->isStream()) {
        if (PdfStream* stream = dynamic_cast<PdfStream*>(obj)) {
            PdfElem* smask = stream->Find(PdfIdentifier::SMASK);
            if (smask != nullptr) {
                stream->Remove(PdfIdentifier::SMASK);
                PdfElem::release(smask);
            }
        }
    }
    selectObjectKey(static_cast<uint32_t>(number));
    writer.writeIndirectObject(*obj, static_cast<uint32_t>(number),
        pdfa ? PdfFileWriter::ObjectHeader::OneLine : PdfFileWriter::ObjectHeader::NumberOnOwnLine, this);
    if (obj->isDictionary()) {
        auto it = extGStates.find(dynamic_cast<PdfFrame*>(obj));
        if (it != extGStates.end()) {
            PdfElem::release(it->second.first);
            PdfElem::release(it->second.second);
            extGStates.erase(it);
        }
    }
    return writer.good() ? 1 : 0;
}

int PdfEngine::CurrentPageToPDF()
{
    if (encryptionRefused) return 0;
    bool failed = false;
    try {
        writer.writeRaw("\n");
        // Only the objects registered since the last page are looked at, so a page
        // costs the same at page 100 000 as at page 1; they go out in ascending
        // object number (a number reserved earlier may have been filled late).
        std::vector<uint32_t> numbers;
        numbers.swap(pendingObjects);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        for (const uint32_t i : numbers) {
            PdfElem* elem = i < objects.size() ? objects[i] : nullptr;
            if (elem == nullptr) continue;
            int written = DumpObject(elem, static_cast<unsigned long>(i));
            objects[i] = nullptr;
            PdfElem::release(elem);
            if (written == 0) failed = true;
        }
    } catch (...) {
        failed = true;
    }
    delete currentResources;
    currentResources = nullptr;
    return !failed && writer.good() ? 1 : 0;
}

void PdfEngine::embedDocumentFonts()
{
    // Fonts of addSimple are subsetted, except in PDF/A documents, which embed them
    // whole; fonts of addFont keep the subsetting their caller chose (a PDF/A subset
    // carries its CIDSet). Each record fills the object number reserved for its font
    // dictionary. They go in the order of those numbers, the order of registration,
    // so that the same document always gets the same object numbers.
    const int conformanceCode = getPDFXConformance();
    std::vector<PdfDocFontInfo*> records;
    for (auto& entry : documentFonts) {
        // Text was written with a font whose record is gone: its resource would
        // name an object that never gets written.
        if (entry.second == nullptr) throw "PdfEngine::EndToPDF ::: a document font has no record";
        records.push_back(entry.second);
    }
    std::sort(records.begin(), records.end(), [](const PdfDocFontInfo* a, const PdfDocFontInfo* b) {
        return a->getIndirectReference()->getNumber() < b->getIndirectReference()->getNumber();
    });
    for (PdfDocFontInfo* record : records) {
        if (fontsSubsetByCaller.count(record) == 0) {
            record->TurnSubSetting(true);
            if (conformanceCode == 3 || conformanceCode == 4) record->TurnSubSetting(false);
        }
        record->embedToPdfDoc(this);
    }
}

void PdfEngine::declareAes256Extension()
{
    if (catalog == nullptr) return;
    const PdfIdentifier extensionsKey("Extensions", false);
    const PdfIdentifier adbeKey("ADBE", false);
    const PdfIdentifier baseVersionKey("BaseVersion", false);
    const PdfIdentifier levelKey("ExtensionLevel", false);
    const PdfIdentifier baseVersion("1.7", false);
    const int level = 8;

    PdfElem* found = resolve(catalog->Find(extensionsKey));
    PdfFrame* extensions
        = found != nullptr && found->isDictionary() ? dynamic_cast<PdfFrame*>(found) : nullptr;
    if (extensions == nullptr) {
        extensions = new PdfFrame();
        replaceEntry(catalog, extensionsKey, extensions);
    }
    // A file read for re-encryption may declare Adobe's extensions already: a level
    // at least as high on the same base version covers this one.
    PdfElem* adbe = resolve(extensions->Find(adbeKey));
    PdfFrame* declared = adbe != nullptr && adbe->isDictionary() ? dynamic_cast<PdfFrame*>(adbe) : nullptr;
    if (declared != nullptr) {
        PdfElem* base = resolve(declared->Find(baseVersionKey));
        PdfElem* number = resolve(declared->Find(levelKey));
        const PdfIdentifier* name = dynamic_cast<PdfIdentifier*>(base);
        const PdfNumber* value
            = number != nullptr && number->isNumber() ? dynamic_cast<PdfNumber*>(number) : nullptr;
        if (name != nullptr && *name == baseVersion && value != nullptr && value->IntValue() >= level) return;
    }
    PdfFrame* entry = new PdfFrame();
    entry->Ins(baseVersionKey, new PdfIdentifier(baseVersion));
    entry->Ins(levelKey, new PdfNumber(level));
    replaceEntry(extensions, adbeKey, entry);
}

void PdfEngine::addTrailerIdentity()
{
    if (encryption != nullptr) {
        replaceEntry(trailer, PdfIdentifier::ENCRYPT, AddToBody(encryption->getEncryptionDictionary()));
        replaceEntry(trailer, PdfIdentifier::ID, encryption->getFileID());
        if (encryption->revision == 6) declareAes256Extension();
    } else {
        std::vector<unsigned char> id;
        PdfCryptoSecurity::createDocumentId(id);
        replaceEntry(trailer, PdfIdentifier::ID, PdfCryptoSecurity::createInfoId(id));
    }
}

int PdfEngine::EndToPDF()
{
    try {
        if (encryptionRefused) throw "PdfEngine::EndToPDF ::: encryption was requested but not set up";
        if (trailer == nullptr || catalog == nullptr) throw "PdfEngine::EndToPDF ::: no document";
        const int conformanceCode = getPDFXConformance();
        const bool pdfa = conformanceCode == 3 || conformanceCode == 4;
        if (pdfa && iccProfileRefused && catalog->Find(PdfIdentifier::OUTPUTINTENTS) == nullptr)
            throw "PdfEngine::EndToPDF ::: PDF/A document without its output intent";

        // 1. Fonts.
        embedDocumentFonts();

        // 2. /Encrypt and /ID.
        addTrailerIdentity();

        // 3. PDF/A metadata and catalog entries.
        if (pdfa) addPdfAObjects();

        // /Size is the number of cross-reference entries: one more than the highest
        // object number given.
        replaceEntry(trailer, PdfIdentifier::SIZE, new PdfNumber(static_cast<int>(nextObjectNumber)));

        // 4.-6. The objects still in the table, each after an empty line.
        writer.writeRaw("\n");
        for (size_t i = 0; i < objects.size(); ++i) {
            PdfElem* elem = objects[i];
            if (elem == nullptr) continue;
            writer.writeRaw("\n");
            selectObjectKey(static_cast<uint32_t>(i));
            writer.writeIndirectObject(
                *elem, static_cast<uint32_t>(i), PdfFileWriter::ObjectHeader::OneLine, this);
        }

        // 7. Cross-reference table, trailer, startxref.
        const uint64_t startxref = writer.writeXrefTable(static_cast<uint32_t>(nextObjectNumber));
        writer.writeTrailer(*trailer, startxref);
        writer.close();

        // 8. The writer's resource-name registries.
        releaseResourceRegistries();
        return writer.failed() ? 0 : 1;
    } catch (const char* message) {
        reportException("Error while saving in PDFParser::EndToPDF", message);
        lastRefusal = message != nullptr ? message : "";
    } catch (const std::string& message) {
        // A refusal whose text names what it refused.
        reportException("Error while saving in PDFParser::EndToPDF", message.c_str());
        lastRefusal = message;
    } catch (...) {
        DebugOutputA("Error while saving in PDFParser::EndToPDF");
        lastRefusal = "PdfEngine::EndToPDF ::: the document could not be finished";
    }
    // An exception leaves an unfinished file: it is dropped, and the result is a
    // failure.
    writer.abandon();
    return 0;
}
