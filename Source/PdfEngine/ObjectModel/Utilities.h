// UTF-16 surrogate tests for wide text that carries surrogate pairs.
#pragma once

#include <string>

class Utilities {
public:
    static bool IsSurrogateHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool IsSurrogateLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
    // False when i is outside 0 .. length - 2.
    static bool IsSurrogatePair(std::wstring s, int i);
    // Code point of the pair at i; callers test IsSurrogatePair first.
    static int ConvertToUtf32(std::wstring s, int i);
};
