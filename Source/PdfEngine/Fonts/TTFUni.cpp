#include "Fonts/TTFUni.h"

#include "ObjectModel/PdfDocumentContext.h"
#include "Fonts/StreamFont.h"
#include "Fonts/TTFSubSet.h"
#include "Fonts/ToUnicodeCMap.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include <cstdarg>
#include <memory>

const unsigned char TTFUni::rotbits[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

namespace {

const char* const ERR_WRONG_TTFU = "TTFUni::TTFUni ::: wrong TTFU";
const int DEFAULT_WIDTH = 1000; // /DW, and every advance of a vertical font

// Symbol codes: U+0000-00FF and U+F000-F0FF name the byte of their low 8 bits.
bool isSymbolCode(int code)
{
    return (code & ~0xFF) == 0 || (code & ~0xFF) == 0xF000;
}

} // namespace

TTFUni::TTFUni(const std::string& name, const std::string& encoding, bool embedded,
    std::vector<unsigned char>& fontBytes)
{
    TTFInit();
    directTextToByte = false;
    subset = true;
    setNames(name);
    this->encoding = encoding;
    this->embedded = embedded;
    fontType = FONT_TYPE_TTUNI;
    const std::string& file = face.fileName;
    if (!(endsWith(file, ".ttf") || endsWith(file, ".otf") || endsWith(file, ".ttc"))
        || !(encoding == IDENTITY_H || encoding == IDENTITY_V) || !embedded)
        throw ERR_WRONG_TTFU;
    face.ParseFontInToTables(fontBytes);
    fontSpecific = face.symbolic;
    directTextToByte = (!fontSpecific && face.winMap.empty()) || (fontSpecific && face.macMap.empty());
    if (fontSpecific) {
        // The per-code tables of a symbolic face: its codes, read as they stand.
        fontSpecific = false;
        const std::string kept = this->encoding;
        this->encoding.clear();
        genEnc();
        this->encoding = kept;
        fontSpecific = true;
    }
    vertical = endsWith(this->encoding, "V");
}

TTFUni::~TTFUni() = default;

SfntFace::Metrics& TTFUni::readCharTTMetrics(int code)
{
    static SfntFace::Metrics none;
    none = SfntFace::Metrics(0, 0);
    if (!face.ucs4Map.empty()) {
        auto it = face.ucs4Map.find(code);
        return it == face.ucs4Map.end() ? none : it->second;
    }
    if (fontSpecific) {
        if (!isSymbolCode(code)) return none;
        auto it = face.macMap.find(code & 0xFF);
        return it == face.macMap.end() ? none : it->second;
    }
    auto it = face.winMap.find(code);
    if (it != face.winMap.end()) return it->second;
    auto cached = face.metricsCache.find(0);
    if (cached == face.metricsCache.end())
        cached = face.metricsCache.emplace(0, SfntFace::Metrics(0, face.parseGlyphWidth(0))).first;
    return cached->second;
}

SfntFace::Metrics& TTFUni::readGlyphTTMetrics(int glyph, int& code)
{
    static SfntFace::Metrics none;
    none = SfntFace::Metrics(0, 0);
    if (!face.ucs4Map.empty()) {
        for (auto& e : face.ucs4Map) {
            if (e.second.first == glyph) {
                code = e.first;
                return e.second;
            }
        }
    }
    SfntFace::CharMap& map = fontSpecific ? face.macMap : face.winMap;
    for (auto& e : map) {
        if (e.second.first == glyph) {
            code = e.first;
            if (!fontSpecific) return e.second;
            auto low = face.macMap.find(e.first & 0xFF);
            if (low != face.macMap.end()) return low->second;
            break;
        }
    }
    if (glyph >= 0 && glyph < static_cast<int>(face.advanceWidths.size())) {
        auto it = face.metricsCache.find(glyph);
        if (it == face.metricsCache.end())
            it = face.metricsCache.emplace(glyph, SfntFace::Metrics(glyph, face.advanceWidths[glyph])).first;
        return it->second;
    }
    return none;
}

bool TTFUni::isCharExistsInFont(int c)
{
    const SfntFace::Metrics m = readCharTTMetrics(c);
    return m != SfntFace::Metrics(0, 0) && m != SfntFace::Metrics(0, face.parseGlyphWidth(0));
}

bool TTFUni::setCharAdvance(int c, int advance)
{
    SfntFace::Metrics& m = readCharTTMetrics(c);
    if (m == SfntFace::Metrics(0, 0)) return false;
    m.second = advance;
    return true;
}

void TTFUni::readCharBoundingBoxValues(int c, std::vector<int>& box)
{
    box.clear();
    if (face.glyphBoxes.empty()) return;
    const SfntFace::Metrics m = readCharTTMetrics(c);
    if (m == SfntFace::Metrics(0, 0)) return;
    if (m.first >= 0 && m.first < static_cast<int>(face.glyphBoxes.size())) box = face.glyphBoxes[m.first];
}

int TTFUni::advanceOf(int code)
{
    if (!fontSpecific) return face.readWidthRaw(code);
    if (!isSymbolCode(code)) return 0;
    return face.readWidthRaw(code & 0xFF);
}

int TTFUni::readWidthActual(int code)
{
    return vertical ? DEFAULT_WIDTH : advanceOf(code);
}

int TTFUni::readWidthActual(const std::wstring& text)
{
    if (vertical) return DEFAULT_WIDTH * static_cast<int>(text.size());
    int sum = 0;
    for (wchar_t c : text)
        sum += advanceOf(static_cast<int>(c));
    return sum;
}

int TTFUni::readWidthActualByGlyphID(const std::wstring& glyphIds)
{
    if (vertical) return DEFAULT_WIDTH * static_cast<int>(glyphIds.size());
    int sum = 0;
    for (wchar_t c : glyphIds) {
        int g = static_cast<int>(c);
        if (fontSpecific) {
            if (!isSymbolCode(g)) continue;
            g &= 0xFF;
        }
        sum += face.readWidthRawByGlyphID(g);
    }
    return sum;
}

std::string TTFUni::toHex(int value)
{
    return ToUnicodeCMap::toHex(value);
}

std::string TTFUni::toHex4(int value)
{
    return ToUnicodeCMap::toHex4(value);
}

PdfStream* TTFUni::getToUnicode(std::vector<std::vector<int>>& entries)
{
    return ToUnicodeCMap::getToUnicode(entries);
}

std::string TTFUni::cidSetBytes(const std::vector<int>& glyphs)
{
    if (glyphs.empty()) return std::string(1, static_cast<char>(0x80));
    int max = 0;
    for (int g : glyphs)
        max = std::max(max, g);
    std::string bytes(static_cast<size_t>(max / 8 + 1), '\0');
    for (int g : glyphs)
        if (g >= 0)
            bytes[g / 8] = static_cast<char>(static_cast<unsigned char>(bytes[g / 8]) | rotbits[g % 8]);
    return bytes;
}

std::string TTFUni::baseFontName(const std::string& prefix) const
{
    return prefix + face.postScriptName;
}

std::string TTFUni::baseName(const std::string& prefix) const
{
    // ISO 32000-1 9.7.6.1: the Type 0 font of a CIDFontType0 is named by its CIDFont's
    // name, a hyphen and the CMap's name; that of a CIDFontType2 by its CIDFont's name.
    if (face.cff) return baseFontName(prefix) + "-" + encoding;
    return baseFontName(prefix);
}

std::string TTFUni::widthsText(const std::vector<std::vector<int>>& entries)
{
    std::string text = "[";
    int previous = -10;
    bool first = true;
    for (const std::vector<int>& e : entries) {
        if (e.size() < 2 || e[1] == DEFAULT_WIDTH) continue;
        if (e[0] == previous + 1) {
            text += " " + i2s(e[1]);
        } else {
            if (!first) text += "]";
            text += i2s(e[0]) + "[" + i2s(e[1]);
            first = false;
        }
        previous = e[0];
    }
    return first ? std::string() : text + "]]";
}

PdfElem* TTFUni::getCIDFontType2(
    PdfRef* descriptor, const std::string& prefix, std::vector<std::vector<int>>& entries)
{
    std::unique_ptr<PdfFrame> f(new PdfFrame(PdfIdentifier::FONT));
    f->Ins(PdfIdentifier::SUBTYPE,
        new PdfIdentifier(face.cff ? PdfIdentifier::CIDFONTTYPE0 : PdfIdentifier::CIDFONTTYPE2));
    // The CIDFont's name is its descriptor's /FontName (ISO 32000-1 9.7.4, 9.8).
    f->Ins(PdfIdentifier::BASEFONT, new PdfIdentifier(baseFontName(prefix), false));
    f->Ins(PdfIdentifier::FONTDESCRIPTOR, descriptor);
    if (!face.cff) f->Ins(PdfIdentifier::CIDTOGIDMAP, new PdfIdentifier(PdfIdentifier::IDENTITY));
    PdfFrame* info = new PdfFrame();
    info->Ins(PdfIdentifier::REGISTRY, new PdfStr(std::string("Adobe")));
    info->Ins(PdfIdentifier::ORDERING, new PdfStr(std::string("Identity")));
    info->Ins(PdfIdentifier::SUPPLEMENT, new PdfNumber(0));
    f->Ins(PdfIdentifier::CIDSYSTEMINFO, info);
    if (!vertical) {
        f->Ins(PdfIdentifier::DW, new PdfNumber(DEFAULT_WIDTH));
        const std::string w = widthsText(entries);
        if (!w.empty()) f->Ins(PdfIdentifier::W, new PdfLiteral(w));
    }
    return f.release();
}

PdfElem* TTFUni::getFontBaseType(PdfRef* cidFont, const std::string& prefix, PdfRef* toUnicode)
{
    std::unique_ptr<PdfFrame> f(new PdfFrame(PdfIdentifier::FONT));
    f->Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier(PdfIdentifier::TYPE0));
    f->Ins(PdfIdentifier::BASEFONT, new PdfIdentifier(baseName(prefix), false));
    f->Ins(PdfIdentifier::ENCODING, new PdfIdentifier(encoding, false));
    f->Ins(PdfIdentifier::DESCENDANTFONTS, new PdfArr(cidFont));
    if (toUnicode != nullptr) f->Ins(PdfIdentifier::TOUNICODE, toUnicode);
    return f.release();
}

int TTFUni::embedToPdfDoc(PdfDocumentContext* document, PdfRef* fontRef, int subsetArg, ...)
{
    va_list args;
    va_start(args, subsetArg);
    std::shared_ptr<UsedGlyphs>* usedArg = va_arg(args, std::shared_ptr<UsedGlyphs>*);
    va_end(args);
    std::shared_ptr<UsedGlyphs> used
        = usedArg != nullptr && *usedArg ? *usedArg : std::make_shared<UsedGlyphs>();

    addRangeUni(used, true, subset);
    std::vector<std::vector<int>> entries;
    for (const auto& e : *used)
        if (e.second.size() >= 3) entries.push_back(e.second);
    Sort(entries);

    // The program first, so that the CIDSet lists exactly the glyphs it holds: a
    // subset holds the used glyphs, glyph 0 and the components it added to the map;
    // a whole font (or CFF table) every glyph of the face.
    std::string program;
    std::vector<int> held;
    // A collection face is taken out of its file, a delta font's compact tables are
    // expanded: both go through the subsetter whether subsetting or not.
    const bool cut = !face.cff && (subset || face.sfntOffset != 0 || face.isDeltaFont());
    if (face.cff) {
        program = cffTable();
    } else if (cut) {
        TTFSubSet subsetter(face.fileName, face.getFullFont(), 0, used, face.sfntOffset, false, false,
            face.deltaGlyphMaps, face.deltaDataList);
        program = subsetter.ParseFontInToTables();
        for (const auto& e : *used)
            held.push_back(e.first);
        // A delta font's program holds every glyph of its pieces.
        if (face.isDeltaFont()) held.insert(held.end(), face.deltaGlyphs.begin(), face.deltaGlyphs.end());
    } else {
        program = face.getFullFont();
    }
    if (!cut)
        for (int g = 0; g < face.numGlyphs(); ++g)
            held.push_back(g);

    PdfEngineRef* cidSet = nullptr;
    const int conformance = document->getPDFXConformance();
    if (conformance == 3 || conformance == 4) {
        const std::string bits = cidSetBytes(held);
        PdfStream* stream = new PdfStream(bits);
        if (!held.empty()) stream->zip();
        cidSet = document->AddToBody(stream);
    }
    PdfEngineRef* fontFile = face.cff
        ? document->AddToBody(new StreamFont(program, "CIDFontType0C"))
        : document->AddToBody(new StreamFont(program, std::vector<int>{static_cast<int>(program.size())}));
    // A subset tag names a program that holds a subset: a CFF table goes in whole.
    const std::string prefix = subset && !face.cff ? subsetTag() : std::string();
    PdfEngineRef* descriptor = document->AddToBody(genPdfFontDescriptor(fontFile, prefix, cidSet));
    PdfEngineRef* cidFont = document->AddToBody(getCIDFontType2(descriptor, prefix, entries));
    PdfStream* toUnicode = getToUnicode(entries);
    PdfEngineRef* toUnicodeRef = toUnicode != nullptr ? document->AddToBody(toUnicode) : nullptr;
    document->AddToBody(getFontBaseType(cidFont, prefix, toUnicodeRef), fontRef);
    return fontRef != nullptr ? fontRef->getNumber() : 0;
}
