// Hex conversion and small helpers of the cryptography tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crypto_test {

typedef std::vector<unsigned char> Bytes;

inline Bytes fromHex(const std::string& hex)
{
    Bytes out;
    int high = -1;
    for (char ch : hex) {
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else
            continue; // blanks between groups
        if (high < 0) {
            high = v;
        } else {
            out.push_back((unsigned char)(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string toHex(const unsigned char* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t k = 0; k < n; ++k) {
        s += digits[p[k] >> 4];
        s += digits[p[k] & 15];
    }
    return s;
}

inline std::string toHex(const Bytes& b)
{
    return toHex(b.data(), b.size());
}

inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Deterministic filler bytes (xorshift), so failures reproduce.
inline Bytes pseudoRandom(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed ? seed : 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = (unsigned char)x;
    }
    return out;
}

} // namespace crypto_test
