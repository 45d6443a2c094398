// The fonts of a document read from a file: the /Font resources of its pages and of
// the form XObjects they draw (ISO 32000-1, 7.8.3 and 8.10).
#include "Fonts/PdfBaseFont.h"

#include "ObjectModel/PdfDocumentContext.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"

#include <memory>

namespace {

// elem resolved, as a dictionary (a stream's dictionary included), or null.
PdfFrame* resolveDictionary(PdfElem* elem)
{
    PdfElem* e = PdfDocumentContext::resolve(elem);
    if (e == nullptr || !(e->isDictionary() || e->isStream())) return nullptr;
    return static_cast<PdfFrame*>(e);
}

bool isName(PdfElem* e, const PdfIdentifier& name)
{
    return e != nullptr && e->isName() && e->getContent() == name.getContent();
}

} // namespace

std::map<std::string, PdfEngineRef*>* PdfBaseFont::getDocumentFonts(PdfDocumentContext* reader)
{
    std::unique_ptr<std::map<std::string, PdfEngineRef*>> fonts(new std::map<std::string, PdfEngineRef*>());
    if (reader == nullptr) return fonts.release();
    std::map<int, int> seen;
    const int pages = reader->getReadPageCount();
    for (int n = 1; n <= pages; ++n) {
        PdfFrame* page = reader->getReadPage(n);
        if (page != nullptr) recourseFonts(reader, page, seen, *fonts, 1);
    }
    return fonts.release();
}

std::map<std::string, PdfEngineRef*>* PdfBaseFont::getDocumentFonts(PdfDocumentContext* reader, int page)
{
    std::unique_ptr<std::map<std::string, PdfEngineRef*>> fonts(new std::map<std::string, PdfEngineRef*>());
    if (reader == nullptr) return fonts.release();
    std::map<int, int> seen;
    PdfFrame* dict = reader->getReadPage(page);
    if (dict != nullptr) recourseFonts(reader, dict, seen, *fonts, 1);
    return fonts.release();
}

void PdfBaseFont::recourseFonts(PdfDocumentContext* reader, PdfFrame* node, std::map<int, int>& seen,
    std::map<std::string, PdfEngineRef*>& fonts, int depth)
{
    if (node == nullptr || depth + 1 > MAX_SCAN_DEPTH) return;
    PdfFrame* resources = resolveDictionary(node->Find(PdfIdentifier::RESOURCES));
    if (resources == nullptr) return;

    if (PdfFrame* fontDict = resolveDictionary(resources->Find(PdfIdentifier::FONT))) {
        for (auto& entry : fontDict->FullTake()) {
            PdfElem* value = entry.second;
            if (value == nullptr || !value->isIndirect()) continue;
            PdfEngineRef* ref = dynamic_cast<PdfEngineRef*>(value);
            if (ref == nullptr || seen.count(ref->getNumber()) != 0) continue;
            addFont(ref, seen, fonts);
        }
    }

    PdfFrame* xobjects = resolveDictionary(resources->Find(PdfIdentifier::XOBJECT));
    if (xobjects == nullptr) return;
    for (auto& entry : xobjects->FullTake()) {
        PdfElem* value = entry.second;
        // A form is walked again only when it is reached nearer to the page than
        // before (its deeper forms may have been cut off by the depth limit), so a
        // form that draws itself, or forms drawing each other many times over, are
        // walked a bounded number of times.
        if (value != nullptr && value->isIndirect()) {
            const int number = static_cast<PdfRef*>(value)->getNumber();
            auto it = seen.find(number);
            if (it != seen.end() && it->second <= depth + 1) continue;
            seen[number] = depth + 1;
        }
        PdfFrame* form = resolveDictionary(value);
        if (form != nullptr) recourseFonts(reader, form, seen, fonts, depth + 1);
    }
}

void PdfBaseFont::addFont(
    PdfEngineRef* fontRef, std::map<int, int>& seen, std::map<std::string, PdfEngineRef*>& fonts)
{
    PdfFrame* font = resolveDictionary(fontRef);
    if (font == nullptr || !font->isDictionary()) return;
    PdfElem* subtype = PdfDocumentContext::resolve(font->Find(PdfIdentifier::SUBTYPE));
    if (!isName(subtype, PdfIdentifier::TYPE1) && !isName(subtype, PdfIdentifier::TRUETYPE)) return;
    PdfElem* baseFont = PdfDocumentContext::resolve(font->Find(PdfIdentifier::BASEFONT));
    if (baseFont == nullptr || !baseFont->isName()) return;
    fonts[PdfIdentifier::decodeName(baseFont->getContent())] = fontRef;
    seen[fontRef->getNumber()] = 1;
}
