// The hash entry points: argument and type checks, a Final that clears the context,
// digests that write exactly their length, the one- and two-block padding boundary,
// any split of the data, openssl dgst as the oracle over many lengths, and the fast
// roads (SHA instructions, RC4 in words) against the plain ones.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "Security/Crypto/Md5Hash.h"
#include "Security/Crypto/Rc4Stream.h"
#include "Security/Crypto/Sha512Hash.h"
#include "Security/Crypto/ShaHash.h"
#include "Security/Crypto/kworCrypto.h"
#include "TestSupport.h"
#include "crypto_test_util.h"

using namespace crypto_test;

namespace {

const uint32_t digestLength[5] = {0, 16, 20, 28, 32};

std::string hashHex(uint32_t type, const Bytes& data)
{
    unsigned char out[32];
    static const unsigned char none = 0;
    EXPECT_EQ(0, kworHashData(type, data.empty() ? &none : data.data(), (uint32_t)data.size(), out));
    return toHex(out, digestLength[type]);
}

TEST(CryptoHash, ArgumentAndTypeChecks)
{
    KWOR_HASH_CONTEXT ctx;
    std::memset(&ctx, 0x5a, sizeof ctx);
    KWOR_HASH_CONTEXT before = ctx;
    EXPECT_EQ(KWOR_ERR_NULL, kworHashInit(nullptr, 4));
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworHashInit(&ctx, 0));
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworHashInit(&ctx, 5));
    EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx)); // untouched

    ASSERT_EQ(0, kworHashInit(&ctx, KWOR_HASH_SHA256));
    const unsigned char byte = 'a';
    before = ctx;
    EXPECT_EQ(0, kworHashUpdate(&ctx, &byte, 0)); // length 0 changes nothing
    EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));
    EXPECT_EQ(KWOR_ERR_NULL, kworHashUpdate(&ctx, nullptr, 0));
    EXPECT_EQ(KWOR_ERR_NULL, kworHashUpdate(&ctx, nullptr, 5));
    EXPECT_EQ(KWOR_ERR_NULL, kworHashUpdate(nullptr, &byte, 1));
    unsigned char out[32];
    EXPECT_EQ(KWOR_ERR_NULL, kworHashFinal(&ctx, nullptr));
    EXPECT_EQ(KWOR_ERR_NULL, kworHashFinal(nullptr, out));

    // Final clears the context; a second Final answers 2 and writes nothing.
    ASSERT_EQ(0, kworHashFinal(&ctx, out));
    KWOR_HASH_CONTEXT zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&zero, &ctx, sizeof ctx));
    unsigned char again[32];
    std::memset(again, 0x77, sizeof again);
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworHashFinal(&ctx, again));
    EXPECT_EQ(Bytes(32, 0x77), Bytes(again, again + 32));

    // A context without a type takes data until a block completes.
    std::memset(&ctx, 0, sizeof ctx);
    const Bytes block = pseudoRandom(64, 1);
    EXPECT_EQ(0, kworHashUpdate(&ctx, block.data(), 63));
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworHashUpdate(&ctx, block.data(), 1));
}

TEST(CryptoHash, DigestsWriteExactlyTheirLength)
{
    const Bytes msg = text("abc");
    for (uint32_t type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        unsigned char out[40];
        std::memset(out, 0xab, sizeof out);
        ASSERT_EQ(0, kworHashData(type, msg.data(), 3, out));
        for (size_t k = digestLength[type]; k < sizeof out; ++k)
            EXPECT_EQ(0xab, out[k]) << k;

        std::memset(out, 0xab, sizeof out);
        SHA_CONTEXT sha;
        if (type > 1) {
            SHA_Init(&sha, digestLength[type]);
            SHA_Update(&sha, msg.data(), 3);
            SHA_Final(&sha, out);
            for (size_t k = digestLength[type]; k < sizeof out; ++k)
                EXPECT_EQ(0xab, out[k]) << k;
            SHA_CONTEXT zero;
            std::memset(&zero, 0, sizeof zero);
            EXPECT_EQ(0, std::memcmp(&zero, &sha, sizeof sha)); // Final leaves it all zero
        }
    }
    MD5_CONTEXT md5;
    MD5_Init(&md5);
    unsigned char out[16];
    MD5_Final(&md5, out);
    MD5_CONTEXT zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&zero, &md5, sizeof md5));
}

// Any split of the data over Update calls gives the one-call digest; long messages
// that carry into the high word of the bit count work as well.
TEST(CryptoHash, SplitsAndLongMessages)
{
    const Bytes msg = pseudoRandom(1000, 99);
    for (uint32_t type = 1; type <= 4; ++type) {
        const std::string whole = hashHex(type, msg);
        for (size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 300u}) {
            KWOR_HASH_CONTEXT ctx;
            ASSERT_EQ(0, kworHashInit(&ctx, type));
            for (size_t pos = 0; pos < msg.size(); pos += piece)
                ASSERT_EQ(
                    0, kworHashUpdate(&ctx, msg.data() + pos, (uint32_t)std::min(piece, msg.size() - pos)));
            unsigned char out[32];
            ASSERT_EQ(0, kworHashFinal(&ctx, out));
            EXPECT_EQ(whole, toHex(out, digestLength[type])) << "type " << type << " piece " << piece;
        }
    }
    // FIPS 180 and RFC 1321 long examples: one million 'a'.
    const Bytes million(1000000, 'a');
    EXPECT_EQ("7707d6ae4e027c70eea2a935c2296f21", hashHex(KWOR_HASH_MD5, million));
    EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", hashHex(KWOR_HASH_SHA1, million));
    EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
        hashHex(KWOR_HASH_SHA256, million));
}

// openssl dgst over every length from 0 to 200 (both padding cases and block edges).
TEST(CryptoHash, MatchesOpensslOverManyLengths)
{
    WYR_REQUIRE_TOOL("openssl");
    wyr_test::TempDir dir;
    std::string files;
    std::vector<Bytes> messages;
    for (size_t n = 0; n <= 200; ++n) {
        messages.push_back(pseudoRandom(n, (uint32_t)(n * 2654435761u)));
        const std::string path = dir.file("m" + std::to_string(n));
        wyr_test::writeFile(path, std::string(messages.back().begin(), messages.back().end()));
        files += " " + path;
    }
    const char* names[5] = {"", "md5", "sha1", "sha224", "sha256"};
    for (uint32_t type = 1; type <= 4; ++type) {
        std::string output;
        ASSERT_EQ(0, wyr_test::run(std::string("openssl dgst -r -") + names[type] + files, &output));
        std::istringstream lines(output);
        for (size_t n = 0; n <= 200; ++n) {
            std::string digest, name;
            ASSERT_TRUE(lines >> digest >> name);
            EXPECT_EQ(digest, hashHex(type, messages[n])) << names[type] << " length " << n;
        }
    }
}

std::string sha512Hex(const Bytes& data, bool is384)
{
    unsigned char out[64];
    static const unsigned char none = 0;
    Sha512Digest(data.empty() ? &none : data.data(), data.size(), is384, out);
    return toHex(out, is384 ? 48 : 64);
}

// SHA-384 and SHA-512 (the rounds of the revision 6 password hash): the FIPS 180-4
// examples, then openssl over every length from 0 to 300 (one and two final blocks,
// and the edge at 112 bytes where the length no longer fits the last block).
TEST(CryptoHash, Sha384And512)
{
    EXPECT_EQ(sha512Hex(text("abc"), false),
        "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
        "454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(sha512Hex(text("abc"), true),
        "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
    EXPECT_EQ(
        sha512Hex(text("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
                       "klmnopqrlmnopqrsmnopqrstnopqrstu"),
            false),
        "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
        "c7d329eeb6dd26545e96e55b874be909");
    EXPECT_EQ(sha512Hex(Bytes(), true),
        "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b");

    WYR_REQUIRE_TOOL("openssl");
    wyr_test::TempDir dir;
    std::string files;
    std::vector<Bytes> messages;
    for (size_t n = 0; n <= 300; ++n) {
        messages.push_back(pseudoRandom(n, (uint32_t)(n * 40503u + 7)));
        const std::string path = dir.file("m" + std::to_string(n));
        wyr_test::writeFile(path, std::string(messages.back().begin(), messages.back().end()));
        files += " " + path;
    }
    for (bool is384 : {true, false}) {
        std::string output;
        ASSERT_EQ(0,
            wyr_test::run(std::string("openssl dgst -r -") + (is384 ? "sha384" : "sha512") + files, &output));
        std::istringstream lines(output);
        for (size_t n = 0; n <= 300; ++n) {
            std::string digest, name;
            ASSERT_TRUE(lines >> digest >> name);
            EXPECT_EQ(digest, sha512Hex(messages[n], is384))
                << (is384 ? "sha384" : "sha512") << " length " << n;
        }
    }
}

} // namespace

// SHA-256 runs on the processor's SHA instructions where it has them: that road and
// the portable one give the same chaining words over runs of 1 to 9 random blocks.
TEST(CryptoHash, Sha256AcceleratedAndPortableCompressionAgree)
{
    for (size_t blocks = 1; blocks <= 9; ++blocks) {
        const Bytes data = pseudoRandom(64 * blocks, (uint32_t)(1000 + blocks));
        uint32_t fast[8], portable[8];
        std::memcpy(fast, kwor_tables::H_SHA256, sizeof fast);
        std::memcpy(portable, kwor_tables::H_SHA256, sizeof portable);
        SHA256TransformBlocks(fast, data.data(), blocks);
        SHA256TransformBlocksPortable(portable, data.data(), blocks);
        EXPECT_EQ(0, std::memcmp(fast, portable, sizeof fast)) << blocks << " blocks";
    }
}

// RC4 keystream in one call equals the keystream produced byte by byte (the
// eight-byte gathering and its tail), for lengths around the word size.
TEST(Rc4Keystream, WordAndByteKeystreamsAgree)
{
    const Bytes key = pseudoRandom(16, 5);
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u}) {
        const Bytes in = pseudoRandom(n, (uint32_t)n + 3);
        RC4_CONTEXT whole, single;
        RC4SetupKey(&whole, key.data(), key.size());
        RC4SetupKey(&single, key.data(), key.size());
        Bytes a(n), b(n);
        RC4GenStream(&whole, in.data(), a.data(), n);
        for (size_t k = 0; k < n; ++k)
            RC4GenStream(&single, in.data() + k, b.data() + k, 1);
        EXPECT_EQ(a, b) << n << " bytes";
        EXPECT_EQ(whole.i, single.i);
        EXPECT_EQ(whole.j, single.j);
    }
}
