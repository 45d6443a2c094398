// Whole-string conversions between wide strings (one 32-bit code point per
// character) and UTF-8.
//
// Both results carry the whole worst-case conversion buffer: the text, then zero
// units to the end (ToUtf8: 4n + 1 bytes for n characters; FromUtf8: n + 1
// characters for n bytes). Callers use the text up to the first zero. Any
// conversion error gives the empty result.
#pragma once

#include <string>

class UtfConverter {
public:
    static std::string ToUtf8(const std::wstring& text);
    static std::wstring FromUtf8(const std::string& text);
    // The converted text up to its first zero: what a caller uses as a path or a
    // text ("" after a conversion error, and the text cut at a zero it held).
    static std::string Utf8Text(const std::wstring& text);
    static std::wstring WideText(const std::string& text);
};
