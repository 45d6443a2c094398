// MD5 (RFC 1321): buffering, padding and the compression function written out step
// by step.
#include "Security/Crypto/Md5Hash.h"

#include <cstring>

#include "Security/Crypto/HashBlockBuffer.h"
#include "Security/Crypto/SecureWipe.h"

namespace kwor_tables {

// clang-format off
const uint32_t T[64] = {
    0xd76aa478,
    0xe8c7b756,
    0x242070db,
    0xc1bdceee,
    0xf57c0faf,
    0x4787c62a,
    0xa8304613,
    0xfd469501,
    0x698098d8,
    0x8b44f7af,
    0xffff5bb1,
    0x895cd7be,
    0x6b901122,
    0xfd987193,
    0xa679438e,
    0x49b40821,
    0xf61e2562,
    0xc040b340,
    0x265e5a51,
    0xe9b6c7aa,
    0xd62f105d,
    0x02441453,
    0xd8a1e681,
    0xe7d3fbc8,
    0x21e1cde6,
    0xc33707d6,
    0xf4d50d87,
    0x455a14ed,
    0xa9e3e905,
    0xfcefa3f8,
    0x676f02d9,
    0x8d2a4c8a,
    0xfffa3942,
    0x8771f681,
    0x6d9d6122,
    0xfde5380c,
    0xa4beea44,
    0x4bdecfa9,
    0xf6bb4b60,
    0xbebfbc70,
    0x289b7ec6,
    0xeaa127fa,
    0xd4ef3085,
    0x04881d05,
    0xd9d4d039,
    0xe6db99e5,
    0x1fa27cf8,
    0xc4ac5665,
    0xf4292244,
    0x432aff97,
    0xab9423a7,
    0xfc93a039,
    0x655b59c3,
    0x8f0ccc92,
    0xffeff47d,
    0x85845dd1,
    0x6fa87e4f,
    0xfe2ce6e0,
    0xa3014314,
    0x4e0811a1,
    0xf7537e82,
    0xbd3af235,
    0x2ad7d2bb,
    0xeb86d391,
};

// clang-format on

const unsigned char PADDING[64] = {0x80};

// RFC 1321 3.3 initial chaining words; SHA-1 starts with the same four.
const uint32_t H_MD5[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

} // namespace kwor_tables

using kwor_tables::T;

namespace {

inline uint32_t rol(uint32_t w, unsigned n)
{
    return (w << n) | (w >> (32 - n));
}

inline uint32_t loadLE(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// The round functions in forms that keep the newest word (x) off as much of each
// step's dependency chain as possible: F and I take two operations after x is known;
// G is a sum of two disjoint masks, so its half without x joins the other addends
// early (x & z and y & ~z never share a bit, so + equals |).
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, k, s, t) (a) = (b) + rol((a) + f((b), (c), (d)) + X[k] + T[t], s)
#define MD5_STEP_G(a, b, c, d, k, s, t) (a) = (b) + rol((a) + X[k] + T[t] + ((c) & ~(d)) + ((b) & (d)), s)

void MD5Transform(uint32_t state[4], const unsigned char block[64])
{
    MD5TransformBlocks(state, block, 1);
}

void MD5TransformBlocks(uint32_t state[4], const unsigned char* blocks, size_t count)
{
    uint32_t X[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, blocks += 64) {
        for (int k = 0; k < 16; ++k)
            X[k] = loadLE(blocks + 4 * k);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        MD5_STEP(MD5_F, a, b, c, d, 0, 7, 0);
        MD5_STEP(MD5_F, d, a, b, c, 1, 12, 1);
        MD5_STEP(MD5_F, c, d, a, b, 2, 17, 2);
        MD5_STEP(MD5_F, b, c, d, a, 3, 22, 3);
        MD5_STEP(MD5_F, a, b, c, d, 4, 7, 4);
        MD5_STEP(MD5_F, d, a, b, c, 5, 12, 5);
        MD5_STEP(MD5_F, c, d, a, b, 6, 17, 6);
        MD5_STEP(MD5_F, b, c, d, a, 7, 22, 7);
        MD5_STEP(MD5_F, a, b, c, d, 8, 7, 8);
        MD5_STEP(MD5_F, d, a, b, c, 9, 12, 9);
        MD5_STEP(MD5_F, c, d, a, b, 10, 17, 10);
        MD5_STEP(MD5_F, b, c, d, a, 11, 22, 11);
        MD5_STEP(MD5_F, a, b, c, d, 12, 7, 12);
        MD5_STEP(MD5_F, d, a, b, c, 13, 12, 13);
        MD5_STEP(MD5_F, c, d, a, b, 14, 17, 14);
        MD5_STEP(MD5_F, b, c, d, a, 15, 22, 15);

        MD5_STEP_G(a, b, c, d, 1, 5, 16);
        MD5_STEP_G(d, a, b, c, 6, 9, 17);
        MD5_STEP_G(c, d, a, b, 11, 14, 18);
        MD5_STEP_G(b, c, d, a, 0, 20, 19);
        MD5_STEP_G(a, b, c, d, 5, 5, 20);
        MD5_STEP_G(d, a, b, c, 10, 9, 21);
        MD5_STEP_G(c, d, a, b, 15, 14, 22);
        MD5_STEP_G(b, c, d, a, 4, 20, 23);
        MD5_STEP_G(a, b, c, d, 9, 5, 24);
        MD5_STEP_G(d, a, b, c, 14, 9, 25);
        MD5_STEP_G(c, d, a, b, 3, 14, 26);
        MD5_STEP_G(b, c, d, a, 8, 20, 27);
        MD5_STEP_G(a, b, c, d, 13, 5, 28);
        MD5_STEP_G(d, a, b, c, 2, 9, 29);
        MD5_STEP_G(c, d, a, b, 7, 14, 30);
        MD5_STEP_G(b, c, d, a, 12, 20, 31);

        MD5_STEP(MD5_H, a, b, c, d, 5, 4, 32);
        MD5_STEP(MD5_H, d, a, b, c, 8, 11, 33);
        MD5_STEP(MD5_H, c, d, a, b, 11, 16, 34);
        MD5_STEP(MD5_H, b, c, d, a, 14, 23, 35);
        MD5_STEP(MD5_H, a, b, c, d, 1, 4, 36);
        MD5_STEP(MD5_H, d, a, b, c, 4, 11, 37);
        MD5_STEP(MD5_H, c, d, a, b, 7, 16, 38);
        MD5_STEP(MD5_H, b, c, d, a, 10, 23, 39);
        MD5_STEP(MD5_H, a, b, c, d, 13, 4, 40);
        MD5_STEP(MD5_H, d, a, b, c, 0, 11, 41);
        MD5_STEP(MD5_H, c, d, a, b, 3, 16, 42);
        MD5_STEP(MD5_H, b, c, d, a, 6, 23, 43);
        MD5_STEP(MD5_H, a, b, c, d, 9, 4, 44);
        MD5_STEP(MD5_H, d, a, b, c, 12, 11, 45);
        MD5_STEP(MD5_H, c, d, a, b, 15, 16, 46);
        MD5_STEP(MD5_H, b, c, d, a, 2, 23, 47);

        MD5_STEP(MD5_I, a, b, c, d, 0, 6, 48);
        MD5_STEP(MD5_I, d, a, b, c, 7, 10, 49);
        MD5_STEP(MD5_I, c, d, a, b, 14, 15, 50);
        MD5_STEP(MD5_I, b, c, d, a, 5, 21, 51);
        MD5_STEP(MD5_I, a, b, c, d, 12, 6, 52);
        MD5_STEP(MD5_I, d, a, b, c, 3, 10, 53);
        MD5_STEP(MD5_I, c, d, a, b, 10, 15, 54);
        MD5_STEP(MD5_I, b, c, d, a, 1, 21, 55);
        MD5_STEP(MD5_I, a, b, c, d, 8, 6, 56);
        MD5_STEP(MD5_I, d, a, b, c, 15, 10, 57);
        MD5_STEP(MD5_I, c, d, a, b, 6, 15, 58);
        MD5_STEP(MD5_I, b, c, d, a, 13, 21, 59);
        MD5_STEP(MD5_I, a, b, c, d, 4, 6, 60);
        MD5_STEP(MD5_I, d, a, b, c, 11, 10, 61);
        MD5_STEP(MD5_I, c, d, a, b, 2, 15, 62);
        MD5_STEP(MD5_I, b, c, d, a, 9, 21, 63);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    // The message words are wiped once per call, not once per block.
    wyr::secureWipe(X, sizeof X);
}

#undef MD5_F
#undef MD5_STEP_G
#undef MD5_H
#undef MD5_I
#undef MD5_STEP

void MD5_Init(MD5_CONTEXT* context)
{
    context->bitCount[0] = context->bitCount[1] = 0;
    std::memcpy(context->state, kwor_tables::H_MD5, sizeof context->state);
}

void MD5_Update(MD5_CONTEXT* context, const unsigned char* data, size_t length)
{
    kwor_hash::bufferedUpdate(
        context->bitCount, context->buffer, data, length, [context](const unsigned char* b, size_t blocks) {
            MD5TransformBlocks(context->state, b, blocks);
            return true;
        });
}

void MD5_Final(MD5_CONTEXT* context, unsigned char digest[16])
{
    unsigned char count[8];
    kwor_hash::countBytesLE(context->bitCount, count);
    MD5_Update(context, kwor_tables::PADDING, kwor_hash::padLength(context->bitCount));
    MD5_Update(context, count, 8);
    kwor_hash::storeWordsLE(context->state, 4, digest);
    wyr::secureWipe(context, sizeof *context);
}
