#include "Fonts/TTF.h"

#include "ObjectModel/PdfDocumentContext.h"
#include "Fonts/StreamFont.h"
#include "Fonts/SubsetRanges.h"
#include "Fonts/TTFSubSet.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRectangle.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/StringFunctions.h"

#include <cstdarg>
#include <memory>

namespace {

// Font descriptor flags (ISO 32000-1, 9.8.2, table 123).
const int FLAG_FIXED_PITCH = 1;
const int FLAG_SYMBOLIC = 4;
const int FLAG_NONSYMBOLIC = 32;
const int FLAG_ITALIC = 64;
const int FLAG_FORCE_BOLD = 262144;
// 'head' macStyle bits.
const int MAC_STYLE_BOLD = 1;
const int MAC_STYLE_ITALIC = 2;

bool isSfntName(const std::string& file)
{
    return endsWith(file, ".ttf") || endsWith(file, ".otf") || endsWith(file, ".ttc");
}

} // namespace

const std::vector<std::string>& TTF::CP = SfntFace::codePageNames();

TTF::TTF() = default;

TTF::~TTF() = default;

void TTF::setNames(const std::string& name)
{
    const std::string root = readRootName(name);
    const std::string file = readTTCName(root);
    if (root.size() < name.size()) styleSuffix = name.substr(root.size());
    face.fileName = file;
    face.collectionIndex.clear();
    if (file.size() < root.size()) face.collectionIndex = root.substr(file.size() + 1);
}

TTF::TTF(const std::string& name, const std::string& encoding, bool embedded,
    std::vector<unsigned char>& fontBytes, bool namesOnly)
{
    TTFInit();
    directTextToByte = false;
    face.namesOnly = namesOnly;
    setNames(name);
    this->encoding = encoding;
    this->embedded = embedded;
    fontType = FONT_TYPE_TT;
    if (isSfntName(face.fileName)) {
        face.ParseFontInToTables(fontBytes);
        if (!namesOnly) fontSpecific = face.symbolic;
    }
    genEnc();
}

std::string TTF::subsetTag()
{
    const std::string base = genSubSetNamePrefix();
    std::string tag = "K";
    for (size_t i = 2; i < base.size() && tag.size() < 6; ++i)
        if (base[i] >= '1' && base[i] <= '9') tag.push_back(static_cast<char>('A' + (base[i] - '1')));
    while (tag.size() < 6)
        tag.push_back('A');
    return tag + "+";
}

std::string TTF::cffTable() const
{
    return face.getFullFont().substr(face.cffOffset, face.cffLength);
}

std::string TTF::baseFontName(const std::string& prefix) const
{
    return prefix + face.postScriptName + styleSuffix;
}

double TTF::genPdfFontDescriptor(int key, double size)
{
    const int upem = face.head.unitsPerEm;
    if (upem == 0) return 0.0;
    int v;
    switch (key) {
    case 1: v = face.os2.sTypoAscender; break;
    case 2: v = face.os2.sCapHeight; break;
    case 3: v = face.os2.sTypoDescender; break;
    case 4: return static_cast<float>(face.italicAngle);
    case 5: v = face.head.xMin; break;
    case 6: v = face.head.yMin; break;
    case 7: v = face.head.xMax; break;
    case 8: v = face.head.yMax; break;
    case 13: v = face.underlinePosition - face.underlineThickness / 2; break;
    case 14: v = face.underlineThickness; break;
    case 15: v = face.os2.yStrikeoutPosition; break;
    case 16: v = face.os2.yStrikeoutSize; break;
    case 17: v = face.os2.ySubscriptYSize; break;
    case 18: v = -face.os2.ySubscriptYOffset; break;
    case 19: v = face.os2.ySuperscriptYSize; break;
    case 20: v = face.os2.ySuperscriptYOffset; break;
    default: return 0.0;
    }
    return v * size / upem;
}

PdfElem* TTF::genPdfFontDescriptor(PdfRef* fontFile, const std::string& subsetPrefix, PdfRef* cidSet)
{
    std::unique_ptr<PdfFrame> d(new PdfFrame(PdfIdentifier::FONTDESCRIPTOR));
    d->Ins(PdfIdentifier::ASCENT, new PdfNumber(per1000(face.os2.sTypoAscender)));
    d->Ins(PdfIdentifier::CAPHEIGHT, new PdfNumber(per1000(face.os2.sCapHeight)));
    d->Ins(PdfIdentifier::DESCENT, new PdfNumber(per1000(face.os2.sTypoDescender)));
    d->Ins(PdfIdentifier::FONTBBOX,
        new PdfRectangle(per1000(face.head.xMin), per1000(face.head.yMin), per1000(face.head.xMax),
            per1000(face.head.yMax), 0));
    if (cidSet != nullptr) d->Ins(PdfIdentifier::CIDSET, cidSet);
    // The name of the font dictionary that refers to the descriptor (ISO 32000-1 9.8).
    d->Ins(PdfIdentifier::FONTNAME, new PdfIdentifier(baseFontName(subsetPrefix), false));
    d->Ins(PdfIdentifier::ITALICANGLE, new PdfNumber(face.italicAngle));
    d->Ins(PdfIdentifier::STEMV, new PdfNumber(80));
    d->Ins(PdfIdentifier("FontStretch", false), new PdfIdentifier("Normal", false));
    if (fontFile != nullptr) d->Ins(face.cff ? PdfIdentifier::FONTFILE3 : PdfIdentifier::FONTFILE2, fontFile);
    int flags = (face.fixedPitch ? FLAG_FIXED_PITCH : 0) + (fontSpecific ? FLAG_SYMBOLIC : FLAG_NONSYMBOLIC);
    if (face.head.macStyle & MAC_STYLE_ITALIC) flags += FLAG_ITALIC;
    if (face.head.macStyle & MAC_STYLE_BOLD) flags += FLAG_FORCE_BOLD;
    d->Ins(PdfIdentifier::FLAGS, new PdfNumber(flags));
    return d.release();
}

PdfElem* TTF::getFontBaseType(
    PdfRef* descriptor, const std::string& subsetPrefix, int first, int last, std::vector<int> used)
{
    used.resize(256, 0);
    first = std::max(0, std::min(first, 255));
    last = std::max(0, std::min(last, 255));
    std::unique_ptr<PdfFrame> f(new PdfFrame(PdfIdentifier::FONT));
    f->Ins(
        PdfIdentifier::SUBTYPE, new PdfIdentifier(face.cff ? PdfIdentifier::TYPE1 : PdfIdentifier::TRUETYPE));
    f->Ins(PdfIdentifier::BASEFONT, new PdfIdentifier(baseFontName(subsetPrefix), false));
    if (!fontSpecific) {
        for (int k = first; k <= last; ++k) {
            if (diffs[k] != notdef) {
                first = k;
                break;
            }
        }
        if (encoding == CP1252) {
            f->Ins(PdfIdentifier::ENCODING, new PdfIdentifier(PdfIdentifier::WIN_ANSI_ENCODING));
        } else if (encoding == MACROMAN) {
            f->Ins(PdfIdentifier::ENCODING, new PdfIdentifier(PdfIdentifier::MAC_ROMAN_ENCODING));
        } else {
            PdfFrame* enc = new PdfFrame(PdfIdentifier::ENCODING);
            PdfArr* differences = new PdfArr();
            bool inRun = false;
            for (int j = first; j <= last; ++j) {
                if (used[j] == 0) {
                    inRun = false;
                    continue;
                }
                if (!inRun) differences->Ins(new PdfNumber(j));
                differences->Ins(new PdfIdentifier(diffs[j].empty() ? notdef : diffs[j], false));
                inRun = true;
            }
            enc->Ins(PdfIdentifier::DIFFERENCES, differences);
            f->Ins(PdfIdentifier::ENCODING, enc);
        }
    }
    f->Ins(PdfIdentifier::FIRSTCHAR, new PdfNumber(first));
    f->Ins(PdfIdentifier::LASTCHAR, new PdfNumber(last));
    PdfArr* widths = new PdfArr();
    for (int j = first; j <= last; ++j)
        widths->Ins(new PdfNumber(used[j] != 0 ? charWidths[j] : 0));
    f->Ins(PdfIdentifier::WIDTHS, widths);
    if (descriptor != nullptr) f->Ins(PdfIdentifier::FONTDESCRIPTOR, descriptor);
    return f.release();
}

int TTF::embedToPdfDoc(PdfDocumentContext* document, PdfRef* fontRef, int subsetArg, ...)
{
    va_list args;
    va_start(args, subsetArg);
    int first = va_arg(args, int);
    int last = va_arg(args, int);
    std::vector<int>* used = va_arg(args, std::vector<int>*);
    va_end(args);
    std::vector<int> noCodes(256, 0);
    if (used == nullptr) used = &noCodes;
    used->resize(256, 0);

    const bool subsetting = subsetArg && subset;
    if (!subsetting) {
        first = 0;
        last = static_cast<int>(used->size()) - 1;
        for (int& flag : *used)
            flag = 1;
    }
    std::string prefix;
    PdfEngineRef* fontFile = nullptr;
    if (embedded) {
        if (face.cff) {
            fontFile = document->AddToBody(new StreamFont(cffTable(), "Type1C"));
        } else {
            if (subsetting) prefix = subsetTag();
            auto glyphs = std::make_shared<UsedGlyphs>();
            for (int k = std::max(0, first); k <= last && k < 256; ++k) {
                if ((*used)[k] == 0) continue;
                SfntFace::Metrics m(0, 0);
                if (!codeMap.empty()) {
                    const int u = glyphList.NameToUnicode(diffs[k]);
                    if (u != 0) m = face.readCharTTMetrics(u);
                } else if (fontSpecific) {
                    m = face.readCharTTMetrics(k);
                } else {
                    m = face.readCharTTMetrics(uniDiffs[k]);
                }
                if (m != SfntFace::Metrics(0, 0)) glyphs->emplace(m.first, std::vector<int>());
            }
            addRangeUni(glyphs, false, subsetting);
            std::string bytes;
            // A delta font's compact tables are expanded by the subsetter.
            if (subsetting || face.sfntOffset != 0 || !subsetRanges.empty() || face.isDeltaFont()) {
                TTFSubSet cut(face.fileName, face.getFullFont(), 0, glyphs, face.sfntOffset, true,
                    !subsetting, face.deltaGlyphMaps, face.deltaDataList);
                bytes = cut.ParseFontInToTables();
            } else {
                bytes = face.getFullFont();
            }
            fontFile = document->AddToBody(
                new StreamFont(bytes, std::vector<int>{static_cast<int>(bytes.size())}));
        }
    }
    PdfEngineRef* descriptor = document->AddToBody(genPdfFontDescriptor(fontFile, prefix, nullptr));
    PdfElem* dictionary = getFontBaseType(descriptor, prefix, first, last, *used);
    document->AddToBody(dictionary, fontRef);
    return fontRef != nullptr ? fontRef->getNumber() : 0;
}

std::vector<int> TTF::compactRanges(std::vector<std::vector<int>>& ranges)
{
    return SubsetRanges::compactRanges(std::list<std::vector<int>>(ranges.begin(), ranges.end()));
}

void TTF::addRangeUni(const std::shared_ptr<UsedGlyphs>& used, bool includeMetrics, bool subsetting)
{
    SubsetRanges::addRangeUni(face, subsetRanges, fontSpecific, used, includeMetrics, subsetting);
}
