#include "ObjectModel/StringFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace {
const char ITOA_DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
}

void strreverse(char* first, char* last)
{
    while (first < last) {
        char c = *first;
        *first++ = *last;
        *last-- = c;
    }
}

void itoa(int value, char* out, int radix)
{
    if (radix < 2 || radix > 35) {
        *out = '\0';
        return;
    }
    // The magnitude is taken in unsigned arithmetic so that INT_MIN has one too.
    unsigned int magnitude
        = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    char* p = out;
    do {
        *p++ = ITOA_DIGITS[magnitude % static_cast<unsigned int>(radix)];
        magnitude /= static_cast<unsigned int>(radix);
    } while (magnitude != 0);
    if (value < 0) *p++ = '-';
    *p = '\0';
    strreverse(out, p - 1);
}

void ultoa(unsigned long value, char* out, int radix)
{
    if (radix < 2 || radix > 36) {
        *out = '\0';
        return;
    }
    // 32-bit semantics whatever the width of long: at most 32 digits.
    uint32_t v = static_cast<uint32_t>(value);
    char scratch[32];
    int pos = 32;
    do {
        unsigned r = v % static_cast<uint32_t>(radix);
        scratch[--pos] = static_cast<char>(r < 10 ? '0' + r : 'A' + r - 10);
        v /= static_cast<uint32_t>(radix);
    } while (v != 0 && pos > 0);
    std::memcpy(out, scratch + pos, static_cast<size_t>(32 - pos));
    out[32 - pos] = '\0';
}

void ltoa(long value, char* out, int radix)
{
    int32_t v32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
    if (radix == 10 && v32 < 0) {
        out[0] = '-';
        ultoa(0u - static_cast<uint32_t>(v32), out + 1, 10);
        return;
    }
    ultoa(static_cast<uint32_t>(v32), out, radix);
}

char* gcvt1(double value, int precision, char* out)
{
    if (!std::isfinite(value)) {
        std::strcpy(out, "0");
        return out;
    }
    if (precision < 0) precision = 0;
    std::snprintf(out, static_cast<size_t>(gcvt1BufferSize(precision)), "%#-.*f", precision, value);
    // PDF wants a full stop whatever LC_NUMERIC the host (or a script's os.setlocale)
    // has chosen; the locale's decimal point may even be more than one byte.
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && std::strcmp(point, ".") != 0 && *point != '\0') {
        if (char* at = std::strstr(out, point)) {
            size_t len = std::strlen(point);
            *at = '.';
            std::memmove(at + 1, at + len, std::strlen(at + len) + 1);
        }
    }
    if (std::strchr(out, 'e') == nullptr) {
        size_t n = std::strlen(out);
        while (n > 2 && out[n - 1] == '0')
            out[--n] = '\0';
    }
    if (std::strchr(out, 'e') != nullptr || std::strchr(out, '#') != nullptr) std::strcpy(out, "0");
    return out;
}

std::string i2s(int value)
{
    char buf[ITOA_BUFFER_SIZE];
    itoa(value, buf, 10);
    return buf;
}

std::string f2s(double value)
{
    char buf[gcvt1BufferSize(20)];
    return gcvt1(value, 20, buf);
}

std::string toStr(const std::wstring& s)
{
    std::string r;
    r.reserve(s.size());
    for (wchar_t c : s)
        r.push_back(static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(c) & 0xFF)));
    return r;
}

std::wstring toWStr(const std::string& s)
{
    std::wstring r;
    r.reserve(s.size());
    for (char c : s)
        r.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return r;
}

int hexDigitValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool startsWith(const std::string& s, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return n <= s.size() && s.compare(0, n, prefix) == 0;
}

bool endsWith(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return n <= s.size() && s.compare(s.size() - n, n, suffix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    return suffix.size() <= s.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void split(const std::string& s, const std::string& delimiters, std::vector<std::string>& out)
{
    std::string::size_type p = 0;
    for (;;) {
        std::string::size_type start = s.find_first_not_of(delimiters, p);
        if (start == std::string::npos) return;
        std::string::size_type end = s.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            out.push_back(s.substr(start));
            return;
        }
        out.push_back(s.substr(start, end - start));
        p = end + 1;
    }
}

std::string trim(const std::string& s, const std::string& chars)
{
    std::string::size_type last = s.find_last_not_of(chars);
    if (last == std::string::npos) return std::string();
    std::string::size_type first = s.find_first_not_of(chars);
    return s.substr(first, last - first + 1);
}

int atoiSaturated(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 2147483648LL) break;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return 2147483647;
    if (v < -2147483647LL - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

double atofFinite(const std::string& s)
{
    // The "C" locale's decimal point whatever locale the host has set.
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v; // an overflow gives the largest value of its sign, no number 0
    if (std::isnan(v) || std::isinf(v)) return 0.0;
    return v;
}

int truncateToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

namespace wyr {

unsigned long strlcpy(char* dst, const char* src, unsigned long size)
{
    unsigned long len = std::strlen(src);
    if (size != 0) {
        unsigned long n = len < size - 1 ? len : size - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

unsigned long strlcat(char* dst, const char* src, unsigned long size)
{
    unsigned long dlen = 0;
    while (dlen < size && dst[dlen] != '\0')
        ++dlen;
    unsigned long slen = std::strlen(src);
    if (dlen == size) return size + slen;
    unsigned long room = size - dlen - 1;
    unsigned long n = slen < room ? slen : room;
    std::memcpy(dst + dlen, src, n);
    dst[dlen + n] = '\0';
    return dlen + slen;
}

} // namespace wyr
