// The random generator: X9.31 known answer, flags and seeding rules, the seeding
// digest and the block steps reproduced with a fixed key and pool, and defaults that
// come from the operating system rather than from constants.
#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "Security/Crypto/ShaHash.h"
#include "Security/Crypto/kworCrypto.h"
#include "crypto_test_util.h"

using namespace crypto_test;

namespace {

// Every byte the operating system's random source hands to this process.
Bytes g_osBytes;

} // namespace

// The library's calls to getrandom land here and go on to the kernel, so that the
// test sees which bytes the generator got from the system.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags)
{
    const long got = syscall(SYS_getrandom, buffer, length, flags);
    if (got > 0) {
        const unsigned char* p = static_cast<const unsigned char*>(buffer);
        g_osBytes.insert(g_osBytes.end(), p, p + got);
    }
    return got;
}

namespace {

const Bytes FIXED_KEY = fromHex("f3b1666d13607242ed061cabb8d46202");
const Bytes FIXED_POOL = fromHex("00112233445566778899aabbccddeeff01234567");

// SHA-1 over the context's address, the pool and the seed: the seeding digest.
Bytes seedingDigest(const KWOR_RAND_CONTEXT* ctx, const Bytes& pool, const Bytes& seed)
{
    SHA_CONTEXT sha;
    SHA_Init(&sha, SHA_ALGID_SHA1);
    SHA_Update(&sha, reinterpret_cast<const unsigned char*>(&ctx), sizeof ctx);
    SHA_Update(&sha, pool.data(), pool.size());
    if (!seed.empty()) SHA_Update(&sha, seed.data(), seed.size());
    Bytes out(20);
    SHA_Final(&sha, out.data());
    return out;
}

// Does out[0..n) with V before/after match X9.31 steps under key? (I recovered from
// the first block.)
bool consistentWithKey(const Bytes& key, const Bytes& v0, const Bytes& out, const Bytes& vEnd)
{
    AES_SCHEDULE enc, dec;
    AESExpandKeyEnc(key.data(), 16, &enc);
    AESExpandKeyDec(key.data(), 16, &dec);
    unsigned char I[16], t[16], V[16], R[16];
    AESDecryptBlock(&dec, out.data(), t); // t = V0 ^ I
    for (int k = 0; k < 16; ++k)
        I[k] = t[k] ^ v0[k];
    std::memcpy(V, v0.data(), 16);
    for (size_t done = 0; done < out.size(); done += 16) {
        for (int k = 0; k < 16; ++k)
            t[k] = V[k] ^ I[k];
        AESEncryptBlock(&enc, t, R);
        for (int k = 0; k < 16; ++k)
            t[k] = R[k] ^ I[k];
        AESEncryptBlock(&enc, t, V);
        if (std::memcmp(R, out.data() + done, std::min<size_t>(16, out.size() - done)) != 0) return false;
    }
    return std::memcmp(V, vEnd.data(), 16) == 0;
}

// Runs first in a fresh process: neither the pool nor the key is a constant.
TEST(CryptoRandom, DefaultsComeFromTheSystem)
{
    KWOR_RAND_CONTEXT ctx;
    std::memset(&ctx, 0, sizeof ctx);
    g_osBytes.clear();
    ASSERT_EQ(0, kworRandInit(&ctx, 0x101, nullptr, 0));
    // With a zero-filled pool the seed block would be this digest.
    EXPECT_NE(toHex(seedingDigest(&ctx, Bytes(20, 0), Bytes())), toHex(ctx.state, 20));

    const Bytes v0(ctx.state, ctx.state + 16);
    Bytes out(32);
    ASSERT_EQ(0, kworRandGen(&ctx, out.data(), 32));
    const Bytes v1(ctx.state, ctx.state + 16);
    EXPECT_FALSE(consistentWithKey(Bytes(16, 0), v0, out, v1));
    EXPECT_FALSE(consistentWithKey(FIXED_KEY, v0, out, v1));

    // Key (16 bytes) and pool (20 bytes) are exactly what getrandom delivered: the
    // seed block is the digest over that pool, the output fits that key.
    ASSERT_EQ(36u, g_osBytes.size());
    const Bytes key(g_osBytes.begin(), g_osBytes.begin() + 16), pool(g_osBytes.begin() + 16, g_osBytes.end());
    EXPECT_EQ(toHex(seedingDigest(&ctx, pool, Bytes())).substr(0, 32), toHex(v0));
    EXPECT_TRUE(consistentWithKey(key, v0, out, v1));

    // Once the key is fixed, the same check recognises it: the check itself works.
    ASSERT_EQ(0, kworRandSetKey(FIXED_KEY.data(), 16));
    const Bytes w0(ctx.state, ctx.state + 16);
    ASSERT_EQ(0, kworRandGen(&ctx, out.data(), 32));
    EXPECT_TRUE(consistentWithKey(FIXED_KEY, w0, out, Bytes(ctx.state, ctx.state + 16)));
}

// NIST RNGVS B.2.9 (ANSI X9.31 AES-128), one block.
TEST(CryptoRandom, X931KnownAnswer)
{
    Bytes V = fromHex("80000000000000000000000000000000");
    const Bytes DT = fromHex("e6b3be782a23fa62d71d4afbb0e922f9");
    Bytes R(16);
    X931RandGenDT(FIXED_KEY.data(), 16, V.data(), DT.data(), R.data(), 16);
    EXPECT_EQ("59531ed13bb0c05584796685c12f7641", toHex(R));

    // Nothing happens for n = 0, a short key or a null buffer.
    Bytes V2 = fromHex("80000000000000000000000000000000");
    Bytes out(16, 0x33);
    X931RandGenDT(FIXED_KEY.data(), 16, V2.data(), DT.data(), out.data(), 0);
    X931RandGenDT(FIXED_KEY.data(), 15, V2.data(), DT.data(), out.data(), 16);
    X931RandGen(nullptr, 16, V2.data(), out.data(), 16);
    EXPECT_EQ("80000000000000000000000000000000", toHex(V2));
    EXPECT_EQ(Bytes(16, 0x33), out);
}

TEST(CryptoRandom, FlagsAndUnseededContexts)
{
    KWOR_RAND_CONTEXT ctx;
    std::memset(&ctx, 0, sizeof ctx);
    unsigned char out[8];
    std::memset(out, 0x44, sizeof out);
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworRandGen(&ctx, out, 8)); // zeroed: not seeded
    EXPECT_EQ(Bytes(8, 0x44), Bytes(out, out + 8));
    EXPECT_EQ(KWOR_ERR_NULL, kworRandGen(nullptr, out, 8));
    EXPECT_EQ(KWOR_ERR_NULL, kworRandInit(nullptr, 0, nullptr, 0));

    EXPECT_EQ(0, kworRandInit(&ctx, 0, nullptr, 0));
    EXPECT_EQ(0x101u, ctx.flags);
    EXPECT_EQ(KWOR_ERR_NULL, kworRandGen(&ctx, nullptr, 8));
    EXPECT_EQ(0, kworRandInit(&ctx, 0x100, nullptr, 0));
    EXPECT_EQ(0x100u, ctx.flags);
    EXPECT_EQ(0, kworRandGen(&ctx, out, 8));
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworRandInit(&ctx, 1, nullptr, 0));
    EXPECT_EQ(1u, ctx.flags);
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworRandGen(&ctx, out, 8));
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworRandInit(&ctx, 2, nullptr, 0));
    EXPECT_EQ(1u, ctx.flags); // nothing stored
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworRandInit(&ctx, 0x201, nullptr, 0));
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworRandGen(&ctx, out, 8));
}

// With key and pool fixed the generator is reproducible: the seed block is the SHA-1
// of address, pool and seed, the pool chains on, and each 16-byte block is one X9.31 step.
TEST(CryptoRandom, FixedSettingsReproduceEveryStep)
{
    ASSERT_EQ(0, kworRandSetKey(FIXED_KEY.data(), 16));
    ASSERT_EQ(0, kworRandSetSeedPool(FIXED_POOL.data(), 20));
    EXPECT_EQ(KWOR_ERR_KEY_LENGTH, kworRandSetKey(FIXED_KEY.data(), 15));
    EXPECT_EQ(KWOR_ERR_KEY_LENGTH, kworRandSetSeedPool(FIXED_POOL.data(), 16));
    EXPECT_EQ(KWOR_ERR_NULL, kworRandSetKey(nullptr, 16));

    KWOR_RAND_CONTEXT ctx;
    std::memset(&ctx, 0, sizeof ctx);
    const Bytes seed = text("seed bytes");
    ASSERT_EQ(0, kworRandInit(&ctx, 0x101, seed.data(), (uint32_t)seed.size()));
    const Bytes first = seedingDigest(&ctx, FIXED_POOL, seed);
    EXPECT_EQ(toHex(first), toHex(ctx.state, 20));

    // Re-seeding the same context at the same address starts elsewhere: the pool moved on.
    ASSERT_EQ(0, kworRandInit(&ctx, 0x101, nullptr, 0));
    EXPECT_EQ(toHex(seedingDigest(&ctx, first, Bytes())), toHex(ctx.state, 20));
    EXPECT_NE(toHex(first), toHex(ctx.state, 20));
    // A seed pointer with length 0 counts as no seed.
    const Bytes second(ctx.state, ctx.state + 20);
    ASSERT_EQ(0, kworRandInit(&ctx, 0x101, seed.data(), 0));
    EXPECT_EQ(toHex(seedingDigest(&ctx, second, Bytes())), toHex(ctx.state, 20));

    // 20 bytes: two blocks (16 and 4), V advanced twice.
    const Bytes v0(ctx.state, ctx.state + 16);
    Bytes out(20);
    ASSERT_EQ(0, kworRandGen(&ctx, out.data(), 20));
    EXPECT_TRUE(consistentWithKey(FIXED_KEY, v0, out, Bytes(ctx.state, ctx.state + 16)));
    // n = 0 writes nothing and leaves V as it is.
    const Bytes v1(ctx.state, ctx.state + 32);
    ASSERT_EQ(0, kworRandGen(&ctx, out.data(), 0));
    EXPECT_EQ(v1, Bytes(ctx.state, ctx.state + 32));
    // Consecutive draws differ.
    Bytes a(16), b(16);
    ASSERT_EQ(0, kworRandGen(&ctx, a.data(), 16));
    ASSERT_EQ(0, kworRandGen(&ctx, b.data(), 16));
    EXPECT_NE(a, b);
}

} // namespace
