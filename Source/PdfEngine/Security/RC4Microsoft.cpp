#include "Security/RC4Microsoft.h"

#include <cstring>

#include "Security/Arc4Ranges.h"
#include "Security/Crypto/SecureWipe.h"

RC4Microsoft::RC4Microsoft()
{
    std::memset(&context, 0, sizeof context);
}

RC4Microsoft::~RC4Microsoft()
{
    wyr::secureWipe(&context, sizeof context);
}

void RC4Microsoft::prepArc4Key(const std::vector<unsigned char>& key)
{
    prepArc4Key(key, 0, (int)key.size());
}

void RC4Microsoft::prepArc4Key(const std::vector<unsigned char>& key, int offset, int length)
{
    if (length < 1 || !wyr::rangeInside(key, offset, length))
        throw "RC4Microsoft::prepArc4Key ::: key range empty or outside the key";
    RC4SetupKey(&context, key.data() + offset, (size_t)length);
}

void RC4Microsoft::E_Arc4(
    std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out, int outOffset)
{
    if (!wyr::rangeInside(in, offset, length) || !wyr::rangeInside(out, outOffset, length))
        throw "RC4Microsoft::E_Arc4 ::: range outside the input or the output";
    if (length == 0) return;
    if (&in != &out || offset == outOffset) {
        RC4GenStream(&context, in.data() + offset, out.data() + outOffset, (size_t)length);
        return;
    }
    // Overlapping ranges of one vector: the input is copied first.
    std::vector<unsigned char> copy(in.begin() + offset, in.begin() + offset + length);
    RC4GenStream(&context, copy.data(), out.data() + outOffset, (size_t)length);
    wyr::secureWipe(copy);
}

void RC4Microsoft::E_Arc4(const unsigned char* in, unsigned char* out, size_t length)
{
    if (length == 0) return;
    if (in == nullptr || out == nullptr) throw "RC4Microsoft::E_Arc4 ::: no input or output";
    RC4GenStream(&context, in, out, length);
}

void RC4Microsoft::E_Arc4(std::vector<unsigned char>& buf, int offset, int length)
{
    E_Arc4(buf, offset, length, buf, offset);
}

void RC4Microsoft::E_Arc4(std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    E_Arc4(in, 0, (int)in.size(), out, 0);
}

void RC4Microsoft::E_Arc4(std::vector<unsigned char>& buf)
{
    E_Arc4(buf, 0, (int)buf.size(), buf, 0);
}
