// AES key schedules and block functions (FIPS 197). The state is four big-endian
// column words; a middle round is sixteen lookups in one table per direction, the
// four rows reached by rotating the looked-up word.
#include "Security/Crypto/AesBlock.h"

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

void AESEncryptBlock(const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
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

void AESDecryptBlock(const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16])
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
