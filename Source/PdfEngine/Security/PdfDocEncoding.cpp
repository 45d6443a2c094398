#include "Security/PdfDocEncoding.h"

#include "Security/Crypto/SecureWipe.h"

#include <cstdint>

namespace {

// Codes 0x18 to 0x1F and 0x80 to 0xA0 of PDFDocEncoding, which differ from
// ISO 8859-1; 0 marks a code with no character (0x9F).
const uint16_t LOW_ACCENTS[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
const uint16_t HIGH_CODES[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
    0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

// The code of one character; -1 when PDFDocEncoding has none.
int codeOf(uint32_t c)
{
    // Tab, line feed and carriage return are the only control codes defined.
    if (c == 0x09 || c == 0x0A || c == 0x0D) return static_cast<int>(c);
    if (c >= 0x20 && c <= 0x7E) return static_cast<int>(c);
    // ISO 8859-1 from 0xA1 on, except the soft hyphen, which has no code.
    if (c >= 0xA1 && c <= 0xFF && c != 0xAD) return static_cast<int>(c);
    for (int i = 0; i < 8; ++i)
        if (LOW_ACCENTS[i] == c) return 0x18 + i;
    for (int i = 0; i < 33; ++i)
        if (HIGH_CODES[i] != 0 && HIGH_CODES[i] == c) return 0x80 + i;
    return -1;
}

// Decodes the UTF-8 sequence at text[at]; advances at. False for an invalid or
// overlong sequence, a surrogate or a value above U+10FFFF.
bool nextCharacter(const std::string& text, size_t& at, uint32_t& c)
{
    const unsigned char first = static_cast<unsigned char>(text[at]);
    int extra;
    uint32_t minimum;
    if (first < 0x80) {
        c = first;
        ++at;
        return true;
    } else if ((first & 0xE0) == 0xC0) {
        extra = 1;
        c = first & 0x1F;
        minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        extra = 2;
        c = first & 0x0F;
        minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        extra = 3;
        c = first & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (text.size() - at <= static_cast<size_t>(extra)) return false;
    for (int i = 1; i <= extra; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3F);
    }
    at += static_cast<size_t>(extra) + 1;
    return c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

} // namespace

bool toPdfDocEncoding(const std::string& utf8, std::vector<unsigned char>& out)
{
    wyr::secureClear(out);
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        uint32_t c = 0;
        const int code = nextCharacter(utf8, at, c) ? codeOf(c) : -1;
        if (code < 0) {
            wyr::secureClear(out);
            return false;
        }
        out.push_back(static_cast<unsigned char>(code));
    }
    return true;
}
