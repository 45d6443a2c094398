// PdfEnc: conversions between wide text (32-bit characters) and the bytes of the
// text encodings the library knows: "" (bytes as characters), "1252" (WinAnsi),
// "PDF" (PDFDocEncoding), "UnicodeBig" (UTF-16BE with byte-order mark),
// "symboltt" (symbol fonts' U+F0xx codes), "MacRoman", "Cp1257" and code pages
// named by their number ("1250", ...). Names without a number are UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PdfEnc {
public:
    // Builds the reverse maps when they are empty.
    PdfEnc();

    // Text to bytes; out is replaced (appended to for "symboltt"). Characters the
    // encoding cannot hold are dropped ("1252", "PDF", "symboltt") or end the
    // conversion (code pages).
    static void charsToBytes(std::wstring text, std::string encoding, std::vector<char>& out);
    // One character to bytes; out is replaced.
    static void charsToBytes(wchar_t c, std::string encoding, std::vector<char>& out);
    // Bytes to text; null bytes give "". Throws a C string when a code-page
    // conversion fails.
    static std::wstring byteToStr(const char* bytes, int n, std::string encoding);

    // Windows-1252; the undefined bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D hold U+FFFD.
    static const int32_t winansiByteToChar[256];
    // PDFDocEncoding for the bytes 0x80-0xA0 (ISO 32000-1 Annex D; 0x9F undefined,
    // U+FFFD); every other byte maps to the character of the same value.
    static const int32_t pdfEncodingByteToChar[256];
    // Reverse maps of the bytes 0x80-0xA0 of the two tables (U+FFFD left out).
    static std::map<int32_t, unsigned char> winansi;
    static std::map<int32_t, unsigned char> pdfEncoding;
};
