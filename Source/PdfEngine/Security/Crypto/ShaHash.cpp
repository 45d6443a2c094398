// SHA-1, SHA-224 and SHA-256 (FIPS 180-4): buffering, padding and the compression
// functions written out step by step.
#include "Security/Crypto/ShaHash.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstring>

#include "Security/Crypto/HashBlockBuffer.h"
#include "Security/Crypto/Md5Hash.h"
#include "Security/Crypto/SecureWipe.h"

namespace kwor_tables {

const uint32_t K_SHA1[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

const uint32_t K_SHA256[64] = {
    0x428a2f98,
    0x71374491,
    0xb5c0fbcf,
    0xe9b5dba5,
    0x3956c25b,
    0x59f111f1,
    0x923f82a4,
    0xab1c5ed5,
    0xd807aa98,
    0x12835b01,
    0x243185be,
    0x550c7dc3,
    0x72be5d74,
    0x80deb1fe,
    0x9bdc06a7,
    0xc19bf174,
    0xe49b69c1,
    0xefbe4786,
    0x0fc19dc6,
    0x240ca1cc,
    0x2de92c6f,
    0x4a7484aa,
    0x5cb0a9dc,
    0x76f988da,
    0x983e5152,
    0xa831c66d,
    0xb00327c8,
    0xbf597fc7,
    0xc6e00bf3,
    0xd5a79147,
    0x06ca6351,
    0x14292967,
    0x27b70a85,
    0x2e1b2138,
    0x4d2c6dfc,
    0x53380d13,
    0x650a7354,
    0x766a0abb,
    0x81c2c92e,
    0x92722c85,
    0xa2bfe8a1,
    0xa81a664b,
    0xc24b8b70,
    0xc76c51a3,
    0xd192e819,
    0xd6990624,
    0xf40e3585,
    0x106aa070,
    0x19a4c116,
    0x1e376c08,
    0x2748774c,
    0x34b0bcb5,
    0x391c0cb3,
    0x4ed8aa4a,
    0x5b9cca4f,
    0x682e6ff3,
    0x748f82ee,
    0x78a5636f,
    0x84c87814,
    0x8cc70208,
    0x90befffa,
    0xa4506ceb,
    0xbef9a3f7,
    0xc67178f2,
};

// FIPS 180-4 5.3.1 to 5.3.3. The first four SHA-1 words are those of MD5.
const uint32_t H_SHA1[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
const uint32_t H_SHA224[8]
    = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939, 0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
const uint32_t H_SHA256[8]
    = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

} // namespace kwor_tables

using kwor_tables::K_SHA1;
using kwor_tables::K_SHA256;

namespace {

inline uint32_t rol(uint32_t w, unsigned n)
{
    return (w << n) | (w >> (32 - n));
}
inline uint32_t ror(uint32_t w, unsigned n)
{
    return (w >> n) | (w << (32 - n));
}

inline void loadBlockBE(const unsigned char block[64], uint32_t W[16])
{
    for (int k = 0; k < 16; ++k)
        W[k] = (uint32_t(block[4 * k]) << 24) | (uint32_t(block[4 * k + 1]) << 16)
            | (uint32_t(block[4 * k + 2]) << 8) | uint32_t(block[4 * k + 3]);
}

} // namespace

#define SHA1_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SHA1_PARITY(x, y, z) ((x) ^ (y) ^ (z))
#define SHA1_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
// W[t] for t >= 16, kept in a ring of 16 words.
#define SHA1_EXPAND(i) (W[i] = rol(W[((i) + 13) & 15] ^ W[((i) + 8) & 15] ^ W[((i) + 2) & 15] ^ W[i], 1))
// One step with the variables renamed instead of moved: e gains the step value and
// b is rotated; the next step takes (e, a, b, c, d) as its (a, b, c, d, e).
#define SHA1_STEP(f, a, b, c, d, e, k, w)                                                                    \
    do {                                                                                                     \
        (e) += rol((a), 5) + f((b), (c), (d)) + K_SHA1[k] + (w);                                             \
        (b) = rol((b), 30);                                                                                  \
    } while (0)

void SHA1Transform(uint32_t state[5], const unsigned char block[64])
{
    SHA1TransformBlocks(state, block, 1);
}

void SHA1TransformBlocks(uint32_t state[5], const unsigned char* blocks, size_t count)
{
    uint32_t W[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (; count > 0; --count, blocks += 64) {
        loadBlockBE(blocks, W);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;

        SHA1_STEP(SHA1_CH, a, b, c, d, e, 0, W[0]);
        SHA1_STEP(SHA1_CH, e, a, b, c, d, 0, W[1]);
        SHA1_STEP(SHA1_CH, d, e, a, b, c, 0, W[2]);
        SHA1_STEP(SHA1_CH, c, d, e, a, b, 0, W[3]);
        SHA1_STEP(SHA1_CH, b, c, d, e, a, 0, W[4]);
        SHA1_STEP(SHA1_CH, a, b, c, d, e, 0, W[5]);
        SHA1_STEP(SHA1_CH, e, a, b, c, d, 0, W[6]);
        SHA1_STEP(SHA1_CH, d, e, a, b, c, 0, W[7]);
        SHA1_STEP(SHA1_CH, c, d, e, a, b, 0, W[8]);
        SHA1_STEP(SHA1_CH, b, c, d, e, a, 0, W[9]);
        SHA1_STEP(SHA1_CH, a, b, c, d, e, 0, W[10]);
        SHA1_STEP(SHA1_CH, e, a, b, c, d, 0, W[11]);
        SHA1_STEP(SHA1_CH, d, e, a, b, c, 0, W[12]);
        SHA1_STEP(SHA1_CH, c, d, e, a, b, 0, W[13]);
        SHA1_STEP(SHA1_CH, b, c, d, e, a, 0, W[14]);
        SHA1_STEP(SHA1_CH, a, b, c, d, e, 0, W[15]);
        SHA1_STEP(SHA1_CH, e, a, b, c, d, 0, SHA1_EXPAND(0));
        SHA1_STEP(SHA1_CH, d, e, a, b, c, 0, SHA1_EXPAND(1));
        SHA1_STEP(SHA1_CH, c, d, e, a, b, 0, SHA1_EXPAND(2));
        SHA1_STEP(SHA1_CH, b, c, d, e, a, 0, SHA1_EXPAND(3));
        SHA1_STEP(SHA1_PARITY, a, b, c, d, e, 1, SHA1_EXPAND(4));
        SHA1_STEP(SHA1_PARITY, e, a, b, c, d, 1, SHA1_EXPAND(5));
        SHA1_STEP(SHA1_PARITY, d, e, a, b, c, 1, SHA1_EXPAND(6));
        SHA1_STEP(SHA1_PARITY, c, d, e, a, b, 1, SHA1_EXPAND(7));
        SHA1_STEP(SHA1_PARITY, b, c, d, e, a, 1, SHA1_EXPAND(8));
        SHA1_STEP(SHA1_PARITY, a, b, c, d, e, 1, SHA1_EXPAND(9));
        SHA1_STEP(SHA1_PARITY, e, a, b, c, d, 1, SHA1_EXPAND(10));
        SHA1_STEP(SHA1_PARITY, d, e, a, b, c, 1, SHA1_EXPAND(11));
        SHA1_STEP(SHA1_PARITY, c, d, e, a, b, 1, SHA1_EXPAND(12));
        SHA1_STEP(SHA1_PARITY, b, c, d, e, a, 1, SHA1_EXPAND(13));
        SHA1_STEP(SHA1_PARITY, a, b, c, d, e, 1, SHA1_EXPAND(14));
        SHA1_STEP(SHA1_PARITY, e, a, b, c, d, 1, SHA1_EXPAND(15));
        SHA1_STEP(SHA1_PARITY, d, e, a, b, c, 1, SHA1_EXPAND(0));
        SHA1_STEP(SHA1_PARITY, c, d, e, a, b, 1, SHA1_EXPAND(1));
        SHA1_STEP(SHA1_PARITY, b, c, d, e, a, 1, SHA1_EXPAND(2));
        SHA1_STEP(SHA1_PARITY, a, b, c, d, e, 1, SHA1_EXPAND(3));
        SHA1_STEP(SHA1_PARITY, e, a, b, c, d, 1, SHA1_EXPAND(4));
        SHA1_STEP(SHA1_PARITY, d, e, a, b, c, 1, SHA1_EXPAND(5));
        SHA1_STEP(SHA1_PARITY, c, d, e, a, b, 1, SHA1_EXPAND(6));
        SHA1_STEP(SHA1_PARITY, b, c, d, e, a, 1, SHA1_EXPAND(7));
        SHA1_STEP(SHA1_MAJ, a, b, c, d, e, 2, SHA1_EXPAND(8));
        SHA1_STEP(SHA1_MAJ, e, a, b, c, d, 2, SHA1_EXPAND(9));
        SHA1_STEP(SHA1_MAJ, d, e, a, b, c, 2, SHA1_EXPAND(10));
        SHA1_STEP(SHA1_MAJ, c, d, e, a, b, 2, SHA1_EXPAND(11));
        SHA1_STEP(SHA1_MAJ, b, c, d, e, a, 2, SHA1_EXPAND(12));
        SHA1_STEP(SHA1_MAJ, a, b, c, d, e, 2, SHA1_EXPAND(13));
        SHA1_STEP(SHA1_MAJ, e, a, b, c, d, 2, SHA1_EXPAND(14));
        SHA1_STEP(SHA1_MAJ, d, e, a, b, c, 2, SHA1_EXPAND(15));
        SHA1_STEP(SHA1_MAJ, c, d, e, a, b, 2, SHA1_EXPAND(0));
        SHA1_STEP(SHA1_MAJ, b, c, d, e, a, 2, SHA1_EXPAND(1));
        SHA1_STEP(SHA1_MAJ, a, b, c, d, e, 2, SHA1_EXPAND(2));
        SHA1_STEP(SHA1_MAJ, e, a, b, c, d, 2, SHA1_EXPAND(3));
        SHA1_STEP(SHA1_MAJ, d, e, a, b, c, 2, SHA1_EXPAND(4));
        SHA1_STEP(SHA1_MAJ, c, d, e, a, b, 2, SHA1_EXPAND(5));
        SHA1_STEP(SHA1_MAJ, b, c, d, e, a, 2, SHA1_EXPAND(6));
        SHA1_STEP(SHA1_MAJ, a, b, c, d, e, 2, SHA1_EXPAND(7));
        SHA1_STEP(SHA1_MAJ, e, a, b, c, d, 2, SHA1_EXPAND(8));
        SHA1_STEP(SHA1_MAJ, d, e, a, b, c, 2, SHA1_EXPAND(9));
        SHA1_STEP(SHA1_MAJ, c, d, e, a, b, 2, SHA1_EXPAND(10));
        SHA1_STEP(SHA1_MAJ, b, c, d, e, a, 2, SHA1_EXPAND(11));
        SHA1_STEP(SHA1_PARITY, a, b, c, d, e, 3, SHA1_EXPAND(12));
        SHA1_STEP(SHA1_PARITY, e, a, b, c, d, 3, SHA1_EXPAND(13));
        SHA1_STEP(SHA1_PARITY, d, e, a, b, c, 3, SHA1_EXPAND(14));
        SHA1_STEP(SHA1_PARITY, c, d, e, a, b, 3, SHA1_EXPAND(15));
        SHA1_STEP(SHA1_PARITY, b, c, d, e, a, 3, SHA1_EXPAND(0));
        SHA1_STEP(SHA1_PARITY, a, b, c, d, e, 3, SHA1_EXPAND(1));
        SHA1_STEP(SHA1_PARITY, e, a, b, c, d, 3, SHA1_EXPAND(2));
        SHA1_STEP(SHA1_PARITY, d, e, a, b, c, 3, SHA1_EXPAND(3));
        SHA1_STEP(SHA1_PARITY, c, d, e, a, b, 3, SHA1_EXPAND(4));
        SHA1_STEP(SHA1_PARITY, b, c, d, e, a, 3, SHA1_EXPAND(5));
        SHA1_STEP(SHA1_PARITY, a, b, c, d, e, 3, SHA1_EXPAND(6));
        SHA1_STEP(SHA1_PARITY, e, a, b, c, d, 3, SHA1_EXPAND(7));
        SHA1_STEP(SHA1_PARITY, d, e, a, b, c, 3, SHA1_EXPAND(8));
        SHA1_STEP(SHA1_PARITY, c, d, e, a, b, 3, SHA1_EXPAND(9));
        SHA1_STEP(SHA1_PARITY, b, c, d, e, a, 3, SHA1_EXPAND(10));
        SHA1_STEP(SHA1_PARITY, a, b, c, d, e, 3, SHA1_EXPAND(11));
        SHA1_STEP(SHA1_PARITY, e, a, b, c, d, 3, SHA1_EXPAND(12));
        SHA1_STEP(SHA1_PARITY, d, e, a, b, c, 3, SHA1_EXPAND(13));
        SHA1_STEP(SHA1_PARITY, c, d, e, a, b, 3, SHA1_EXPAND(14));
        SHA1_STEP(SHA1_PARITY, b, c, d, e, a, 3, SHA1_EXPAND(15));

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
    // The schedule words are wiped once per call, not once per block.
    wyr::secureWipe(W, sizeof W);
}

#undef SHA1_CH
#undef SHA1_PARITY
#undef SHA1_MAJ
#undef SHA1_EXPAND
#undef SHA1_STEP

#define SHA256_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SHA256_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define SHA256_BSIG0(x) (ror((x), 2) ^ ror((x), 13) ^ ror((x), 22))
#define SHA256_BSIG1(x) (ror((x), 6) ^ ror((x), 11) ^ ror((x), 25))
#define SHA256_SSIG0(x) (ror((x), 7) ^ ror((x), 18) ^ ((x) >> 3))
#define SHA256_SSIG1(x) (ror((x), 17) ^ ror((x), 19) ^ ((x) >> 10))
#define SHA256_EXPAND(i)                                                                                     \
    (W[i] += SHA256_SSIG1(W[((i) + 14) & 15]) + W[((i) + 9) & 15] + SHA256_SSIG0(W[((i) + 1) & 15]))
// One step with renamed variables: d and h take the new values; the next step takes
// (h, a, b, c, d, e, f, g) as its (a, ..., h).
#define SHA256_STEP(a, b, c, d, e, f, g, h, t, w)                                                            \
    do {                                                                                                     \
        const uint32_t t1 = (h) + SHA256_BSIG1(e) + SHA256_CH((e), (f), (g)) + K_SHA256[t] + (w);            \
        (d) += t1;                                                                                           \
        (h) = t1 + SHA256_BSIG0(a) + SHA256_MAJ((a), (b), (c));                                              \
    } while (0)

void SHA256Transform(uint32_t state[8], const unsigned char block[64])
{
    SHA256TransformBlocks(state, block, 1);
}

void SHA256TransformBlocksPortable(uint32_t state[8], const unsigned char* blocks, size_t count)
{
    uint32_t W[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (; count > 0; --count, blocks += 64) {
        loadBlockBE(blocks, W);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e, f0 = f, g0 = g, h0 = h;

        SHA256_STEP(a, b, c, d, e, f, g, h, 0, W[0]);
        SHA256_STEP(h, a, b, c, d, e, f, g, 1, W[1]);
        SHA256_STEP(g, h, a, b, c, d, e, f, 2, W[2]);
        SHA256_STEP(f, g, h, a, b, c, d, e, 3, W[3]);
        SHA256_STEP(e, f, g, h, a, b, c, d, 4, W[4]);
        SHA256_STEP(d, e, f, g, h, a, b, c, 5, W[5]);
        SHA256_STEP(c, d, e, f, g, h, a, b, 6, W[6]);
        SHA256_STEP(b, c, d, e, f, g, h, a, 7, W[7]);
        SHA256_STEP(a, b, c, d, e, f, g, h, 8, W[8]);
        SHA256_STEP(h, a, b, c, d, e, f, g, 9, W[9]);
        SHA256_STEP(g, h, a, b, c, d, e, f, 10, W[10]);
        SHA256_STEP(f, g, h, a, b, c, d, e, 11, W[11]);
        SHA256_STEP(e, f, g, h, a, b, c, d, 12, W[12]);
        SHA256_STEP(d, e, f, g, h, a, b, c, 13, W[13]);
        SHA256_STEP(c, d, e, f, g, h, a, b, 14, W[14]);
        SHA256_STEP(b, c, d, e, f, g, h, a, 15, W[15]);
        SHA256_STEP(a, b, c, d, e, f, g, h, 16, SHA256_EXPAND(0));
        SHA256_STEP(h, a, b, c, d, e, f, g, 17, SHA256_EXPAND(1));
        SHA256_STEP(g, h, a, b, c, d, e, f, 18, SHA256_EXPAND(2));
        SHA256_STEP(f, g, h, a, b, c, d, e, 19, SHA256_EXPAND(3));
        SHA256_STEP(e, f, g, h, a, b, c, d, 20, SHA256_EXPAND(4));
        SHA256_STEP(d, e, f, g, h, a, b, c, 21, SHA256_EXPAND(5));
        SHA256_STEP(c, d, e, f, g, h, a, b, 22, SHA256_EXPAND(6));
        SHA256_STEP(b, c, d, e, f, g, h, a, 23, SHA256_EXPAND(7));
        SHA256_STEP(a, b, c, d, e, f, g, h, 24, SHA256_EXPAND(8));
        SHA256_STEP(h, a, b, c, d, e, f, g, 25, SHA256_EXPAND(9));
        SHA256_STEP(g, h, a, b, c, d, e, f, 26, SHA256_EXPAND(10));
        SHA256_STEP(f, g, h, a, b, c, d, e, 27, SHA256_EXPAND(11));
        SHA256_STEP(e, f, g, h, a, b, c, d, 28, SHA256_EXPAND(12));
        SHA256_STEP(d, e, f, g, h, a, b, c, 29, SHA256_EXPAND(13));
        SHA256_STEP(c, d, e, f, g, h, a, b, 30, SHA256_EXPAND(14));
        SHA256_STEP(b, c, d, e, f, g, h, a, 31, SHA256_EXPAND(15));
        SHA256_STEP(a, b, c, d, e, f, g, h, 32, SHA256_EXPAND(0));
        SHA256_STEP(h, a, b, c, d, e, f, g, 33, SHA256_EXPAND(1));
        SHA256_STEP(g, h, a, b, c, d, e, f, 34, SHA256_EXPAND(2));
        SHA256_STEP(f, g, h, a, b, c, d, e, 35, SHA256_EXPAND(3));
        SHA256_STEP(e, f, g, h, a, b, c, d, 36, SHA256_EXPAND(4));
        SHA256_STEP(d, e, f, g, h, a, b, c, 37, SHA256_EXPAND(5));
        SHA256_STEP(c, d, e, f, g, h, a, b, 38, SHA256_EXPAND(6));
        SHA256_STEP(b, c, d, e, f, g, h, a, 39, SHA256_EXPAND(7));
        SHA256_STEP(a, b, c, d, e, f, g, h, 40, SHA256_EXPAND(8));
        SHA256_STEP(h, a, b, c, d, e, f, g, 41, SHA256_EXPAND(9));
        SHA256_STEP(g, h, a, b, c, d, e, f, 42, SHA256_EXPAND(10));
        SHA256_STEP(f, g, h, a, b, c, d, e, 43, SHA256_EXPAND(11));
        SHA256_STEP(e, f, g, h, a, b, c, d, 44, SHA256_EXPAND(12));
        SHA256_STEP(d, e, f, g, h, a, b, c, 45, SHA256_EXPAND(13));
        SHA256_STEP(c, d, e, f, g, h, a, b, 46, SHA256_EXPAND(14));
        SHA256_STEP(b, c, d, e, f, g, h, a, 47, SHA256_EXPAND(15));
        SHA256_STEP(a, b, c, d, e, f, g, h, 48, SHA256_EXPAND(0));
        SHA256_STEP(h, a, b, c, d, e, f, g, 49, SHA256_EXPAND(1));
        SHA256_STEP(g, h, a, b, c, d, e, f, 50, SHA256_EXPAND(2));
        SHA256_STEP(f, g, h, a, b, c, d, e, 51, SHA256_EXPAND(3));
        SHA256_STEP(e, f, g, h, a, b, c, d, 52, SHA256_EXPAND(4));
        SHA256_STEP(d, e, f, g, h, a, b, c, 53, SHA256_EXPAND(5));
        SHA256_STEP(c, d, e, f, g, h, a, b, 54, SHA256_EXPAND(6));
        SHA256_STEP(b, c, d, e, f, g, h, a, 55, SHA256_EXPAND(7));
        SHA256_STEP(a, b, c, d, e, f, g, h, 56, SHA256_EXPAND(8));
        SHA256_STEP(h, a, b, c, d, e, f, g, 57, SHA256_EXPAND(9));
        SHA256_STEP(g, h, a, b, c, d, e, f, 58, SHA256_EXPAND(10));
        SHA256_STEP(f, g, h, a, b, c, d, e, 59, SHA256_EXPAND(11));
        SHA256_STEP(e, f, g, h, a, b, c, d, 60, SHA256_EXPAND(12));
        SHA256_STEP(d, e, f, g, h, a, b, c, 61, SHA256_EXPAND(13));
        SHA256_STEP(c, d, e, f, g, h, a, b, 62, SHA256_EXPAND(14));
        SHA256_STEP(b, c, d, e, f, g, h, a, 63, SHA256_EXPAND(15));

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
        f += f0;
        g += g0;
        h += h0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
    state[5] = f;
    state[6] = g;
    state[7] = h;
    // The schedule words are wiped once per call, not once per block.
    wyr::secureWipe(W, sizeof W);
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// SHA-256 with the x86 SHA extensions (SHA256RNDS2, SHA256MSG1, SHA256MSG2): four
// rounds per group; the state is kept as the two words ABEF and CDGH that the
// instructions take.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256BlocksShaExt(
    uint32_t state[8], const unsigned char* blocks, size_t count)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));        // DCBA
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)); // HGFE
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                                            // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);                                      // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);                              // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);                                   // CDGH

    for (; count > 0; --count, blocks += 64) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;
        __m128i m[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            if (g < 4)
                m[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byteSwap);
            __m128i msg = _mm_add_epi32(
                m[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(K_SHA256 + 4 * g)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            if (g >= 3 && g <= 14) {
                // W[t..t+3] for the group after next: m[g+1] += W[t-7..t-4], then the sigma1 part.
                const __m128i prior = _mm_alignr_epi8(m[g & 3], m[(g + 3) & 3], 4);
                m[(g + 1) & 3] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(g + 1) & 3], prior), m[g & 3]);
            }
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            if (g >= 1 && g <= 12) m[(g + 3) & 3] = _mm_sha256msg1_epu32(m[(g + 3) & 3], m[g & 3]);
        }
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

bool cpuHasShaExtensions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && ((b >> 29) & 1);
}

} // namespace

void SHA256TransformBlocks(uint32_t state[8], const unsigned char* blocks, size_t count)
{
    static const bool shaExtensions = cpuHasShaExtensions();
    if (shaExtensions)
        sha256BlocksShaExt(state, blocks, count);
    else
        SHA256TransformBlocksPortable(state, blocks, count);
}

#else

void SHA256TransformBlocks(uint32_t state[8], const unsigned char* blocks, size_t count)
{
    SHA256TransformBlocksPortable(state, blocks, count);
}

#endif

#undef SHA256_CH
#undef SHA256_MAJ
#undef SHA256_BSIG0
#undef SHA256_BSIG1
#undef SHA256_SSIG0
#undef SHA256_SSIG1
#undef SHA256_EXPAND
#undef SHA256_STEP

void SHA_Init(SHA_CONTEXT* context, SHA_ALGID algid)
{
    context->algid = algid;
    const uint32_t* initial = algid == SHA_ALGID_SHA1 ? kwor_tables::H_SHA1
        : algid == SHA_ALGID_SHA224                   ? kwor_tables::H_SHA224
        : algid == SHA_ALGID_SHA256                   ? kwor_tables::H_SHA256
                                                      : nullptr;
    if (!initial) return;
    context->bitCount[0] = context->bitCount[1] = 0;
    std::memcpy(context->state, initial, (algid == SHA_ALGID_SHA1 ? 5 : 8) * sizeof(uint32_t));
}

// An unknown algid compresses nothing (no caller passes one).
void SHA_Update(SHA_CONTEXT* context, const unsigned char* data, size_t length)
{
    kwor_hash::bufferedUpdate(
        context->bitCount, context->buffer, data, length, [context](const unsigned char* b, size_t blocks) {
            if (context->algid == SHA_ALGID_SHA1)
                SHA1TransformBlocks(context->state, b, blocks);
            else if (context->algid == SHA_ALGID_SHA224 || context->algid == SHA_ALGID_SHA256)
                SHA256TransformBlocks(context->state, b, blocks);
            else
                return false;
            return true;
        });
}

// An unknown algid writes no digest.
void SHA_Final(SHA_CONTEXT* context, unsigned char* digest)
{
    unsigned char count[8];
    kwor_hash::countBytesBE(context->bitCount, count);
    SHA_Update(context, kwor_tables::PADDING, kwor_hash::padLength(context->bitCount));
    SHA_Update(context, count, 8);
    const SHA_ALGID algid = context->algid;
    if (algid == SHA_ALGID_SHA1 || algid == SHA_ALGID_SHA224 || algid == SHA_ALGID_SHA256)
        kwor_hash::storeWordsBE(context->state, algid / 4, digest);
    wyr::secureWipe(context, sizeof *context);
}
