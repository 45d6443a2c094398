// PdfEngine: construction, destruction, Clear, the object table and its numbering.
#include "Engine/PdfEngine.h"

#include "Fonts/PdfDocFontInfo.h"
#include "Engine/PdfPageSet.h"

#include "ObjectModel/PageResources.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfEngineStream.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"
#include "Security/PdfCryptoSecurity.h"

void DebugOutputW(const std::wstring&) {}
void DebugOutputA(const std::string&) {}

PdfEngine::PdfEngine(const std::string& bytes) : analyzer(bytes)
{
    xrefSlots.assign(1, 0);
}

PdfEngine::PdfEngine(std::string&& bytes) : analyzer(std::move(bytes))
{
    xrefSlots.assign(1, 0);
}

PdfEngine::~PdfEngine()
{
    delete pageSet;
    pageSet = nullptr;
    for (PdfEngineRef* ref : pageRefs)
        PdfElem::release(ref);
    pageRefs.clear();
    releaseResourceRegistries();
    delete currentResources;
    currentResources = nullptr;
    // The font records are the engine's; each deletes its font.
    for (auto& entry : documentFonts)
        delete entry.second;
    documentFonts.clear();
    fontsSubsetByCaller.clear();
}

int PdfEngine::Clear()
{
    for (PdfElem*& elem : objects) {
        PdfElem::release(elem);
        elem = nullptr;
    }
    objects.clear();
    pendingObjects.clear();
    PdfElem::release(trailer);
    trailer = nullptr;
    delete encryption;
    encryption = nullptr;
    PdfElem::release(defaultColourSpaces);
    defaultColourSpaces = nullptr;
    catalog = nullptr;
    pageTree = nullptr;
    return 0;
}

void PdfEngine::growTable(int32_t number)
{
    // Grow to 2n + 2 slots whenever the table has no more than n + 1: with numbering
    // from 1 the table takes 4, 8, 16, ... slots as objects 1, 3, 7, ... arrive.
    if (number < 0) return;
    size_t n = static_cast<size_t>(number);
    if (objects.size() <= n + 1) objects.resize(2 * n + 2, nullptr);
}

void PdfEngine::markPending(int32_t number)
{
    // Objects 1 and 2 (page tree and catalog) change until the end and are written
    // by EndToPDF only.
    if (number >= 3) pendingObjects.push_back(static_cast<uint32_t>(number));
}

void PdfEngine::incrementSize()
{
    if (trailer == nullptr) return;
    PdfElem* size = trailer->Find(PdfIdentifier::SIZE);
    if (size != nullptr && size->isNumber()) static_cast<PdfNumber*>(size)->Add(1);
}

PdfEngineRef* PdfEngine::RegisterNewIndirectPdfObject(PdfElem* elem, bool writeNow)
{
    const int32_t n = nextObjectNumber;
    growTable(n);
    incrementSize();
    PdfEngineRef* ref = new PdfEngineRef(this, n, 0);
    if (elem != nullptr && elem->isStream()) {
        if (PdfStream* stream = dynamic_cast<PdfStream*>(elem)) stream->SetReader(this);
    }
    ++nextObjectNumber;
    if (writeNow) {
        // Written at once and freed; the slot stays empty.
        try {
            DumpObject(elem, static_cast<unsigned long>(n));
        } catch (...) {
            PdfElem::release(elem);
            PdfElem::release(ref);
            throw;
        }
        PdfElem::release(elem);
    } else {
        objects[static_cast<size_t>(n)] = elem;
        markPending(n);
    }
    return ref;
}

PdfEngineRef* PdfEngine::AddToBody(PdfElem* elem)
{
    return RegisterNewIndirectPdfObject(elem, false);
}

PdfRef* PdfEngine::AddToBody(PdfElem* elem, PdfRef* ref)
{
    if (ref == nullptr) return ref;
    const int number = ref->getNumber();
    if (number <= 0) return ref;
    growTable(number);
    PdfElem*& slot = objects[static_cast<size_t>(number)];
    // A slot filled twice keeps the newer object; the older one is the engine's.
    if (slot != nullptr && slot != elem) PdfElem::release(slot);
    slot = elem;
    markPending(number);
    return ref;
}

PdfEngineRef* PdfEngine::getPdfIndirectReference()
{
    const int32_t n = nextObjectNumber;
    growTable(n);
    objects[static_cast<size_t>(n)] = nullptr;
    ++nextObjectNumber;
    incrementSize();
    return new PdfEngineRef(this, n, 0);
}

PdfElem* PdfEngine::getPdfObject(int number)
{
    if (number < 0 || static_cast<size_t>(number) >= objects.size()) return nullptr;
    return objects[static_cast<size_t>(number)];
}

PdfElem* PdfEngine::resolve(PdfElem* elem)
{
    return PdfDocumentContext::resolve(elem);
}

PdfFrame* PdfEngine::getPdfObject(PdfElem* elem)
{
    // The result is whatever element the table holds; callers look at its type
    // through resolve() / a PdfElem view before treating it as a dictionary.
    return reinterpret_cast<PdfFrame*>(resolve(elem));
}

PdfCryptoSecurity* PdfEngine::getEncryption()
{
    return encryption;
}

ObjectCipher* PdfEngine::getObjectCipher()
{
    return encryption;
}

std::string_view PdfEngine::getSourceStreamBytes(const PdfEngineStream* stream)
{
    // A stream made in memory holds its own bytes; one read from the file is a view
    // into the document's bytes, which are not copied.
    if (stream != nullptr && stream->getOffset() < 0) return stream->getBytes();
    return getStreamBytesView(stream, analyzer);
}

int PdfEngine::getReadPageCount()
{
    return pageSet == nullptr ? 0 : pageSet->size();
}

PdfFrame* PdfEngine::getReadPage(int n)
{
    return pageSet == nullptr ? nullptr : pageSet->getPageN(n);
}

PageResources* PdfEngine::setCurrentPageResourcecs(PageResources* resources)
{
    if (resources == nullptr) return currentResources;
    if (currentResources != resources) delete currentResources;
    currentResources = resources;
    return currentResources;
}

void PdfEngine::setDefaultColorspace(const PdfIdentifier& key, PdfElem* value)
{
    if (defaultColourSpaces == nullptr) defaultColourSpaces = new PdfFrame();
    PdfElem* old = defaultColourSpaces->Find(key);
    if (value == nullptr || value->isNull()) {
        defaultColourSpaces->Remove(key);
        PdfElem::release(old);
        return;
    }
    // The dictionary keeps its own reference to the colour-space object: the object
    // itself is freed by the writer once written, so it is never stored here.
    int number = -1;
    if (PdfEngineRef* ref = dynamic_cast<PdfEngineRef*>(value)) {
        number = ref->getNumber();
    } else {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == value) number = static_cast<int>(i);
    }
    if (number < 0) return; // not an object of this document: nothing to refer to
    defaultColourSpaces->Ins(key, new PdfEngineRef(this, number, 0));
    if (old != nullptr) PdfElem::release(old);
}

void PdfEngine::releaseResourceRegistries()
{
    for (auto& entry : extGStates) {
        PdfElem::release(entry.second.first);
        PdfElem::release(entry.second.second);
    }
    extGStates.clear();
    for (auto& entry : patterns)
        PdfElem::release(entry.second);
    patterns.clear();
}

void PdfEngine::replaceEntry(PdfFrame* dict, const PdfIdentifier& key, PdfElem* value)
{
    PdfElem* old = dict->Find(key);
    dict->Ins(key, value);
    if (old != nullptr && old != value) PdfElem::release(old);
}
