#include "Security/RC4.h"

#include "Security/Arc4Ranges.h"
#include "Security/SecureWipe.h"

RC4::RC4() : state(256, 0), x(0), y(0) {}

RC4::~RC4()
{
    wyr::secureWipe(state);
}

void RC4::prepArc4Key(std::vector<unsigned char> key)
{
    prepArc4Key(key, 0, (int)key.size());
    wyr::secureWipe(key);
}

void RC4::prepArc4Key(std::vector<unsigned char> key, int offset, int length)
{
    if (length < 1 || !wyr::rangeInside(key, offset, length)) {
        wyr::secureWipe(key);
        throw "RC4::prepArc4Key ::: key range empty or outside the key";
    }
    for (int i = 0; i < 256; ++i)
        state[i] = (unsigned char)i;
    x = y = 0;
    int j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + state[i] + key[offset + (i % length)]) & 0xff;
        const unsigned char t = state[i];
        state[i] = state[j];
        state[j] = t;
    }
    wyr::secureWipe(key);
}

void RC4::E_Arc4(
    std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out, int outOffset)
{
    if (!wyr::rangeInside(in, offset, length) || !wyr::rangeInside(out, outOffset, length))
        throw "RC4::E_Arc4 ::: range outside the input or the output";
    for (int k = 0; k < length; ++k) {
        x = (x + 1) & 0xff;
        y = (y + state[x]) & 0xff;
        const unsigned char t = state[x];
        state[x] = state[y];
        state[y] = t;
        out[outOffset + k] = in[offset + k] ^ state[(state[x] + state[y]) & 0xff];
    }
}

void RC4::E_Arc4(std::vector<unsigned char>& buf, int offset, int length)
{
    E_Arc4(buf, offset, length, buf, offset);
}

void RC4::E_Arc4(std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    E_Arc4(in, 0, (int)in.size(), out, 0);
}

void RC4::E_Arc4(std::vector<unsigned char>& buf)
{
    E_Arc4(buf, 0, (int)buf.size(), buf, 0);
}
