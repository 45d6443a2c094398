// PdfEngine: pages holding one line of text, and the registries that give a
// document's fonts, patterns, colour spaces and graphics states their resource
// names and object numbers.
#include "Engine/PdfEngine.h"

#include "Fonts/PdfBaseFont.h"
#include "Fonts/PdfDocFontInfo.h"
#include "ObjectModel/PageResources.h"
#include "ObjectModel/PageSize.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include <memory>

namespace {

// A resource name: prefix and the decimal number.
PdfIdentifier* resourceName(const char* prefix, int number)
{
    return new PdfIdentifier(prefix + i2s(number), true);
}

// A resource dictionary holding /ProcSet [/PDF].
PdfFrame* textResources()
{
    PdfFrame* resources = new PdfFrame();
    resources->Ins(PdfIdentifier::PROCSET, new PdfArr(new PdfIdentifier(PdfIdentifier::PDF)));
    return resources;
}

} // namespace

void PdfEngine::appendTextPage(PdfStream* contents, PdfFrame* resources)
{
    std::unique_ptr<PdfStream> ownedContents(contents);
    std::unique_ptr<PdfFrame> ownedResources(resources);
    std::unique_ptr<PdfFrame> page(new PdfFrame());
    page->Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::PAGE));
    page->Ins(PdfIdentifier::CONTENTS, RegisterNewIndirectPdfObject(ownedContents.release(), false));
    page->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, A4_WIDTH, A4_HEIGHT}));
    setCurrentPageResourcecs(new PageResources());
    page->Ins(PdfIdentifier::RESOURCES, RegisterNewIndirectPdfObject(ownedResources.release(), false));
    RegisterPage(page.release()); // the reference it returns belongs to /Kids
}

int PdfEngine::AppendPage(std::string text)
{
    std::string data = "BT\n";
    // The font is named but not defined: a page of this form is a placeholder.
    if (!text.empty()) data += "200 600 Td\n/F1 12 Tf\n" + PdfStr::EscStr(text) + " Tj\n";
    data += "ET";
    appendTextPage(new PdfStream(data), textResources());
    return 0;
}

int PdfEngine::AppendPage(
    const std::string& text, PdfRef* font, const std::string& fontName, int x, int y, int size)
{
    std::unique_ptr<PdfFrame> fonts(new PdfFrame());
    fonts->Ins(new PdfIdentifier(fontName, true), font); // the font dictionary takes the reference
    const std::string data = "BT\n" + i2s(x) + " " + i2s(y) + " Td\n/" + fontName + " " + i2s(size) + " Tf\n"
        + PdfStr::EscStr(text) + " Tj\nET";
    std::unique_ptr<PdfStream> contents(new PdfStream(data));
    contents->zip();
    PdfFrame* resources = textResources();
    resources->Ins(PdfIdentifier::FONT, fonts.release());
    appendTextPage(contents.release(), resources);
    return 0;
}

PdfDocFontInfo* PdfEngine::addSimple(PdfBaseFont* font)
{
    if (font == nullptr || font->getFontType() == 4) return nullptr;
    auto known = documentFonts.find(font);
    if (known != documentFonts.end()) return known->second;
    std::unique_ptr<PdfIdentifier> name(resourceName("F", fontCounter++));
    PdfEngineRef* ref = getPdfIndirectReference();
    PdfDocFontInfo* record = new PdfDocFontInfo(name.release(), ref, font);
    documentFonts[font] = record;
    return record;
}

PdfDocFontInfo* PdfEngine::addFont(PdfBaseFont* font, const std::string& name, bool subset)
{
    // A font the document has already belongs to its record: it is refused, not taken.
    if (font != nullptr && documentFonts.count(font) != 0)
        throw "PdfEngine::addFont ::: the font is already registered";
    std::unique_ptr<PdfBaseFont> owned(font);
    if (font == nullptr || font->getFontType() == 4) throw "PdfEngine::addFont ::: no font of a known type";
    std::unique_ptr<PdfIdentifier> resource(new PdfIdentifier(name, true));
    // Two fonts under one name would leave a page showing the wrong one.
    for (const auto& entry : documentFonts)
        if (entry.second != nullptr && *entry.second->getFontName() == *resource)
            throw "PdfEngine::addFont ::: a font of the document already has this resource name";
    PdfEngineRef* ref = getPdfIndirectReference();
    PdfDocFontInfo* record = new PdfDocFontInfo(resource.release(), ref, owned.release());
    record->TurnSubSetting(subset);
    documentFonts[font] = record;
    fontsSubsetByCaller.insert(record);
    return record;
}

PdfIdentifier* PdfEngine::addSimplePattern(PdfPatPaint* pattern)
{
    auto known = patterns.find(pattern);
    if (known != patterns.end()) return known->second;
    PdfIdentifier* name = resourceName("P", patternCounter++);
    patterns[pattern] = name;
    return name;
}

void PdfEngine::addSimpleExtGstate(PdfFrame* gs, std::pair<PdfIdentifier*, PdfEngineRef*>& out)
{
    auto known = extGStates.find(gs);
    if (known != extGStates.end()) {
        out = known->second;
        return;
    }
    std::unique_ptr<PdfIdentifier> name(resourceName("GS", static_cast<int>(extGStates.size()) + 1));
    PdfEngineRef* ref = RegisterNewIndirectPdfObject(gs, false);
    out = {name.release(), ref};
    extGStates[gs] = out;
}

PdfIdentifier* PdfEngine::getColorSpaceName()
{
    return resourceName("CS", colourSpaceCounter++);
}

int PdfEngine::BlankPage(int, int)
{
    setCurrentPageResourcecs(new PageResources());
    return 0;
}

PdfEngineRef* PdfEngine::getPageReference(int page)
{
    if (page < 1) throw "PdfEngine::getPageReference ::: page numbers index should be >= 1";
    const size_t i = static_cast<size_t>(page - 1);
    if (i >= pageRefs.size()) pageRefs.resize(i + 1, nullptr);
    if (pageRefs[i] == nullptr) pageRefs[i] = getPdfIndirectReference();
    return pageRefs[i];
}

PdfEngineRef* PdfEngine::getCurrentPage()
{
    return getPageReference(currentPage);
}

void* PdfEngine::AddEmfParser(void* parser)
{
    emfParser = parser;
    return parser;
}

int PdfEngine::addSimple(PdfColorSpot*)
{
    return 0;
}

void PdfEngine::addSimpleShading(PdfShading*) {}

void PdfEngine::addSimpleShadingPattern(PdfShadingPattern*) {}

void PdfEngine::setCurrentPageContents(PdfCharSeq*) {}

int PdfEngine::addDirectTemplateSimple(PdfTemplate*, PdfIdentifier*)
{
    return 0;
}
