// The cipher entry points: result codes in the order each entry point tests them,
// length queries and short output room, padding on both sides (pad bytes checked in
// full on decryption), pieces of any size against one call, and openssl enc as the
// oracle for random keys, IVs and lengths in every mode.
#include <gtest/gtest.h>

#include <cstring>

#include "Security/Crypto/kworCrypto.h"
#include "TestSupport.h"
#include "crypto_test_util.h"

using namespace crypto_test;

namespace {

const uint32_t AES128_ECB = 0x02010010, AES128_ECB_PAD = 0x02020010, AES128_CBC = 0x02110010,
               AES128_CBC_PAD = 0x02120010, AES128_CFB1 = 0x02210010, AES128_CFB8 = 0x02220010,
               AES128_CFB128 = 0x02230010, AES128_OFB = 0x02310010;

const Bytes KEY = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes IV = fromHex("000102030405060708090a0b0c0d0e0f");

Bytes encrypt(uint32_t alg, const Bytes& in, const Bytes& key = KEY, const unsigned char* iv = IV.data(),
    int* rc = nullptr)
{
    Bytes out(in.size() + 32);
    uint32_t n = (uint32_t)out.size();
    const int r = kworEncrypt(alg, key.data(), iv, in.data(), (uint32_t)in.size(), out.data(), &n);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(0, r);
    out.resize(r == 0 ? n : 0);
    return out;
}

Bytes decrypt(uint32_t alg, const Bytes& in, int* rc = nullptr, const Bytes& key = KEY,
    const unsigned char* iv = IV.data())
{
    Bytes out(in.size() + 32);
    uint32_t n = (uint32_t)out.size();
    const int r = kworDecrypt(alg, key.data(), iv, in.data(), (uint32_t)in.size(), out.data(), &n);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(0, r);
    out.resize(r == 0 ? n : 0);
    return out;
}

// Init/Update/Final over pieces of the given sizes (cycled).
Bytes pieces(bool dec, uint32_t alg, const Bytes& in, const std::vector<size_t>& sizes,
    const Bytes& key = KEY, const unsigned char* iv = IV.data())
{
    KWOR_ENC_CONTEXT ctx;
    EXPECT_EQ(0, dec ? kworDecInit(&ctx, alg, key.data(), iv) : kworEncInit(&ctx, alg, key.data(), iv));
    Bytes out;
    size_t pos = 0, k = 0;
    while (pos < in.size()) {
        const size_t n = std::min(sizes[k++ % sizes.size()], in.size() - pos);
        Bytes buf(n + 32);
        uint32_t len = (uint32_t)buf.size();
        EXPECT_EQ(0,
            dec ? kworDecUpdate(&ctx, in.data() + pos, (uint32_t)n, buf.data(), &len)
                : kworEncUpdate(&ctx, in.data() + pos, (uint32_t)n, buf.data(), &len));
        out.insert(out.end(), buf.begin(), buf.begin() + len);
        pos += n;
    }
    unsigned char fin[16];
    uint32_t len = 16;
    EXPECT_EQ(0, dec ? kworDecFinal(&ctx, fin, &len) : kworEncFinal(&ctx, fin, &len));
    out.insert(out.end(), fin, fin + len);
    return out;
}

TEST(CryptoCipherCodes, InitChecksInOrder)
{
    KWOR_ENC_CONTEXT ctx;
    EXPECT_EQ(KWOR_ERR_NULL, kworEncInit(nullptr, AES128_CBC, KEY.data(), IV.data()));
    EXPECT_EQ(KWOR_ERR_NULL, kworEncInit(&ctx, AES128_CBC, nullptr, IV.data()));

    // Family 3: refused, but the context has been zeroed and holds the identifier.
    std::memset(&ctx, 0xcc, sizeof ctx);
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworEncInit(&ctx, 0x03110010, KEY.data(), IV.data()));
    EXPECT_EQ(0x03110010u, ctx.algorithm);
    EXPECT_EQ(0u, ctx.pendingCount);
    EXPECT_EQ(0u, ctx.rounds);

    EXPECT_EQ(KWOR_ERR_KEY_LENGTH, kworEncInit(&ctx, 0x02110014, KEY.data(), IV.data())); // 20-byte key
    EXPECT_EQ(
        KWOR_ERR_KEY_LENGTH, kworEncInit(&ctx, 0x01000000, KEY.data(), nullptr)); // RC4 without key bytes

    // Mode 0x13: decryption refuses it at once, encryption at the first Update.
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworDecInit(&ctx, 0x02130010, KEY.data(), IV.data()));
    ASSERT_EQ(0, kworEncInit(&ctx, 0x02130010, KEY.data(), IV.data()));
    unsigned char in[16] = {0}, out[16];
    uint32_t n = 0;
    EXPECT_EQ(0, kworEncUpdate(&ctx, in, 16, nullptr, &n)); // a length query answers the input length
    EXPECT_EQ(16u, n);
    n = 16;
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworEncUpdate(&ctx, in, 16, out, &n));
    n = 16;
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworEncFinal(&ctx, out, &n));
}

TEST(CryptoCipherCodes, UpdateFinalAndOneCallChecks)
{
    KWOR_ENC_CONTEXT ctx;
    ASSERT_EQ(0, kworEncInit(&ctx, AES128_CBC, KEY.data(), IV.data()));
    unsigned char in[32] = {0}, out[48];
    uint32_t n = sizeof out;
    EXPECT_EQ(KWOR_ERR_NULL, kworEncUpdate(nullptr, in, 16, out, &n));
    EXPECT_EQ(KWOR_ERR_NULL, kworEncUpdate(&ctx, nullptr, 16, out, &n));
    EXPECT_EQ(KWOR_ERR_NULL, kworEncUpdate(&ctx, in, 16, out, nullptr));
    EXPECT_EQ(KWOR_ERR_DATA, kworEncUpdate(&ctx, in, 0, out, &n));
    EXPECT_EQ(KWOR_ERR_NULL, kworEncFinal(nullptr, out, &n));

    n = sizeof out;
    EXPECT_EQ(KWOR_ERR_NULL, kworEncrypt(AES128_CBC, nullptr, IV.data(), in, 16, out, &n));
    EXPECT_EQ(KWOR_ERR_NULL, kworEncrypt(AES128_CBC, KEY.data(), IV.data(), nullptr, 16, out, &n));
    EXPECT_EQ(KWOR_ERR_NULL, kworEncrypt(AES128_CBC, KEY.data(), IV.data(), in, 16, out, nullptr));
    EXPECT_EQ(KWOR_ERR_DATA, kworEncrypt(AES128_CBC, KEY.data(), IV.data(), in, 0, out, &n));
    EXPECT_EQ(KWOR_ERR_ALGORITHM, kworEncrypt(0x05110010, KEY.data(), IV.data(), in, 16, out, &n));
    EXPECT_EQ(KWOR_ERR_DATA, kworEncrypt(AES128_CBC, KEY.data(), IV.data(), in, 20, out, &n));
    EXPECT_EQ(KWOR_ERR_DATA, kworDecrypt(AES128_CBC_PAD, KEY.data(), IV.data(), in, 20, out, &n));
    EXPECT_EQ(KWOR_ERR_KEY_LENGTH, kworEncrypt(0x02110011, KEY.data(), IV.data(), in, 16, out, &n));
}

// A null output asks for the length (result 0); too little room gives 5 with the
// needed length and leaves the context exactly as it was.
TEST(CryptoCipherLengths, QueriesAndShortRoom)
{
    const Bytes msg = pseudoRandom(40, 7);
    struct Case {
        uint32_t alg;
        bool dec;
        uint32_t updateLen;
    };
    const Case cases[] = {
        {AES128_CBC_PAD, false, 32},
        {AES128_CBC_PAD, true, 16},
        {AES128_ECB, false, 32},
        {AES128_CFB8, false, 40},
        {AES128_OFB, true, 40},
        {0x01000005, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alg);
        KWOR_ENC_CONTEXT ctx, before;
        ASSERT_EQ(0,
            c.dec ? kworDecInit(&ctx, c.alg, KEY.data(), IV.data())
                  : kworEncInit(&ctx, c.alg, KEY.data(), IV.data()));
        const uint32_t n = (c.alg == AES128_CBC_PAD && c.dec) ? 32 : 40;
        std::memcpy(&before, &ctx, sizeof ctx);
        uint32_t len = 12345;
        EXPECT_EQ(0,
            c.dec ? kworDecUpdate(&ctx, msg.data(), n, nullptr, &len)
                  : kworEncUpdate(&ctx, msg.data(), n, nullptr, &len));
        EXPECT_EQ(c.updateLen, len);
        EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));
        unsigned char out[64];
        len = c.updateLen - 1;
        EXPECT_EQ(KWOR_ERR_ROOM,
            c.dec ? kworDecUpdate(&ctx, msg.data(), n, out, &len)
                  : kworEncUpdate(&ctx, msg.data(), n, out, &len));
        EXPECT_EQ(c.updateLen, len);
        EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));
    }

    // One-call forms and Final.
    uint32_t len = 0;
    EXPECT_EQ(0, kworEncrypt(AES128_CBC_PAD, KEY.data(), IV.data(), msg.data(), 40, nullptr, &len));
    EXPECT_EQ(48u, len);
    EXPECT_EQ(0, kworEncrypt(AES128_CBC_PAD, KEY.data(), IV.data(), msg.data(), 32, nullptr, &len));
    EXPECT_EQ(48u, len);
    unsigned char small[47];
    len = sizeof small;
    EXPECT_EQ(KWOR_ERR_ROOM, kworEncrypt(AES128_CBC_PAD, KEY.data(), IV.data(), msg.data(), 40, small, &len));
    EXPECT_EQ(48u, len);

    const Bytes cipher = encrypt(AES128_CBC_PAD, Bytes(msg.begin(), msg.begin() + 40));
    EXPECT_EQ(0, kworDecrypt(AES128_CBC_PAD, KEY.data(), IV.data(), cipher.data(), 48, nullptr, &len));
    EXPECT_EQ(40u, len);
    len = 39;
    EXPECT_EQ(
        KWOR_ERR_ROOM, kworDecrypt(AES128_CBC_PAD, KEY.data(), IV.data(), cipher.data(), 48, small, &len));
    EXPECT_EQ(40u, len);

    KWOR_ENC_CONTEXT ctx;
    ASSERT_EQ(0, kworEncInit(&ctx, AES128_ECB_PAD, KEY.data(), nullptr));
    EXPECT_EQ(0, kworEncFinal(&ctx, nullptr, &len));
    EXPECT_EQ(16u, len);
    len = 15;
    EXPECT_EQ(KWOR_ERR_ROOM, kworEncFinal(&ctx, small, &len));
    EXPECT_EQ(16u, len);
    EXPECT_EQ(KWOR_ERR_NULL, kworEncFinal(&ctx, small, nullptr));
}

// Pending bytes plus an input near 4 GiB would emit 2^32 bytes, which the 32-bit
// length cannot state: refused before a byte of the input is read (the buffer here
// is far shorter than the length claims), the context left as it was.
TEST(CryptoCipherLengths, OutputBeyond32BitsIsRefused)
{
    for (uint32_t alg : {AES128_ECB, AES128_CBC, AES128_CBC_PAD}) {
        SCOPED_TRACE(alg);
        KWOR_ENC_CONTEXT ctx, before;
        ASSERT_EQ(0, kworEncInit(&ctx, alg, KEY.data(), IV.data()));
        unsigned char in[16] = {1}, out[16];
        uint32_t len = sizeof out;
        ASSERT_EQ(0, kworEncUpdate(&ctx, in, 1, out, &len));
        ASSERT_EQ(1u, ctx.pendingCount);
        std::memcpy(&before, &ctx, sizeof ctx);
        len = 0xffffffffu;
        EXPECT_EQ(KWOR_ERR_DATA, kworEncUpdate(&ctx, in, 0xffffffffu, out, &len));
        EXPECT_EQ(KWOR_ERR_DATA, kworEncUpdate(&ctx, in, 0xffffffffu, nullptr, &len));
        EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));
    }
}

TEST(CryptoCipherPadding, EncryptionPadsWithOneToSixteenBytes)
{
    // 16 bytes give 32; the second block enciphers sixteen 16s chained on the first.
    const Bytes msg16 = pseudoRandom(16, 3);
    const Bytes c32 = encrypt(AES128_CBC_PAD, msg16);
    ASSERT_EQ(32u, c32.size());
    Bytes expected = msg16;
    expected.insert(expected.end(), 16, 16);
    EXPECT_EQ(toHex(encrypt(AES128_CBC, expected)), toHex(c32));

    // 15 bytes give 16: the 15 bytes and one byte of value 1.
    const Bytes msg15(msg16.begin(), msg16.begin() + 15);
    Bytes padded15 = msg15;
    padded15.push_back(1);
    EXPECT_EQ(toHex(encrypt(AES128_CBC, padded15)), toHex(encrypt(AES128_CBC_PAD, msg15)));

    // Init then Final: an empty message is one block of sixteen 16s, XORed with the IV.
    KWOR_ENC_CONTEXT ctx;
    ASSERT_EQ(0, kworEncInit(&ctx, AES128_CBC_PAD, KEY.data(), IV.data()));
    unsigned char out[16];
    uint32_t len = 16;
    ASSERT_EQ(0, kworEncFinal(&ctx, out, &len));
    EXPECT_EQ(16u, len);
    EXPECT_EQ(toHex(encrypt(AES128_CBC, Bytes(16, 16))), toHex(out, 16));

    // ECB padded ignores an IV.
    const Bytes msg = pseudoRandom(37, 5);
    EXPECT_EQ(toHex(encrypt(AES128_ECB_PAD, msg, KEY, nullptr)),
        toHex(encrypt(AES128_ECB_PAD, msg, KEY, IV.data())));
}

TEST(CryptoCipherPadding, DecryptionHoldsLastBlockAndStripsPad)
{
    for (uint32_t alg : {AES128_CBC_PAD, AES128_ECB_PAD}) {
        SCOPED_TRACE(alg);
        for (size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u}) {
            const Bytes msg = pseudoRandom(n, (uint32_t)n + 1);
            if (n == 0) continue; // the one-call forms refuse empty input
            const Bytes c = encrypt(alg, msg);
            EXPECT_EQ((n / 16 + 1) * 16, c.size());
            EXPECT_EQ(toHex(msg), toHex(decrypt(alg, c)));
            EXPECT_EQ(toHex(msg), toHex(pieces(true, alg, c, {1})));
            EXPECT_EQ(toHex(msg), toHex(pieces(true, alg, c, {16})));
        }
        // Exactly 16 bytes: Update emits nothing and holds the block; Final gives the data.
        const Bytes c = encrypt(alg, pseudoRandom(5, 9));
        KWOR_ENC_CONTEXT ctx;
        ASSERT_EQ(0, kworDecInit(&ctx, alg, KEY.data(), IV.data()));
        unsigned char out[32];
        uint32_t len = sizeof out;
        ASSERT_EQ(0, kworDecUpdate(&ctx, c.data(), 16, out, &len));
        EXPECT_EQ(0u, len);
        EXPECT_EQ(16u, ctx.pendingCount);
        EXPECT_EQ(0, kworDecFinal(&ctx, nullptr, &len));
        EXPECT_EQ(5u, len);
        len = sizeof out;
        ASSERT_EQ(0, kworDecFinal(&ctx, out, &len));
        EXPECT_EQ(5u, len);
        // Last byte 16: Final yields nothing.
        const Bytes whole = encrypt(alg, pseudoRandom(16, 4));
        ASSERT_EQ(0, kworDecInit(&ctx, alg, KEY.data(), IV.data()));
        len = sizeof out;
        ASSERT_EQ(0, kworDecUpdate(&ctx, whole.data(), 32, out, &len));
        EXPECT_EQ(16u, len);
        len = sizeof out;
        ASSERT_EQ(0, kworDecFinal(&ctx, out, &len));
        EXPECT_EQ(0u, len);
        // No input at all: Final has no held-back block.
        ASSERT_EQ(0, kworDecInit(&ctx, alg, KEY.data(), IV.data()));
        len = sizeof out;
        EXPECT_EQ(KWOR_ERR_DATA, kworDecFinal(&ctx, out, &len));
    }
}

// A last block whose pad bytes are not 1 to 16 copies of one value is a data error
// of its own, in Final, in the one-call form and in a length query; nothing is written.
TEST(CryptoCipherPadding, BadPadIsRefusedEverywhere)
{
    struct Case {
        const char* name;
        const char* lastBlock;
    };
    const Case cases[] = {
        {"pad value 0", "00112233445566778899aabbccddee00"},
        {"pad value 17", "00112233445566778899aabbccddee11"},
        {"pad value 255", "00112233445566778899aabbccddeeff"},
        {"inner pad byte differs", "00112233445566778899aabbcc030203"},
        {"first of 16 pad bytes differs", "0f101010101010101010101010101010"},
        {"pad of 2 with wrong second", "00112233445566778899aabbccdd0102"},
    };
    const Bytes first = pseudoRandom(16, 11);
    for (uint32_t padded : {AES128_CBC_PAD, AES128_ECB_PAD}) {
        const uint32_t plain = padded == AES128_CBC_PAD ? AES128_CBC : AES128_ECB;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes msg = first;
            const Bytes last = fromHex(c.lastBlock);
            msg.insert(msg.end(), last.begin(), last.end());
            const Bytes cipher = encrypt(plain, msg); // unpadded: the crafted block goes in as it is

            int rc = -1;
            EXPECT_TRUE(decrypt(padded, cipher, &rc).empty());
            EXPECT_EQ(KWOR_ERR_PADDING, rc);
            uint32_t len = 0;
            EXPECT_EQ(KWOR_ERR_PADDING,
                kworDecrypt(padded, KEY.data(), IV.data(), cipher.data(), 32, nullptr, &len));

            KWOR_ENC_CONTEXT ctx;
            ASSERT_EQ(0, kworDecInit(&ctx, padded, KEY.data(), IV.data()));
            unsigned char out[32];
            len = sizeof out;
            ASSERT_EQ(0, kworDecUpdate(&ctx, cipher.data(), 32, out, &len));
            EXPECT_EQ(16u, len);
            unsigned char fin[16];
            std::memset(fin, 0xee, sizeof fin);
            len = sizeof fin;
            EXPECT_EQ(KWOR_ERR_PADDING, kworDecFinal(&ctx, fin, &len));
            EXPECT_EQ(Bytes(16, 0xee), Bytes(fin, fin + 16));
            EXPECT_EQ(KWOR_ERR_PADDING, kworDecFinal(&ctx, nullptr, &len));
        }
    }
    // A single-block padded CBC text: the pad comes from the IV; a null IV is zero.
    Bytes block = fromHex("0102030405060708090a0b0c0d0e0f00");
    const Bytes c = encrypt(AES128_CBC, block, KEY, nullptr);
    int rc = -1;
    decrypt(AES128_CBC_PAD, c, &rc, KEY, nullptr);
    EXPECT_EQ(KWOR_ERR_PADDING, rc);
}

TEST(CryptoCipherModes, UnpaddedBlockModesNeedWholeBlocks)
{
    const Bytes msg = pseudoRandom(20, 13);
    for (uint32_t alg : {AES128_CBC, AES128_ECB}) {
        KWOR_ENC_CONTEXT ctx;
        ASSERT_EQ(0, kworEncInit(&ctx, alg, KEY.data(), IV.data()));
        unsigned char out[32];
        uint32_t len = sizeof out;
        ASSERT_EQ(0, kworEncUpdate(&ctx, msg.data(), 20, out, &len));
        EXPECT_EQ(16u, len);
        len = sizeof out;
        EXPECT_EQ(KWOR_ERR_DATA, kworEncFinal(&ctx, out, &len));
        EXPECT_EQ(0u, len);
    }
}

TEST(CryptoCipherModes, StreamModesEmitAtOnceAndContinue)
{
    const Bytes msg = pseudoRandom(21, 17);
    for (uint32_t alg : {AES128_CFB128, AES128_OFB, AES128_CFB8, AES128_CFB1, 0x01000010u}) {
        SCOPED_TRACE(alg);
        const Bytes whole = encrypt(alg, msg);
        KWOR_ENC_CONTEXT ctx;
        ASSERT_EQ(0, kworEncInit(&ctx, alg, KEY.data(), IV.data()));
        unsigned char out[32];
        uint32_t len = sizeof out;
        ASSERT_EQ(0, kworEncUpdate(&ctx, msg.data(), 5, out, &len));
        EXPECT_EQ(5u, len);
        len = sizeof out;
        ASSERT_EQ(0, kworEncUpdate(&ctx, msg.data() + 5, 16, out + 5, &len));
        EXPECT_EQ(16u, len);
        EXPECT_EQ(toHex(whole), toHex(out, 21));
        len = sizeof out;
        EXPECT_EQ(0, kworEncFinal(&ctx, out, &len));
        EXPECT_EQ(0u, len);
        // Decryption gives the input back.
        EXPECT_EQ(toHex(msg), toHex(decrypt(alg, whole)));
    }
    // OFB encryption and decryption are the same operation.
    EXPECT_EQ(toHex(encrypt(AES128_OFB, msg)), toHex(decrypt(AES128_OFB, msg)));
}

// Any split of the input over Update calls gives the one-call output, in every mode
// and direction, for every key size.
TEST(CryptoCipherModes, PiecesOfAnySizeMatchOneCall)
{
    const uint32_t modes[] = {0x01, 0x02, 0x11, 0x12, 0x21, 0x22, 0x23, 0x31};
    const std::vector<std::vector<size_t>> splits = {{1}, {3, 7}, {15, 1, 17}, {16}, {5, 32, 2}, {100}};
    for (uint32_t keyLen : {16u, 24u, 32u}) {
        const Bytes key = pseudoRandom(keyLen, keyLen);
        for (uint32_t mode : modes) {
            const uint32_t alg = 0x02000000 | (mode << 16) | keyLen;
            SCOPED_TRACE(alg);
            const bool blockAligned = mode == 0x01 || mode == 0x11;
            const Bytes msg = pseudoRandom(blockAligned ? 96 : 83, mode);
            const Bytes c = encrypt(alg, msg, key);
            for (const auto& split : splits) {
                EXPECT_EQ(toHex(c), toHex(pieces(false, alg, msg, split, key)));
                EXPECT_EQ(toHex(msg), toHex(pieces(true, alg, c, split, key)));
            }
            // The one-call forms may work in place.
            Bytes inPlace = msg;
            inPlace.resize(c.size());
            uint32_t len = (uint32_t)inPlace.size();
            ASSERT_EQ(0,
                kworEncrypt(
                    alg, key.data(), IV.data(), inPlace.data(), (uint32_t)msg.size(), inPlace.data(), &len));
            EXPECT_EQ(toHex(c), toHex(inPlace));
            len = (uint32_t)inPlace.size();
            ASSERT_EQ(0,
                kworDecrypt(alg, key.data(), IV.data(), inPlace.data(), (uint32_t)inPlace.size(),
                    inPlace.data(), &len));
            inPlace.resize(len);
            EXPECT_EQ(toHex(msg), toHex(inPlace));
        }
    }
}

// openssl enc as an independent implementation: random keys, IVs and lengths.
TEST(CryptoCipherModes, MatchesOpensslOnRandomInputs)
{
    WYR_REQUIRE_TOOL("openssl");
    wyr_test::TempDir dir;
    struct Mode {
        uint32_t byte;
        const char* name;
        bool padded;
        bool aligned;
    };
    const Mode modes[] = {
        {0x01, "ecb", false, true},
        {0x02, "ecb", true, false},
        {0x11, "cbc", false, true},
        {0x12, "cbc", true, false},
        {0x21, "cfb1", false, false},
        {0x22, "cfb8", false, false},
        {0x23, "cfb", false, false},
        {0x31, "ofb", false, false},
    };
    uint32_t seed = 1000;
    for (uint32_t keyLen : {16u, 24u, 32u}) {
        for (const Mode& m : modes) {
            for (int round = 0; round < 2; ++round) {
                ++seed;
                const Bytes key = pseudoRandom(keyLen, seed);
                const Bytes iv = pseudoRandom(16, seed * 7);
                size_t n = 1 + pseudoRandom(1, seed * 13)[0] % 200;
                if (m.aligned) n = (n + 15) / 16 * 16;
                const Bytes msg = pseudoRandom(n, seed * 31);
                const uint32_t alg = 0x02000000 | (m.byte << 16) | keyLen;
                SCOPED_TRACE(
                    std::string(m.name) + " key " + std::to_string(keyLen) + " n " + std::to_string(n));
                wyr_test::writeFile(dir.file("in"), std::string(msg.begin(), msg.end()));
                std::string cmd = "openssl enc -aes-" + std::to_string(keyLen * 8) + "-" + m.name + " -K "
                    + toHex(key) + (m.byte <= 0x02 ? std::string() : " -iv " + toHex(iv))
                    + (m.padded ? "" : " -nopad") + " -in " + dir.file("in") + " -out " + dir.file("out");
                ASSERT_EQ(0, wyr_test::run(cmd));
                const std::string expected = wyr_test::readFile(dir.file("out"));
                const Bytes ours = encrypt(alg, msg, key, iv.data());
                EXPECT_EQ(toHex(Bytes(expected.begin(), expected.end())), toHex(ours));
                EXPECT_EQ(toHex(msg), toHex(decrypt(alg, ours, nullptr, key, iv.data())));
            }
        }
    }
}

TEST(CryptoCipherModes, Rc4KeystreamRunsOnAcrossUpdates)
{
    const Bytes key = text("Key");
    const Bytes msg = text("Plaintext");
    KWOR_ENC_CONTEXT ctx;
    ASSERT_EQ(0, kworEncInit(&ctx, 0x01000003, key.data(), nullptr));
    unsigned char out[16];
    uint32_t len = 4;
    ASSERT_EQ(0, kworEncUpdate(&ctx, msg.data(), 4, out, &len));
    len = 5;
    ASSERT_EQ(0, kworEncUpdate(&ctx, msg.data() + 4, 5, out + 4, &len));
    EXPECT_EQ("bbf316e8d940af0ad3", toHex(out, 9));
    len = 16;
    EXPECT_EQ(0, kworEncFinal(&ctx, out, &len));
    EXPECT_EQ(0u, len);
}

} // namespace
