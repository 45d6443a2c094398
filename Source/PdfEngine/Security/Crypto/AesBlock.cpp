// AES key schedules and block functions (FIPS 197). The state is four big-endian
// column words; a middle round is sixteen lookups in one table per direction, the
// four rows reached by rotating the looked-up word.
#include "Security/Crypto/AesBlock.h"
#include "Security/Crypto/SecureWipe.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

using kwor_tables::InvS;
using kwor_tables::InvSubMix;
using kwor_tables::Rcon;
using kwor_tables::S;
using kwor_tables::SubMix;

namespace {

inline uint32_t ror(uint32_t w, unsigned n)
{
    return (w >> n) | (w << (32 - n));
}

inline uint32_t load32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void store32(unsigned char* p, uint32_t w)
{
    p[0] = (unsigned char)(w >> 24);
    p[1] = (unsigned char)(w >> 16);
    p[2] = (unsigned char)(w >> 8);
    p[3] = (unsigned char)w;
}

// SubWord: the S-box on each byte of a word.
inline uint32_t subWord(uint32_t w)
{
    return (uint32_t(S[w >> 24]) << 24) | (uint32_t(S[(w >> 16) & 0xff]) << 16)
        | (uint32_t(S[(w >> 8) & 0xff]) << 8) | uint32_t(S[w & 0xff]);
}

// InvMixColumns of one round-key word: InvSubMix[S[b]] is (14b, 9b, 13b, 11b).
inline uint32_t invMixColumn(uint32_t w)
{
    return InvSubMix[S[w >> 24]] ^ ror(InvSubMix[S[(w >> 16) & 0xff]], 8)
        ^ ror(InvSubMix[S[(w >> 8) & 0xff]], 16) ^ ror(InvSubMix[S[w & 0xff]], 24);
}

} // namespace

void AESExpandKeyEnc(const unsigned char* key, AES_KEYLEN keyLength, AES_SCHEDULE* schedule)
{
    const unsigned nk = keyLength / 4; // 4, 6 or 8 words
    const unsigned rounds = nk + 6;
    const unsigned total = 4 * (rounds + 1);
    uint32_t* w = schedule->roundKeys;
    for (unsigned i = 0; i < nk; ++i)
        w[i] = load32(key + 4 * i);
    for (unsigned i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0)
            t = subWord(ror(t, 24)) ^ Rcon[i / nk - 1]; // RotWord is a left rotation by one byte
        else if (nk > 6 && i % nk == 4)
            t = subWord(t);
        w[i] = w[i - nk] ^ t;
    }
    schedule->rounds = rounds;
}

void AESExpandKeyDec(const unsigned char* key, AES_KEYLEN keyLength, AES_SCHEDULE* schedule)
{
    AESExpandKeyEnc(key, keyLength, schedule);
    const unsigned last = 4 * schedule->rounds;
    for (unsigned i = 4; i < last; ++i)
        schedule->roundKeys[i] = invMixColumn(schedule->roundKeys[i]);
}

void AESEncryptBlockPortable(
    const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
{
    const uint32_t* rk = schedule->roundKeys;
    uint32_t s0 = load32(input) ^ rk[0];
    uint32_t s1 = load32(input + 4) ^ rk[1];
    uint32_t s2 = load32(input + 8) ^ rk[2];
    uint32_t s3 = load32(input + 12) ^ rk[3];
    for (uint32_t r = 1; r < schedule->rounds; ++r) {
        rk += 4;
        const uint32_t t0 = SubMix[s0 >> 24] ^ ror(SubMix[(s1 >> 16) & 0xff], 8)
            ^ ror(SubMix[(s2 >> 8) & 0xff], 16) ^ ror(SubMix[s3 & 0xff], 24) ^ rk[0];
        const uint32_t t1 = SubMix[s1 >> 24] ^ ror(SubMix[(s2 >> 16) & 0xff], 8)
            ^ ror(SubMix[(s3 >> 8) & 0xff], 16) ^ ror(SubMix[s0 & 0xff], 24) ^ rk[1];
        const uint32_t t2 = SubMix[s2 >> 24] ^ ror(SubMix[(s3 >> 16) & 0xff], 8)
            ^ ror(SubMix[(s0 >> 8) & 0xff], 16) ^ ror(SubMix[s1 & 0xff], 24) ^ rk[2];
        const uint32_t t3 = SubMix[s3 >> 24] ^ ror(SubMix[(s0 >> 16) & 0xff], 8)
            ^ ror(SubMix[(s1 >> 8) & 0xff], 16) ^ ror(SubMix[s2 & 0xff], 24) ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // Last round: SubBytes and ShiftRows without MixColumns.
    const auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(S[a >> 24]) << 24) | (uint32_t(S[(b >> 16) & 0xff]) << 16)
            | (uint32_t(S[(c >> 8) & 0xff]) << 8) | uint32_t(S[d & 0xff]);
    };
    store32(output, last(s0, s1, s2, s3) ^ rk[0]);
    store32(output + 4, last(s1, s2, s3, s0) ^ rk[1]);
    store32(output + 8, last(s2, s3, s0, s1) ^ rk[2]);
    store32(output + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void AESDecryptBlockPortable(
    const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
{
    const uint32_t* rk = schedule->roundKeys + 4 * schedule->rounds;
    uint32_t s0 = load32(input) ^ rk[0];
    uint32_t s1 = load32(input + 4) ^ rk[1];
    uint32_t s2 = load32(input + 8) ^ rk[2];
    uint32_t s3 = load32(input + 12) ^ rk[3];
    for (uint32_t r = 1; r < schedule->rounds; ++r) {
        rk -= 4;
        const uint32_t t0 = InvSubMix[s0 >> 24] ^ ror(InvSubMix[(s3 >> 16) & 0xff], 8)
            ^ ror(InvSubMix[(s2 >> 8) & 0xff], 16) ^ ror(InvSubMix[s1 & 0xff], 24) ^ rk[0];
        const uint32_t t1 = InvSubMix[s1 >> 24] ^ ror(InvSubMix[(s0 >> 16) & 0xff], 8)
            ^ ror(InvSubMix[(s3 >> 8) & 0xff], 16) ^ ror(InvSubMix[s2 & 0xff], 24) ^ rk[1];
        const uint32_t t2 = InvSubMix[s2 >> 24] ^ ror(InvSubMix[(s1 >> 16) & 0xff], 8)
            ^ ror(InvSubMix[(s0 >> 8) & 0xff], 16) ^ ror(InvSubMix[s3 & 0xff], 24) ^ rk[2];
        const uint32_t t3 = InvSubMix[s3 >> 24] ^ ror(InvSubMix[(s2 >> 16) & 0xff], 8)
            ^ ror(InvSubMix[(s1 >> 8) & 0xff], 16) ^ ror(InvSubMix[s0 & 0xff], 24) ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk -= 4;
    // Last round: InvSubBytes and InvShiftRows without InvMixColumns.
    const auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(InvS[a >> 24]) << 24) | (uint32_t(InvS[(b >> 16) & 0xff]) << 16)
            | (uint32_t(InvS[(c >> 8) & 0xff]) << 8) | uint32_t(InvS[d & 0xff]);
    };
    store32(output, last(s0, s3, s2, s1) ^ rk[0]);
    store32(output + 4, last(s1, s0, s3, s2) ^ rk[1]);
    store32(output + 8, last(s2, s1, s0, s3) ^ rk[2]);
    store32(output + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

namespace {

void encryptBlocksCbcPortable(const AES_SCHEDULE* schedule, unsigned char chain[16], const unsigned char* in,
    unsigned char* out, size_t blocks)
{
    for (size_t b = 0; b < blocks; ++b, in += 16, out += 16) {
        unsigned char x[16];
        for (int k = 0; k < 16; ++k)
            x[k] = in[k] ^ chain[k];
        AESEncryptBlockPortable(schedule, x, out);
        for (int k = 0; k < 16; ++k)
            chain[k] = out[k];
    }
}

} // namespace

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The x86 AES instructions take a round key as its 16 bytes in order; the schedule
// keeps big-endian words, so each word's bytes are reversed on loading.
__attribute__((target("ssse3"))) inline __m128i roundKey(const uint32_t* words)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), byteSwap);
}

__attribute__((target("aes,ssse3"))) void encryptBlockAesNi(
    const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
{
    const uint32_t* rk = schedule->roundKeys;
    __m128i state = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input)), roundKey(rk));
    for (uint32_t r = 1; r < schedule->rounds; ++r)
        state = _mm_aesenc_si128(state, roundKey(rk + 4 * r));
    state = _mm_aesenclast_si128(state, roundKey(rk + 4 * schedule->rounds));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output), state);
}

// AESDEC is a round of the equivalent inverse cipher, whose round keys are the
// ones AESExpandKeyDec makes, taken from the last to the first.
__attribute__((target("aes,ssse3"))) void decryptBlockAesNi(
    const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
{
    const uint32_t* rk = schedule->roundKeys;
    __m128i state = _mm_xor_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(input)), roundKey(rk + 4 * schedule->rounds));
    for (uint32_t r = schedule->rounds - 1; r > 0; --r)
        state = _mm_aesdec_si128(state, roundKey(rk + 4 * r));
    state = _mm_aesdeclast_si128(state, roundKey(rk));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output), state);
}

__attribute__((target("aes,ssse3"))) void encryptBlocksCbcAesNi(const AES_SCHEDULE* schedule,
    unsigned char chain[16], const unsigned char* in, unsigned char* out, size_t blocks)
{
    const uint32_t* rk = schedule->roundKeys;
    const uint32_t rounds = schedule->rounds;
    __m128i keys[15];
    for (uint32_t r = 0; r <= rounds; ++r)
        keys[r] = roundKey(rk + 4 * r);
    __m128i state = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    for (size_t b = 0; b < blocks; ++b, in += 16, out += 16) {
        state = _mm_xor_si128(state, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        state = _mm_xor_si128(state, keys[0]);
        for (uint32_t r = 1; r < rounds; ++r)
            state = _mm_aesenc_si128(state, keys[r]);
        state = _mm_aesenclast_si128(state, keys[rounds]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), state);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), state);
    wyr::secureWipe(keys, sizeof keys);
}

bool cpuHasAesInstructions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c >> 9) & 1, aes = (c >> 25) & 1;
    return ssse3 && aes;
}

const bool aesInstructions = cpuHasAesInstructions();

} // namespace

void AESEncryptBlock(const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
{
    if (aesInstructions)
        encryptBlockAesNi(schedule, input, output);
    else
        AESEncryptBlockPortable(schedule, input, output);
}

void AESDecryptBlock(const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
{
    if (aesInstructions)
        decryptBlockAesNi(schedule, input, output);
    else
        AESDecryptBlockPortable(schedule, input, output);
}

void AESEncryptBlocksCbc(const AES_SCHEDULE* schedule, unsigned char chain[16], const unsigned char* in,
    unsigned char* out, size_t blocks)
{
    if (aesInstructions)
        encryptBlocksCbcAesNi(schedule, chain, in, out, blocks);
    else
        encryptBlocksCbcPortable(schedule, chain, in, out, blocks);
}

#else

void AESEncryptBlocksCbc(const AES_SCHEDULE* schedule, unsigned char chain[16], const unsigned char* in,
    unsigned char* out, size_t blocks)
{
    encryptBlocksCbcPortable(schedule, chain, in, out, blocks);
}

void AESEncryptBlock(const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
{
    AESEncryptBlockPortable(schedule, input, output);
}

void AESDecryptBlock(const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
{
    AESDecryptBlockPortable(schedule, input, output);
}

#endif
