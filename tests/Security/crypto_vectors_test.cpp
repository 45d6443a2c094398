// Published test vectors, each run through the one-call form and through Update fed
// one byte at a time: FIPS 197 appendix C, NIST SP 800-38A F.1 to F.4 (AES-128),
// RFC 1321 A.5, FIPS 180-4 examples, RFC 6229 and the classic "Key"/"Plaintext" RC4.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Security/Crypto/AesBlock.h"
#include "Security/Crypto/Md5Hash.h"
#include "Security/Crypto/ShaHash.h"
#include "Security/Crypto/kworCrypto.h"
#include "crypto_test_util.h"

using namespace crypto_test;

namespace {

struct CipherVector {
    const char* name;
    uint32_t algorithm;
    const char* key;
    const char* iv; // "" for none
    const char* plain;
    const char* cipher;
};

const char* const SP_KEY = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const SP_IV = "000102030405060708090a0b0c0d0e0f";
const char* const SP_PLAIN = "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                             "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

const CipherVector cipherVectors[] = {
    {"FIPS-197 C.1 AES-128", 0x02010010, "000102030405060708090a0b0c0d0e0f", "",
        "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2 AES-192", 0x02010018, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
        "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3 AES-256", 0x02010020, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
        "", "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"SP 800-38A F.1.1 ECB-AES128", 0x02010010, SP_KEY, "", SP_PLAIN,
        "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
        "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {"SP 800-38A F.2.1 CBC-AES128", 0x02110010, SP_KEY, SP_IV, SP_PLAIN,
        "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    // F.3.1: the 16 one-bit segments are the first two bytes, 6bc1 -> 68b3.
    {"SP 800-38A F.3.1 CFB1-AES128", 0x02210010, SP_KEY, SP_IV, "6bc1", "68b3"},
    {"SP 800-38A F.3.7 CFB8-AES128", 0x02220010, SP_KEY, SP_IV, "6bc1bee22e409f96e93d7e117393172aae2d",
        "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
    {"SP 800-38A F.3.13 CFB128-AES128", 0x02230010, SP_KEY, SP_IV, SP_PLAIN,
        "3b3fd92eb72dad20333449f8e83cfb4a c8a64537a0b3a93fcde3cdad9f1ce58b"
        "26751f67a3cbb140b1808cf187a4f4df c04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"SP 800-38A F.4.1 OFB-AES128", 0x02310010, SP_KEY, SP_IV, SP_PLAIN,
        "3b3fd92eb72dad20333449f8e83cfb4a 7789508d16918f03f53c52dac54ed825"
        "9740051e9c5fecf64344f7a82260edcc 304c6528f659c77866a510d9c1d6ae5e"},
    // RFC 6229, key 0x0102030405: keystream at offsets 0 and 16 (plain text zero).
    {"RFC 6229 RC4 40-bit key", 0x01000005, "0102030405", "",
        "00000000000000000000000000000000 00000000000000000000000000000000",
        "b2396305f03dc027ccc3524a0a1118a8 6982944f18fc82d589c403a47a0d0919"},
    {"RC4 Key/Plaintext", 0x01000003, "4b6579", "", "506c61696e74657874", "bbf316e8d940af0ad3"},
};

// Init, then Update with one byte per call, then Final; the bytes as they come out.
Bytes bytewise(bool decrypt, uint32_t algorithm, const Bytes& key, const Bytes& iv, const Bytes& in)
{
    KWOR_ENC_CONTEXT ctx;
    const unsigned char* ivp = iv.empty() ? nullptr : iv.data();
    EXPECT_EQ(0,
        decrypt ? kworDecInit(&ctx, algorithm, key.data(), ivp)
                : kworEncInit(&ctx, algorithm, key.data(), ivp));
    Bytes out;
    unsigned char buf[32];
    for (unsigned char b : in) {
        uint32_t n = sizeof buf;
        EXPECT_EQ(0, decrypt ? kworDecUpdate(&ctx, &b, 1, buf, &n) : kworEncUpdate(&ctx, &b, 1, buf, &n));
        out.insert(out.end(), buf, buf + n);
    }
    uint32_t n = sizeof buf;
    EXPECT_EQ(0, decrypt ? kworDecFinal(&ctx, buf, &n) : kworEncFinal(&ctx, buf, &n));
    out.insert(out.end(), buf, buf + n);
    return out;
}

Bytes oneCall(bool decrypt, uint32_t algorithm, const Bytes& key, const Bytes& iv, const Bytes& in)
{
    Bytes out(in.size() + 16);
    uint32_t n = (uint32_t)out.size();
    const unsigned char* ivp = iv.empty() ? nullptr : iv.data();
    const int rc = decrypt
        ? kworDecrypt(algorithm, key.data(), ivp, in.data(), (uint32_t)in.size(), out.data(), &n)
        : kworEncrypt(algorithm, key.data(), ivp, in.data(), (uint32_t)in.size(), out.data(), &n);
    EXPECT_EQ(0, rc);
    out.resize(n);
    return out;
}

TEST(CryptoVectors, CiphersOneCallAndBytewise)
{
    for (const CipherVector& v : cipherVectors) {
        SCOPED_TRACE(v.name);
        const Bytes key = fromHex(v.key), iv = fromHex(v.iv), plain = fromHex(v.plain),
                    cipher = fromHex(v.cipher);
        EXPECT_EQ(toHex(cipher), toHex(oneCall(false, v.algorithm, key, iv, plain)));
        EXPECT_EQ(toHex(cipher), toHex(bytewise(false, v.algorithm, key, iv, plain)));
        EXPECT_EQ(toHex(plain), toHex(oneCall(true, v.algorithm, key, iv, cipher)));
        EXPECT_EQ(toHex(plain), toHex(bytewise(true, v.algorithm, key, iv, cipher)));
    }
}

// The block functions themselves, in place and apart, both directions, on the
// processor's AES instructions (where it has them) and on the table-driven code.
TEST(CryptoVectors, AesBlockFunctionsFips197)
{
    using BlockFunction = void (*)(const AES_SCHEDULE*, const unsigned char*, unsigned char*);
    const struct {
        const char* road;
        BlockFunction encrypt, decrypt;
    } roads[] = {{"dispatched", AESEncryptBlock, AESDecryptBlock},
        {"portable", AESEncryptBlockPortable, AESDecryptBlockPortable}};
    for (const auto& road : roads) {
        for (int k = 0; k < 3; ++k) {
            const CipherVector& v = cipherVectors[k];
            SCOPED_TRACE(std::string(road.road) + " " + v.name);
            const Bytes key = fromHex(v.key), plain = fromHex(v.plain), cipher = fromHex(v.cipher);
            AES_SCHEDULE enc, dec;
            AESExpandKeyEnc(key.data(), (AES_KEYLEN)key.size(), &enc);
            AESExpandKeyDec(key.data(), (AES_KEYLEN)key.size(), &dec);
            EXPECT_EQ(key.size() / 4 + 6, enc.rounds);
            unsigned char out[16], buf[16];
            road.encrypt(&enc, plain.data(), out);
            EXPECT_EQ(toHex(cipher), toHex(out, 16));
            std::memcpy(buf, plain.data(), 16);
            road.encrypt(&enc, buf, buf);
            EXPECT_EQ(toHex(cipher), toHex(buf, 16));
            road.decrypt(&dec, buf, buf);
            EXPECT_EQ(toHex(plain), toHex(buf, 16));
        }
    }
}

// Both roads agree on keys and blocks beyond the published vectors.
TEST(CryptoVectors, AesAcceleratedAndPortableAgree)
{
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (unsigned char)(seed >> 16);
    };
    for (unsigned keyLength : {16u, 24u, 32u}) {
        for (int trial = 0; trial < 50; ++trial) {
            unsigned char key[32], block[16];
            for (unsigned char& b : key)
                b = next();
            for (unsigned char& b : block)
                b = next();
            AES_SCHEDULE enc, dec;
            AESExpandKeyEnc(key, keyLength, &enc);
            AESExpandKeyDec(key, keyLength, &dec);
            unsigned char fast[16], portable[16];
            AESEncryptBlock(&enc, block, fast);
            AESEncryptBlockPortable(&enc, block, portable);
            ASSERT_EQ(toHex(portable, 16), toHex(fast, 16)) << keyLength << " byte key, trial " << trial;
            AESDecryptBlock(&dec, block, fast);
            AESDecryptBlockPortable(&dec, block, portable);
            ASSERT_EQ(toHex(portable, 16), toHex(fast, 16)) << keyLength << " byte key, trial " << trial;
        }
        // CBC runs of 1 to 9 blocks, written in place, against block by block.
        for (size_t blocks = 1; blocks <= 9; ++blocks) {
            unsigned char key[32], iv[16];
            Bytes data(16 * blocks);
            for (unsigned char& b : key)
                b = next();
            for (unsigned char& b : iv)
                b = next();
            for (unsigned char& b : data)
                b = next();
            AES_SCHEDULE enc;
            AESExpandKeyEnc(key, keyLength, &enc);
            Bytes expected(data.size());
            unsigned char chain[16];
            std::memcpy(chain, iv, 16);
            for (size_t b = 0; b < blocks; ++b) {
                unsigned char x[16];
                for (int k = 0; k < 16; ++k)
                    x[k] = data[16 * b + k] ^ chain[k];
                AESEncryptBlockPortable(&enc, x, &expected[16 * b]);
                std::memcpy(chain, &expected[16 * b], 16);
            }
            unsigned char runChain[16];
            std::memcpy(runChain, iv, 16);
            AESEncryptBlocksCbc(&enc, runChain, data.data(), data.data(), blocks);
            ASSERT_EQ(toHex(expected.data(), expected.size()), toHex(data.data(), data.size()))
                << keyLength << " byte key, " << blocks << " blocks";
            EXPECT_EQ(toHex(chain, 16), toHex(runChain, 16));
        }
    }
}

struct HashVector {
    const char* name;
    uint32_t type;
    const char* message;
    const char* digest;
};

const char* const TWO_BLOCK = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

const HashVector hashVectors[] = {
    {"MD5 empty", KWOR_HASH_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"MD5 abc", KWOR_HASH_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"SHA-1 abc", KWOR_HASH_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"SHA-1 56 bytes", KWOR_HASH_SHA1, TWO_BLOCK, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"SHA-224 abc", KWOR_HASH_SHA224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"SHA-224 56 bytes", KWOR_HASH_SHA224, TWO_BLOCK,
        "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {"SHA-256 abc", KWOR_HASH_SHA256, "abc",
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"SHA-256 56 bytes", KWOR_HASH_SHA256, TWO_BLOCK,
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(CryptoVectors, HashesOneCallAndBytewise)
{
    for (const HashVector& v : hashVectors) {
        SCOPED_TRACE(v.name);
        const Bytes msg = text(v.message);
        const size_t len = std::strlen(v.digest) / 2;
        static const unsigned char none = 0;
        unsigned char out[32];
        ASSERT_EQ(0, kworHashData(v.type, msg.empty() ? &none : msg.data(), (uint32_t)msg.size(), out));
        EXPECT_EQ(v.digest, toHex(out, len));

        KWOR_HASH_CONTEXT ctx;
        ASSERT_EQ(0, kworHashInit(&ctx, v.type));
        for (unsigned char b : msg)
            ASSERT_EQ(0, kworHashUpdate(&ctx, &b, 1));
        ASSERT_EQ(0, kworHashFinal(&ctx, out));
        EXPECT_EQ(v.digest, toHex(out, len));
    }
}

// The primitive MD5_* and SHA_* functions under the interface give the same digests.
TEST(CryptoVectors, HashPrimitivesOneCallAndBytewise)
{
    for (const HashVector& v : hashVectors) {
        SCOPED_TRACE(v.name);
        const Bytes msg = text(v.message);
        const size_t len = std::strlen(v.digest) / 2;
        for (int bytewiseFeed = 0; bytewiseFeed < 2; ++bytewiseFeed) {
            unsigned char out[32];
            if (v.type == KWOR_HASH_MD5) {
                MD5_CONTEXT c;
                MD5_Init(&c);
                if (bytewiseFeed)
                    for (unsigned char b : msg)
                        MD5_Update(&c, &b, 1);
                else
                    MD5_Update(&c, msg.data(), msg.size());
                MD5_Final(&c, out);
            } else {
                SHA_CONTEXT c;
                SHA_Init(&c, (SHA_ALGID)len);
                if (bytewiseFeed)
                    for (unsigned char b : msg)
                        SHA_Update(&c, &b, 1);
                else
                    SHA_Update(&c, msg.data(), msg.size());
                SHA_Final(&c, out);
            }
            EXPECT_EQ(v.digest, toHex(out, len));
        }
    }
}

} // namespace
