#include "Fonts/PdfBaseFont.h"

#include "Fonts/PdfEnc.h"
#include "ObjectModel/ObjInitOrder.h"
#include "ObjectModel/StringFunctions.h"

#include <chrono>
#include <cstdarg>
#include <random>

const std::string PdfBaseFont::COURIER WYR_INIT_FONTS = "Courier";
const std::string PdfBaseFont::COURIER_BOLD WYR_INIT_FONTS = "Courier-Bold";
const std::string PdfBaseFont::COURIER_OBLIQUE WYR_INIT_FONTS = "Courier-Oblique";
const std::string PdfBaseFont::COURIER_BOLDOBLIQUE WYR_INIT_FONTS = "Courier-BoldOblique";
const std::string PdfBaseFont::HELVETICA WYR_INIT_FONTS = "Helvetica";
const std::string PdfBaseFont::HELVETICA_BOLD WYR_INIT_FONTS = "Helvetica-Bold";
const std::string PdfBaseFont::HELVETICA_OBLIQUE WYR_INIT_FONTS = "Helvetica-Oblique";
const std::string PdfBaseFont::HELVETICA_BOLDOBLIQUE WYR_INIT_FONTS = "Helvetica-BoldOblique";
const std::string PdfBaseFont::SYMBOL WYR_INIT_FONTS = "Symbol";
const std::string PdfBaseFont::TIMES_ROMAN WYR_INIT_FONTS = "Times-Roman";
const std::string PdfBaseFont::TIMES_BOLD WYR_INIT_FONTS = "Times-Bold";
const std::string PdfBaseFont::TIMES_ITALIC WYR_INIT_FONTS = "Times-Italic";
const std::string PdfBaseFont::TIMES_BOLDITALIC WYR_INIT_FONTS = "Times-BoldItalic";
const std::string PdfBaseFont::ZAPFDINGBATS WYR_INIT_FONTS = "ZapfDingbats";
const std::string PdfBaseFont::IDENTITY_H WYR_INIT_FONTS = "Identity-H";
const std::string PdfBaseFont::IDENTITY_V WYR_INIT_FONTS = "Identity-V";
const std::string PdfBaseFont::CP1250 WYR_INIT_FONTS = "1250";
const std::string PdfBaseFont::CP1252 WYR_INIT_FONTS = "1252";
const std::string PdfBaseFont::CP1257 WYR_INIT_FONTS = "Cp1257";
const std::string PdfBaseFont::WINANSI WYR_INIT_FONTS = "1252";
const std::string PdfBaseFont::MACROMAN WYR_INIT_FONTS = "MacRoman";
const std::string PdfBaseFont::notdef WYR_INIT_FONTS = ".notdef";
GlyphList PdfBaseFont::glyphList WYR_INIT_FONTS;

const bool PdfBaseFont::EMBEDDED;
const bool PdfBaseFont::NOT_EMBEDDED;
const int PdfBaseFont::MAX_SCAN_DEPTH;

const std::vector<int> PdfBaseFont::CHAR_RANGE_LATIN WYR_INIT_FONTS
    = {0x0000, 0x017F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0xFB00, 0xFB06};
const std::vector<int> PdfBaseFont::CHAR_RANGE_ARABIC WYR_INIT_FONTS
    = {0x0000, 0x007F, 0x0600, 0x067F, 0x20A0, 0x20CF, 0xFB50, 0xFBFF, 0xFE70, 0xFEFF};
const std::vector<int> PdfBaseFont::CHAR_RANGE_HEBREW WYR_INIT_FONTS
    = {0x0000, 0x007F, 0x0590, 0x05FF, 0x20A0, 0x20CF, 0xFB1D, 0xFB4F};
const std::vector<int> PdfBaseFont::CHAR_RANGE_CYRILLIC WYR_INIT_FONTS
    = {0x0000, 0x007F, 0x0400, 0x052F, 0x2000, 0x206F, 0x20A0, 0x20CF};

PdfBaseFont::PdfBaseFont() = default;

PdfBaseFont::~PdfBaseFont() = default;

// ---- static helpers ----

std::string PdfBaseFont::readRootName(std::string name)
{
    if (endsWith(name, ",Bold") || endsWith(name, ",bold")) return name.substr(0, name.size() - 5);
    if (endsWith(name, ",Italic") || endsWith(name, ",italic")) return name.substr(0, name.size() - 7);
    if (endsWith(name, ",BoldItalic") || endsWith(name, ",bolditalic"))
        return name.substr(0, name.size() - 11);
    return name;
}

std::string PdfBaseFont::genSubSetNamePrefix()
{
    // The tags run through all 9^5 values of five digits 1-9 in a full-period
    // linear congruential sequence (modulus 3^10; the multiplier is 1 modulo 3 and
    // the increment prime to 3, Hull-Dobell), from a start drawn once per process:
    // fonts subsetted in one document never share a tag, and the C library's rand()
    // (which the host may rely on) is left alone.
    static const uint32_t MODULUS = 59049; // 9^5 = 3^10
    static uint32_t state = [] {
        std::random_device device;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return static_cast<uint32_t>((device() ^ static_cast<uint64_t>(now)) % MODULUS);
    }();
    state = (state * 7u + 4u) % MODULUS;
    std::string tag = "kw";
    uint32_t v = state;
    for (int i = 0; i < 5; ++i) {
        tag += static_cast<char>('1' + v % 9);
        v /= 9;
    }
    tag += '+';
    return tag;
}

void PdfBaseFont::enumTTCNames(std::string, std::vector<std::string>&) {}

void PdfBaseFont::enumTTCNames(char*, std::vector<std::string>&) {}

// ---- virtual operations ----

int PdfBaseFont::getKerning(int, int)
{
    return 0;
}

bool PdfBaseFont::setKerning(int, int, int)
{
    return false;
}

int PdfBaseFont::readWidthActual(int code)
{
    if (winAnsiWidths) {
        if ((code >= 0 && code <= 127) || (code >= 160 && code <= 255)) return charWidths[code];
        return 0;
    }
    std::vector<char> bytes;
    charsToBytes(code, bytes);
    int total = 0;
    for (char b : bytes)
        total += charWidths[static_cast<unsigned char>(b)];
    return total;
}

int PdfBaseFont::readWidthActual(const std::wstring& text)
{
    int total = 0;
    if (winAnsiWidths) {
        for (wchar_t c : text) {
            int code = 0;
            if ((c >= 0 && c <= 127) || (c >= 160 && c <= 255)) {
                code = static_cast<int>(c);
            } else {
                PdfEnc builder; // the reverse maps exist from here on
                (void)builder;
                auto it = PdfEnc::winansi.find(static_cast<int32_t>(c));
                if (it != PdfEnc::winansi.end()) code = it->second;
            }
            total += charWidths[code];
        }
        return total;
    }
    std::vector<char> bytes;
    charsToBytes(text, bytes);
    for (char b : bytes)
        total += charWidths[static_cast<unsigned char>(b)];
    return total;
}

int PdfBaseFont::readWidthActualByGlyphID(const std::wstring&)
{
    return 0;
}

void PdfBaseFont::charsToBytes(const std::wstring& text, std::vector<char>& out)
{
    if (directTextToByte) {
        PdfEnc::charsToBytes(text, std::string(), out);
    } else if (!codeMap.empty()) {
        out.clear();
        for (wchar_t c : text) {
            auto it = codeMap.find(static_cast<int32_t>(c));
            if (it != codeMap.end()) out.push_back(static_cast<char>(it->second));
        }
    } else {
        PdfEnc::charsToBytes(text, encoding, out);
    }
}

void PdfBaseFont::charsToBytes(int c, std::vector<char>& out)
{
    if (directTextToByte) {
        PdfEnc::charsToBytes(static_cast<wchar_t>(c), std::string(), out);
    } else if (!codeMap.empty()) {
        out.clear();
        auto it = codeMap.find(c);
        if (it != codeMap.end()) out.push_back(static_cast<char>(it->second));
    } else {
        PdfEnc::charsToBytes(static_cast<wchar_t>(c), encoding, out);
    }
}

int PdfBaseFont::embedToPdfDoc(PdfDocumentContext*, PdfRef*, int, ...)
{
    return 0;
}

double PdfBaseFont::genPdfFontDescriptor(int, double)
{
    return 0.0;
}

std::string PdfBaseFont::readFontPostScriptName()
{
    return std::string();
}

void PdfBaseFont::setFontPostScriptName(std::string) {}

void PdfBaseFont::readFontFullName(std::vector<std::vector<std::string>>&) {}

void PdfBaseFont::readFontAllNameEntries(std::vector<std::vector<std::string>>&) {}

void PdfBaseFont::readFontFamilyName(std::vector<std::vector<std::string>>&) {}

void PdfBaseFont::enumSupportedCP(std::vector<std::string>&) {}

bool PdfBaseFont::hasKernPairs()
{
    return false;
}

int PdfBaseFont::firstCodeOf(int c)
{
    // The text conversion, not the one-character one: the latter gives a zero byte
    // for a character that "1252" or "PDF" cannot map, which is no code of the font.
    std::vector<char> bytes;
    charsToBytes(std::wstring(1, static_cast<wchar_t>(c)), bytes);
    return bytes.empty() ? -1 : static_cast<unsigned char>(bytes[0]);
}

bool PdfBaseFont::isCharExistsInFont(int c)
{
    return firstCodeOf(c) >= 0;
}

bool PdfBaseFont::setCharAdvance(int c, int advance)
{
    const int code = firstCodeOf(c);
    if (code < 0) return false;
    charWidths[code] = advance;
    return true;
}

int PdfBaseFont::readWidthRaw(int, std::string)
{
    return 0;
}

void PdfBaseFont::readCharBBoxRaw(int, std::string, std::vector<int>&) {}

void PdfBaseFont::readCharBoundingBoxValues(int c, std::vector<int>& box)
{
    const int code = firstCodeOf(c);
    if (code < 0)
        box.clear();
    else
        box = charBBoxes[code];
}

// ---- tables ----

void PdfBaseFont::setCode(int k, const std::string& glyphName, int unicode)
{
    diffs[k] = glyphName;
    uniDiffs[k] = unicode;
    charWidths[k] = readWidthRaw(unicode, glyphName);
    readCharBBoxRaw(unicode, glyphName, charBBoxes[k]);
}

namespace {

// The first character of a non-empty UTF-8 token; a byte that starts no complete
// sequence stands for itself.
int firstCharacter(const std::string& token)
{
    const unsigned char b0 = static_cast<unsigned char>(token[0]);
    const size_t extra = b0 >= 0xF0 && b0 < 0xF8 ? 3
        : b0 >= 0xE0 && b0 < 0xF0                ? 2
        : b0 >= 0xC0 && b0 < 0xE0                ? 1
                                                 : 0;
    if (extra == 0 || token.size() <= extra) return b0;
    int c = b0 & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i) {
        const unsigned char b = static_cast<unsigned char>(token[i]);
        if ((b & 0xC0) != 0x80) return b0;
        c = (c << 6) | (b & 0x3F);
    }
    return c;
}

// The value of a hexadecimal token as "%x" reads it; false when it starts with no
// hexadecimal digit.
bool hexValue(const std::string& token, uint32_t& value)
{
    uint64_t v = 0;
    size_t i = 0;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) i = 2;
    const size_t start = i;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        const int d = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'         ? c - 'a' + 10
            : c >= 'A' && c <= 'F'         ? c - 'A' + 10
                                           : -1;
        if (d < 0) break;
        v = (v * 16 + static_cast<uint64_t>(d)) & 0xFFFFFFFFu;
    }
    if (i == start) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

} // namespace

void PdfBaseFont::genCustomEnc()
{
    codeMap.clear();
    std::vector<std::string> tokens;
    split(encoding.substr(1), " ,\t\n\r\f", tokens);
    if (!tokens.empty() && tokens[0] == "full") {
        for (size_t i = 1; i + 2 < tokens.size(); i += 3) {
            const std::string& codeToken = tokens[i];
            int k;
            if (codeToken[0] == '\'')
                k = codeToken.size() > 1 ? static_cast<unsigned char>(codeToken[1]) : '\'';
            else
                k = ((atoiSaturated(codeToken) % 256) + 256) % 256;
            const std::string& glyphName = tokens[i + 1];
            const int u = firstCharacter(tokens[i + 2]);
            codeMap[u] = static_cast<unsigned char>(k);
            setCode(k, glyphName, u);
        }
    } else if (tokens.size() >= 1) {
        int k = tokens.size() >= 2 ? atoiSaturated(tokens[1]) : 0;
        for (size_t i = 2; i < tokens.size() && k >= 0 && k < 256; ++i) {
            uint32_t value;
            if (!hexValue(tokens[i], value)) continue;
            const int u = static_cast<int>(value % 65536);
            const std::string glyphName = glyphList.UnicodeToName(u);
            if (glyphName.empty()) continue;
            codeMap[u] = static_cast<unsigned char>(k);
            setCode(k, glyphName, u);
            ++k;
        }
    }
    for (std::string& name : diffs)
        if (name.empty()) name = notdef;
}

void PdfBaseFont::genEnc()
{
    if (!encoding.empty() && encoding[0] == '#') {
        genCustomEnc();
        return;
    }
    if (fontSpecific) {
        for (int k = 0; k < 256; ++k) {
            charWidths[k] = readWidthRaw(k, std::string());
            readCharBBoxRaw(k, std::string(), charBBoxes[k]);
        }
        return;
    }
    for (int k = 0; k < 256; ++k) {
        const char byte = static_cast<char>(k);
        std::wstring t;
        try {
            t = PdfEnc::byteToStr(&byte, 1, encoding);
        } catch (const char*) {
            // A byte the code page cannot decode has no character.
        }
        const int u = t.empty() ? '?' : static_cast<int>(t[0]);
        std::string glyphName = glyphList.UnicodeToName(u);
        if (glyphName.empty()) glyphName = notdef;
        setCode(k, glyphName, u);
    }
}

float PdfBaseFont::readPointWidthActual(int code, float size)
{
    return 0.001f * static_cast<float>(readWidthActual(code)) * size;
}

double PdfBaseFont::readPointWidthActual(const std::wstring& text, double size)
{
    return static_cast<double>(0.001f) * readWidthActual(text) * size;
}

double PdfBaseFont::readPointWidthActualByGlyphID(const std::wstring& glyphIds, double size)
{
    return static_cast<double>(0.001f) * readWidthActualByGlyphID(glyphIds) * size;
}

float PdfBaseFont::getWidthPointKerned(const std::wstring& text, float size)
{
    float w = 0.001f * static_cast<float>(readWidthActual(text)) * size;
    if (hasKernPairs()) {
        int kerning = 0;
        for (size_t i = 0; i + 1 < text.size(); ++i)
            kerning += getKerning(static_cast<int>(text[i]), static_cast<int>(text[i + 1]));
        w += 0.001f * static_cast<float>(kerning) * size;
    }
    return w;
}

int PdfBaseFont::readAscentVal(std::string text)
{
    int ascent = 0;
    std::vector<int> box;
    for (char c : text) {
        readCharBoundingBoxValues(static_cast<signed char>(c), box);
        if (box.size() >= 4 && box[3] > ascent) ascent = box[3];
    }
    return ascent;
}

int PdfBaseFont::readDescentVal(std::string text)
{
    int descent = 0;
    std::vector<int> box;
    for (char c : text) {
        readCharBoundingBoxValues(static_cast<signed char>(c), box);
        if (box.size() >= 4 && box[1] < descent) descent = box[1];
    }
    return descent;
}

float PdfBaseFont::readAscentValueByPoint(std::string text, float size)
{
    return static_cast<float>(readAscentVal(std::move(text))) * 0.001f * size;
}

float PdfBaseFont::readDescentValueByPoint(std::string text, float size)
{
    return static_cast<float>(readDescentVal(std::move(text))) * 0.001f * size;
}

void PdfBaseFont::correctArabicAdvance()
{
    static const int ranges[][2] = {{0x064B, 0x0658}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
        {0x06E7, 0x06E8}, {0x06EA, 0x06ED}};
    for (const auto& r : ranges)
        for (int c = r[0]; c <= r[1]; ++c)
            setCharAdvance(c, 0);
}

// ---- accessors ----

int PdfBaseFont::readUniDiffs(int code) const
{
    return code >= 0 && code < 256 ? uniDiffs[code] : 0;
}

void PdfBaseFont::readUniDiffs(std::vector<wchar_t>& out) const
{
    out.assign(uniDiffs, uniDiffs + 256);
}

void PdfBaseFont::readDiffs(std::vector<std::string>& out) const
{
    out.assign(diffs, diffs + 256);
}

void PdfBaseFont::readCharWidths(std::vector<int>& out) const
{
    out.assign(charWidths, charWidths + 256);
}

void PdfBaseFont::addSubsetRange(std::vector<int>& range)
{
    subsetRanges.push_back(range);
}
