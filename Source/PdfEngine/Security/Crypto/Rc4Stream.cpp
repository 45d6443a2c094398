// RC4 key schedule and keystream.
#include "Security/Crypto/Rc4Stream.h"

#include <cstring>

namespace {

// The gathered keystream word holds byte n at bits 8n; in memory byte n must come
// n-th, which on a big-endian host means swapping the word.
inline uint64_t littleEndian(uint64_t w)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(w);
#else
    return w;
#endif
}

} // namespace

void RC4SetupKey(RC4_CONTEXT* context, const unsigned char* key, size_t keyLength)
{
    unsigned char* perm = context->perm;
    for (int k = 0; k < 256; ++k)
        perm[k] = (unsigned char)k;
    unsigned j = 0;
    for (size_t k = 0; k < 256; ++k) {
        j = (j + perm[k] + key[k % keyLength]) & 0xff;
        const unsigned char t = perm[k];
        perm[k] = perm[j];
        perm[j] = t;
    }
    context->i = 0;
    context->j = 0;
}

namespace {

// One keystream byte: the permutation step of the RC4 generator.
inline unsigned char nextByte(unsigned char* perm, unsigned& i, unsigned& j)
{
    i = (i + 1) & 0xff;
    const unsigned char a = perm[i];
    j = (j + a) & 0xff;
    const unsigned char b = perm[j];
    perm[i] = b;
    perm[j] = a;
    return perm[(a + b) & 0xff];
}

} // namespace

void RC4GenStream(RC4_CONTEXT* context, const unsigned char* input, unsigned char* output, size_t length)
{
    unsigned char* perm = context->perm;
    unsigned i = (unsigned)context->i;
    unsigned j = (unsigned)context->j;
    size_t k = 0;
    // Eight keystream bytes gathered into one word and applied with one XOR: the
    // permutation steps stay serial, the loads and stores of the data do not.
    for (; k + 8 <= length; k += 8) {
        uint64_t stream = 0;
        for (unsigned n = 0; n < 8; ++n)
            stream |= uint64_t(nextByte(perm, i, j)) << (8 * n);
        uint64_t word;
        std::memcpy(&word, input + k, 8);
        word ^= littleEndian(stream);
        std::memcpy(output + k, &word, 8);
    }
    for (; k < length; ++k)
        output[k] = input[k] ^ nextByte(perm, i, j);
    context->i = (int32_t)i;
    context->j = (int32_t)j;
}
