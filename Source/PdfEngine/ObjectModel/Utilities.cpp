#include "ObjectModel/Utilities.h"

bool Utilities::IsSurrogatePair(std::wstring s, int i)
{
    if (i < 0 || static_cast<size_t>(i) + 1 >= s.size()) return false;
    return IsSurrogateHigh(s[static_cast<size_t>(i)]) && IsSurrogateLow(s[static_cast<size_t>(i) + 1]);
}

int Utilities::ConvertToUtf32(std::wstring s, int i)
{
    // (high - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000
    return static_cast<int>(s[static_cast<size_t>(i)]) * 1024
        + static_cast<int>(s[static_cast<size_t>(i) + 1]) - 56613888;
}
