#include "Fonts/T1F.h"

#include "ObjectModel/PdfDocumentContext.h"
#include "ObjectModel/FileFunctions.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRectangle.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/StringFunctions.h"

#include <cstdarg>
#include <memory>

const size_t T1F::MAX_AFM_LINE;

namespace {

const char* const ERR_CREATE = "T1F::T1F ::: error while creating std T1F";

// The lines of an AFM text, each handed out only once its line end has been read
// (a last line without a line end is never seen). A line longer than
// T1F::MAX_AFM_LINE makes the rest of the text unreadable.
class AfmLines {
public:
    explicit AfmLines(const std::string& text) : text(text) {}
    bool next(std::string& line)
    {
        if (failed || at >= text.size()) return false;
        const size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos || end - at > T1F::MAX_AFM_LINE) {
            failed = true;
            return false;
        }
        line.assign(text, at, end - at);
        at = end + 1;
        return true;
    }

private:
    const std::string& text;
    size_t at = 0;
    bool failed = false;
};

std::vector<std::string> tokens(const std::string& line, const char* delimiters)
{
    std::vector<std::string> out;
    split(line, delimiters, out);
    return out;
}

const char* const HEADER_DELIMITERS = " ,\n\r\t\f";

} // namespace

std::string T1F::standardMetricsPath(const std::string& name)
{
    return "\\standartfonts\\" + name + ".afm";
}

T1F::T1F(std::string name, std::string enc, bool embed, std::vector<unsigned char>& afmBytes, char* pfbBytes)
{
    if (embed && !afmBytes.empty() && pfbBytes == nullptr)
        throw "T1F::T1F ::: 2 byte arrays should be specified in T1F";
    if (embed && !afmBytes.empty()) pfb = pfbBytes;
    encoding = enc;
    embedded = embed;
    fileName = name;
    fontType = FONT_TYPE_T1;
    try {
        PdfBaseFontInit();
        if (std14Fnt.count(name) != 0) {
            embedded = false;
            isStd14 = true;
            afmData = ReadImage(standardMetricsPath(name));
            ParseFontInToTables();
        } else if (endsWith(name, ".afm")) {
            afmData = ReadImage(name);
            ParseFontInToTables();
        }
    } catch (const char*) {
        throw ERR_CREATE;
    }
    encodingScheme = trim(encodingScheme, " ");
    if (encodingScheme == "AdobeStandardEncoding" || encodingScheme == "StandardEncoding")
        fontSpecific = false;
    genEnc();
    // Codes whose first glyph name the metrics lack take the character's other name
    // that they hold, with its width and in /Differences.
    if (encoding.empty() || encoding[0] != '#')
        for (int k = 0; k < 256; ++k) {
            if (diffs[k].empty() || metricsByName.count(diffs[k]) != 0 || uniDiffs[k] == 0) continue;
            const std::string name = metricsName(uniDiffs[k]);
            if (name.empty() || metricsByName.count(name) == 0) continue;
            diffs[k] = name;
            charWidths[k] = readWidthRaw(uniDiffs[k], name);
        }
}

std::string T1F::metricsName(int unicode) const
{
    const std::vector<std::string>& names = glyphList.UnicodeToNames(unicode);
    for (const std::string& name : names)
        if (metricsByName.count(name) != 0) return name;
    return names.empty() ? std::string() : names.front();
}

T1F::~T1F() = default;

void T1F::ParseFontInToTables()
{
    AfmLines lines(afmData);
    std::string line;

    // 1. Header.
    bool started = false;
    while (lines.next(line)) {
        const std::vector<std::string> t = tokens(line, HEADER_DELIMITERS);
        if (t.empty()) continue;
        const std::string& key = t[0];
        if (key == "StartCharMetrics") {
            started = true;
            break;
        }
        if (t.size() < 2) continue;
        const std::string& value = t[1];
        if (key == "FontName")
            fontName = value;
        else if (key == "FullName")
            fullName = value;
        else if (key == "FamilyName")
            familyName = value;
        else if (key == "Weight")
            weight = value;
        else if (key == "CharacterSet")
            characterSet = value;
        else if (key == "EncodingScheme")
            encodingScheme = value;
        else if (key == "IsFixedPitch")
            isFixedPitch = value == "true";
        else if (key == "ItalicAngle")
            italicAngle = static_cast<float>(atofFinite(value));
        else if (key == "FontBBox") {
            if (t.size() >= 5)
                for (int i = 0; i < 4; ++i)
                    fontBBox[i] = truncateToInt(atofFinite(t[static_cast<size_t>(i) + 1]));
        } else if (key == "UnderlinePosition")
            underlinePosition = truncateToInt(atofFinite(value));
        else if (key == "UnderlineThickness")
            underlineThickness = truncateToInt(atofFinite(value));
        else if (key == "CapHeight")
            capHeight = truncateToInt(atofFinite(value));
        else if (key == "XHeight")
            xHeight = truncateToInt(atofFinite(value));
        else if (key == "Ascender")
            ascender = truncateToInt(atofFinite(value));
        else if (key == "Descender")
            descender = truncateToInt(atofFinite(value));
        else if (key == "StdHW")
            stdHW = truncateToInt(atofFinite(value));
        else if (key == "StdVW")
            stdVW = truncateToInt(atofFinite(value));
    }
    if (!started) throw "T1F::ParseFontInToTables ::: StartCharMetrics should be in T1F";

    // 2. Character metrics: "C 65 ; WX 667 ; N A ; B 14 0 654 718 ;".
    bool ended = false;
    while (lines.next(line)) {
        const std::vector<std::string> first = tokens(line, " ");
        if (first.empty()) continue;
        if (startsWith(first[0], "EndCharMetrics")) {
            ended = true;
            break;
        }
        Metric m;
        for (const std::string& field : tokens(line, ";")) {
            const std::vector<std::string> t = tokens(field, " \t");
            if (t.size() < 2) continue;
            if (t[0] == "C")
                m.code = atoiSaturated(t[1]);
            else if (t[0] == "WX")
                m.width = truncateToInt(atofFinite(t[1]));
            else if (t[0] == "N")
                m.name = t[1];
            else if (t[0] == "B" && t.size() >= 5)
                m.box = {atoiSaturated(t[1]), atoiSaturated(t[2]), atoiSaturated(t[3]), atoiSaturated(t[4])};
        }
        if (m.code >= 0) metricsByCode[m.code] = m;
        metricsByName[m.name] = m;
    }
    if (!ended) throw "T1F::ParseFontInToTables ::: EndCharMetrics should be in T1F";

    // 3. A no-break space measures as the space.
    if (metricsByName.count("nonbreakingspace") == 0) {
        auto space = metricsByName.find("space");
        if (space != metricsByName.end()) metricsByName["nonbreakingspace"] = space->second;
    }

    // 4. Up to the kerning pairs.
    bool kerning = false;
    ended = false;
    while (lines.next(line)) {
        const std::vector<std::string> t = tokens(line, HEADER_DELIMITERS);
        if (t.empty()) continue;
        if (startsWith(t[0], "EndFontMetrics")) {
            ended = true;
            break;
        }
        if (startsWith(t[0], "StartKernPairs")) {
            kerning = true;
            break;
        }
    }
    if (!ended && !kerning) throw "T1F::ParseFontInToTables ::: EndFontMetrics should be in T1F";
    if (!kerning) return;

    // 5. "KPX A V -70".
    while (lines.next(line)) {
        const std::vector<std::string> t = tokens(line, HEADER_DELIMITERS);
        if (t.empty()) continue;
        if (t[0] == "KPX") {
            if (t.size() >= 4) kernPairs[t[1]].emplace_back(t[2], truncateToInt(atofFinite(t[3])));
        } else if (startsWith(t[0], "EndKernPairs")) {
            return;
        }
    }
    throw "T1F::ParseFontInToTables ::: EndKernPairs should be in T1F";
}

int T1F::readWidthRaw(int c, std::string glyphName)
{
    if (glyphName.empty()) {
        auto it = metricsByCode.find(c);
        return it == metricsByCode.end() ? 0 : it->second.width;
    }
    if (glyphName == notdef) return 0;
    auto it = metricsByName.find(glyphName);
    return it == metricsByName.end() ? 0 : it->second.width;
}

int T1F::getKerning(int c1, int c2)
{
    const std::string first = metricsName(c1);
    const std::string second = metricsName(c2);
    if (first.empty() || second.empty()) return 0;
    auto it = kernPairs.find(first);
    if (it == kernPairs.end()) return 0;
    for (const auto& pair : it->second)
        if (pair.first == second) return pair.second;
    return 0;
}

PdfFrame* T1F::getFontBaseType(PdfRef* descriptorRef, int first, int last, std::vector<int> used)
{
    used.resize(256, 0);
    first = first < 0 ? 0 : first > 255 ? 255 : first;
    last = last < first ? first : last > 255 ? 255 : last;
    std::unique_ptr<PdfFrame> dict(new PdfFrame(PdfIdentifier::FONT));
    dict->Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier(PdfIdentifier::TYPE1));
    dict->Ins(PdfIdentifier::BASEFONT, new PdfIdentifier(fontName, true));
    const bool standardEncoding = encoding == CP1252 || encoding == MACROMAN;
    if (!fontSpecific || !codeMap.empty()) {
        for (int k = first; k <= last; ++k)
            if (diffs[k] != notdef) {
                first = k;
                break;
            }
        if (standardEncoding) {
            dict->Ins(PdfIdentifier::ENCODING,
                new PdfIdentifier(encoding == CP1252 ? PdfIdentifier::WIN_ANSI_ENCODING
                                                     : PdfIdentifier::MAC_ROMAN_ENCODING));
        } else {
            std::unique_ptr<PdfFrame> enc(new PdfFrame(PdfIdentifier::ENCODING));
            std::unique_ptr<PdfArr> differences(new PdfArr());
            bool inRun = false;
            for (int k = first; k <= last; ++k) {
                if (used[static_cast<size_t>(k)] == 0) {
                    inRun = false;
                    continue;
                }
                if (!inRun) differences->Ins(new PdfNumber(k));
                inRun = true;
                differences->Ins(new PdfIdentifier(diffs[k].empty() ? notdef : diffs[k], true));
            }
            enc->Ins(PdfIdentifier::DIFFERENCES, differences.release());
            dict->Ins(PdfIdentifier::ENCODING, enc.release());
        }
    }
    if (!codeMap.empty() || forceWidthsOutput || !isStd14 || (!fontSpecific && !standardEncoding)) {
        dict->Ins(PdfIdentifier::FIRSTCHAR, new PdfNumber(first));
        dict->Ins(PdfIdentifier::LASTCHAR, new PdfNumber(last));
        std::unique_ptr<PdfArr> widths(new PdfArr());
        for (int k = first; k <= last; ++k)
            widths->Ins(new PdfNumber(used[static_cast<size_t>(k)] != 0 ? charWidths[k] : 0));
        dict->Ins(PdfIdentifier::WIDTHS, widths.release());
    }
    if (descriptorRef != nullptr) {
        if (isStd14)
            delete descriptorRef; // a standard font has no descriptor
        else
            dict->Ins(PdfIdentifier::FONTDESCRIPTOR, descriptorRef);
    }
    return dict.release();
}

PdfFrame* T1F::genPdfFontDescriptor(PdfRef* fontFile)
{
    if (isStd14) return nullptr;
    std::unique_ptr<PdfFrame> d(new PdfFrame(PdfIdentifier::FONTDESCRIPTOR));
    d->Ins(PdfIdentifier::ASCENT, new PdfNumber(ascender));
    d->Ins(PdfIdentifier::CAPHEIGHT, new PdfNumber(capHeight));
    d->Ins(PdfIdentifier::DESCENT, new PdfNumber(descender));
    d->Ins(PdfIdentifier::FONTBBOX, new PdfRectangle(fontBBox[0], fontBBox[1], fontBBox[2], fontBBox[3], 0));
    d->Ins(PdfIdentifier::FONTNAME, new PdfIdentifier(fontName, true));
    d->Ins(PdfIdentifier::ITALICANGLE, new PdfNumber(italicAngle));
    d->Ins(PdfIdentifier::STEMV, new PdfNumber(stdVW));
    if (fontFile != nullptr) d->Ins(PdfIdentifier::FONTFILE, fontFile);
    // Font flags (ISO 32000-1, 9.8.2, table 123).
    int flags = 0;
    if (isFixedPitch) flags |= 1;
    flags |= fontSpecific ? 4 : 32;
    if (italicAngle < 0) flags |= 64;
    if (fontName.find("Caps") != std::string::npos || endsWith(fontName, "SC")) flags |= 131072;
    if (weight == "Bold") flags |= 262144;
    d->Ins(PdfIdentifier::FLAGS, new PdfNumber(flags));
    return d.release();
}

int T1F::embedToPdfDoc(PdfDocumentContext* document, PdfRef* fontRef, int subsetting, ...)
{
    va_list args;
    va_start(args, subsetting);
    int first = va_arg(args, int);
    int last = va_arg(args, int);
    std::vector<int>* used = va_arg(args, std::vector<int>*);
    va_end(args);
    if (document == nullptr || fontRef == nullptr || used == nullptr || fontRef->getNumber() <= 0) return 0;
    // PDF/A (ISO 19005-1, 6.3.4) requires every font program to be embedded, and a
    // T1F never carries one: the document must not claim conformance.
    const int conformance = document->getPDFXConformance();
    if (conformance == 3 || conformance == 4)
        throw "T1F::embedToPdfDoc ::: a PDF/A document cannot use a font whose program is not embedded";
    if (!(subsetting && subset)) {
        first = 0;
        last = static_cast<int>(used->size()) - 1;
        for (int& flag : *used)
            flag = 1;
    }
    PdfEngineRef* descriptorRef = nullptr;
    if (PdfFrame* descriptor = genPdfFontDescriptor(nullptr)) descriptorRef = document->AddToBody(descriptor);
    PdfFrame* dict = getFontBaseType(descriptorRef, first, last, *used);
    PdfRef* stored = document->AddToBody(dict, fontRef);
    return stored == nullptr ? 0 : stored->getNumber();
}
