#include "Fonts/PdfEnc.h"

#include <cstdlib>
#include <cstring>

#include "ObjectModel/CodePageConversion.h"
#include "ObjectModel/ObjInitOrder.h"

namespace {

const char* const ERR_BYTE_TO_STR = "PdfEnc::byteToStr ::: Error while converting bytes to txt string in "
                                    "specified encoding in PdfEnc::byteToStr";

// Code pages whose name carries no number but which are not UTF-8: the iconv name
// of the code page, or null for every other encoding name.
const char* namedCodePage(const std::string& encoding)
{
    if (encoding == "MacRoman") return "MACINTOSH";
    if (encoding == "Cp1257") return "CP1257";
    return nullptr;
}

bool isTableEncoding(const std::string& encoding)
{
    return encoding == "1252" || encoding == "PDF";
}

const std::map<int32_t, unsigned char>& reverseMap(const std::string& encoding)
{
    static PdfEnc builder; // fills the reverse maps once
    (void)builder;
    return encoding == "PDF" ? PdfEnc::pdfEncoding : PdfEnc::winansi;
}

// The code of c in "1252" or "PDF": c itself for 0-127 and 161-255, else the reverse
// map's byte, else 0.
unsigned char tableCode(wchar_t c, const std::map<int32_t, unsigned char>& map)
{
    if ((c >= 0 && c <= 127) || (c >= 161 && c <= 255)) return static_cast<unsigned char>(c);
    auto it = map.find(static_cast<int32_t>(c));
    return it == map.end() ? 0 : it->second;
}

// Wide text to bytes in a code page: one conversion pass that stops at the first
// character the code page cannot hold. room is the number of output bytes including
// the terminating NUL the converter writes.
void toCodePage(const std::string& encoding, const wchar_t* text, int chars, int room, std::vector<char>& out)
{
    std::vector<char> buffer(static_cast<size_t>(room) + 1, 0);
    int written;
    if (const char* name = namedCodePage(encoding))
        written = simple_convert(reinterpret_cast<const char*>(text),
            chars * static_cast<int>(sizeof(wchar_t)), buffer.data(), room, "WCHAR_T", name);
    else
        written = WideCharToMultiByte(
            atoi(encoding.c_str()), 0, text, chars, buffer.data(), room, nullptr, nullptr);
    if (written < 0) written = 0;
    out.assign(buffer.begin(), buffer.begin() + written);
}

} // namespace

// Windows-1252: 0x80-0x9F as the code page defines them, identity elsewhere.
const int32_t PdfEnc::winansiByteToChar[256] = {
#define ID8(b) b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7
#define ID32(b) ID8(b), ID8(b + 8), ID8(b + 16), ID8(b + 24)
    ID32(0x00), ID32(0x20), ID32(0x40), ID32(0x60), 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
    0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C,
    0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    ID32(0xA0), ID32(0xC0), ID32(0xE0)};

// PDFDocEncoding (ISO 32000-1, Annex D) for 0x80-0xA0; identity elsewhere.
const int32_t PdfEnc::pdfEncodingByteToChar[256] = {ID32(0x00), ID32(0x20), ID32(0x40), ID32(0x60), 0x2022,
    0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192,
    0x2044, // bullet dagger daggerdbl ellipsis emdash endash florin fraction
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D,
    0x2018, // guilsinglleft guilsinglright minus perthousand quotedblbase quotedblleft quotedblright quoteleft
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152,
    0x0160, // quoteright quotesinglbase trademark fi fl Lslash OE Scaron
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E,
    0xFFFD, // Ydieresis Zcaron dotlessi lslash oe scaron zcaron (undefined)
    0x20AC, ID8(0xA1), ID8(0xA9), ID8(0xB1), 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, ID32(0xC0),
    ID32(0xE0)};
#undef ID32
#undef ID8

// Built before every load-time object without a priority (ObjInitOrder.h): a font
// table made at load that converts text fills these maps first, and a later
// construction of the maps would empty them again.
std::map<int32_t, unsigned char> PdfEnc::winansi WYR_INIT_ELEM_TEXTS;
std::map<int32_t, unsigned char> PdfEnc::pdfEncoding WYR_INIT_ELEM_TEXTS;

PdfEnc::PdfEnc()
{
    if (winansi.empty())
        for (int b = 128; b <= 160; ++b)
            if (winansiByteToChar[b] != 0xFFFD) winansi[winansiByteToChar[b]] = static_cast<unsigned char>(b);
    if (pdfEncoding.empty())
        for (int b = 128; b <= 160; ++b)
            if (pdfEncodingByteToChar[b] != 0xFFFD)
                pdfEncoding[pdfEncodingByteToChar[b]] = static_cast<unsigned char>(b);
}

void PdfEnc::charsToBytes(std::wstring text, std::string encoding, std::vector<char>& out)
{
    if (text.empty()) return;
    if (encoding == "symboltt") {
        for (wchar_t c : text) {
            unsigned high = (static_cast<uint32_t>(c) >> 8) & 0xFF;
            if (high == 0x00 || high == 0xF0) out.push_back(static_cast<char>(c & 0xFF));
        }
        return;
    }
    if (encoding.empty()) {
        out.clear();
        for (wchar_t c : text)
            out.push_back(static_cast<char>(c & 0xFF));
        return;
    }
    if (isTableEncoding(encoding)) {
        const auto& map = reverseMap(encoding);
        out.clear();
        for (wchar_t c : text) {
            unsigned char code = tableCode(c, map);
            if (code != 0) out.push_back(static_cast<char>(code));
        }
        return;
    }
    if (encoding == "UnicodeBig") {
        out.clear();
        out.push_back(static_cast<char>(0xFE));
        out.push_back(static_cast<char>(0xFF));
        for (wchar_t c : text) {
            out.push_back(static_cast<char>((c >> 8) & 0xFF));
            out.push_back(static_cast<char>(c & 0xFF));
        }
        return;
    }
    // Four bytes per character, plus the converter's terminator.
    int chars = static_cast<int>(text.size());
    toCodePage(encoding, text.data(), chars, chars * 4 + 1, out);
}

void PdfEnc::charsToBytes(wchar_t c, std::string encoding, std::vector<char>& out)
{
    if (encoding.empty()) {
        out.assign(1, static_cast<char>(c & 0xFF));
        return;
    }
    if (isTableEncoding(encoding)) {
        out.assign(1, static_cast<char>(tableCode(c, reverseMap(encoding))));
        return;
    }
    toCodePage(encoding, &c, 1, 4 + 1, out);
}

std::wstring PdfEnc::byteToStr(const char* bytes, int n, std::string encoding)
{
    if (bytes == nullptr || n <= 0) return std::wstring();
    if (encoding.empty()) {
        std::wstring text;
        text.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
        return text;
    }
    if (isTableEncoding(encoding)) {
        const int32_t* table = encoding == "PDF" ? pdfEncodingByteToChar : winansiByteToChar;
        std::wstring text;
        text.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            text.push_back(static_cast<wchar_t>(table[static_cast<unsigned char>(bytes[i])]));
        return text;
    }
    try {
        // Room for every decoded character (at most one per byte) and the terminator.
        std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1, 0);
        int written;
        if (const char* name = namedCodePage(encoding))
            written = simple_convert(bytes, n, reinterpret_cast<char*>(buffer.data()),
                static_cast<int>(buffer.size() * sizeof(wchar_t)), name, "WCHAR_T");
        else
            written = MultiByteToWideChar(
                atoi(encoding.c_str()), 0, bytes, n, buffer.data(), static_cast<int>(buffer.size()));
        if (written < 0) throw ERR_BYTE_TO_STR;
        return std::wstring(buffer.data());
    } catch (const char*) {
        throw ERR_BYTE_TO_STR;
    } catch (...) {
        throw ERR_BYTE_TO_STR;
    }
}
