// The cipher and hash classes over byte vectors: output sizes and IV prefixes of AES
// and AES256 in every setting, decryption by openssl and by our own interface, the
// the RC4 engines against each other and against published keystreams, the hash
// objects' reuse and ranges, and refusals that would otherwise read or write past
// a vector.
#include <gtest/gtest.h>

#include <memory>

#include "Security/AES.h"
#include "Security/AES256.h"
#include "Security/CryptSalt.h"
#include "Security/MD5.h"
#include "Security/RC4.h"
#include "Security/RC4Microsoft.h"
#include "Security/mySHA256.h"
#include "TestSupport.h"
#include "crypto_test_util.h"

using namespace crypto_test;

namespace {

Bytes kworDecryptAll(uint32_t alg, const Bytes& key, const unsigned char* iv, const Bytes& in)
{
    Bytes out(in.size());
    uint32_t n = (uint32_t)out.size();
    EXPECT_EQ(0, kworDecrypt(alg, key.data(), iv, in.data(), (uint32_t)in.size(), out.data(), &n));
    out.resize(n);
    return out;
}

TEST(CryptoAes, UpdateSizesIvPrefixAndRoundTrip)
{
    Bytes key = pseudoRandom(16, 1);
    AES aes(key);
    ASSERT_EQ(16u, aes.iv.size());
    const size_t sizes[][2] = {{0, 32}, {15, 32}, {16, 48}, {17, 48}, {1000, 1024}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s[0]);
        Bytes in = pseudoRandom(s[0], (uint32_t)s[0] + 5), out;
        aes.update(in, 0, (int)in.size(), out);
        ASSERT_EQ(s[1], out.size());
        EXPECT_EQ(aes.iv, Bytes(out.begin(), out.begin() + 16)); // same IV on every update
        const Bytes body(out.begin() + 16, out.end());
        EXPECT_EQ(toHex(in), toHex(kworDecryptAll(0x02120010, key, aes.iv.data(), body)));
    }
    // The empty input: the IV and the encryption of sixteen 16s.
    Bytes empty, out;
    aes.update(empty, 0, 0, out);
    EXPECT_EQ(
        Bytes(16, 16), kworDecryptAll(0x02110010, key, aes.iv.data(), Bytes(out.begin() + 16, out.end())));

    // Objects made one after another draw different IVs.
    AES other(key);
    EXPECT_NE(aes.iv, other.iv);
}

TEST(CryptoAes, OpensslDecryptsWhatWeWrite)
{
    WYR_REQUIRE_TOOL("openssl");
    wyr_test::TempDir dir;
    for (int keyBits : {128, 256}) {
        Bytes key = pseudoRandom(keyBits / 8, keyBits);
        Bytes in = pseudoRandom(77, 3), out, iv;
        if (keyBits == 128) {
            AES aes(key);
            aes.update(in, 0, (int)in.size(), out);
            iv = aes.iv;
        } else {
            AES256 aes(key, AES256::CBC, true, true);
            aes.update(in, 0, (int)in.size(), out);
            iv = aes.iv;
        }
        wyr_test::writeFile(dir.file("c"), std::string(out.begin() + 16, out.end()));
        std::string plain;
        ASSERT_EQ(0,
            wyr_test::run("openssl enc -d -aes-" + std::to_string(keyBits) + "-cbc -K " + toHex(key) + " -iv "
                + toHex(iv) + " -in " + dir.file("c") + " -out " + dir.file("p")));
        plain = wyr_test::readFile(dir.file("p"));
        EXPECT_EQ(toHex(in), toHex(Bytes(plain.begin(), plain.end()))) << keyBits;
    }
}

TEST(CryptoAes256, EverySetting)
{
    Bytes key = pseudoRandom(32, 9);
    struct Case {
        int chaining;
        bool padded;
        bool iv;
        size_t in;
        size_t out;
        uint32_t decAlg;
    };
    const Case cases[] = {
        {AES256::ECB, true, false, 16, 16, 0x02010020}, // a multiple of 16: no pad block
        {AES256::ECB, true, false, 20, 32, 0x02020020},
        {AES256::ECB, false, false, 16, 16, 0x02010020}, // /Perms
        {AES256::CBC, false, false, 32, 32, 0x02110020}, // /UE, /OE: no IV, a zero one
        {AES256::CBC, true, true, 0, 32, 0x02120020},
        {AES256::CBC, true, true, 32, 64, 0x02120020},
        {AES256::CBC, true, true, 33, 64, 0x02120020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chaining) + (c.padded ? " padded " : " plain ") + std::to_string(c.in));
        AES256 aes(key, c.chaining, c.padded, c.iv);
        EXPECT_EQ(c.iv ? 16u : 0u, aes.iv.size());
        Bytes in = pseudoRandom(c.in, (uint32_t)c.in + 1), out;
        aes.update(in, 0, (int)in.size(), out);
        ASSERT_EQ(c.out, out.size());
        if (c.in == 0) continue;
        const Bytes body(out.begin() + aes.iv.size(), out.end());
        EXPECT_EQ(toHex(in), toHex(kworDecryptAll(c.decAlg, key, c.iv ? aes.iv.data() : nullptr, body)));
    }
    // Unpadded CBC of the 32-byte file key decrypts with a zero IV.
    AES256 ue(key, AES256::CBC, false, false);
    Bytes fileKey = pseudoRandom(32, 77), out;
    ue.update(fileKey, 0, 32, out);
    const Bytes zeroIv(16, 0);
    EXPECT_EQ(fileKey, kworDecryptAll(0x02110020, key, zeroIv.data(), out));
}

TEST(CryptoAes256, RefusesWhatItCannotEncrypt)
{
    Bytes key = pseudoRandom(32, 9), shortKey = pseudoRandom(16, 9), in = pseudoRandom(20, 1), out;
    AES256 cbc(key, AES256::CBC, false, false);
    EXPECT_THROW(cbc.update(in, 0, 20, out), const char*); // not whole blocks
    AES256 odd(key, 3, true, false);
    EXPECT_THROW(odd.update(in, 0, 20, out), const char*);
    AES256 small(shortKey, AES256::CBC, true, true);
    EXPECT_THROW(small.update(in, 0, 20, out), const char*);
    Bytes empty;
    AES none(empty);
    EXPECT_THROW(none.update(in, 0, 20, out), const char*);
}

TEST(CryptoRc4, EnginesAgreeWithPublishedKeystreams)
{
    // RFC 6229, key 0x0102030405: offsets 0 and 240.
    const Bytes key = fromHex("0102030405");
    RC4 plain;
    RC4Microsoft ms;
    plain.prepArc4Key(key);
    ms.prepArc4Key(key);
    Bytes a(256, 0), b(256, 0);
    plain.E_Arc4(a);
    ms.E_Arc4(b);
    EXPECT_EQ("b2396305f03dc027ccc3524a0a1118a8", toHex(Bytes(a.begin(), a.begin() + 16)));
    EXPECT_EQ("28cb1132c96ce286421dcaadb8b69eae", toHex(Bytes(a.begin() + 240, a.begin() + 256)));
    EXPECT_EQ(a, b);

    // "Key" / "Plaintext", keyed through a range of a longer vector.
    std::unique_ptr<Arc4Interface> engines[]
        = {std::unique_ptr<Arc4Interface>(new RC4), std::unique_ptr<Arc4Interface>(new RC4Microsoft)};
    for (auto& e : engines) {
        e->prepArc4Key(text("xxKeyyy"), 2, 3);
        Bytes msg = text("Plaintext"), out(9);
        e->E_Arc4(msg, out);
        EXPECT_EQ("bbf316e8d940af0ad3", toHex(out));
        // Fresh schedule, second pass gives the input back; the keystream runs on
        // across calls.
        e->prepArc4Key(text("Key"));
        Bytes buf = out;
        e->E_Arc4(buf, 0, 4);
        e->E_Arc4(buf, 4, 5);
        EXPECT_EQ(text("Plaintext"), buf);
    }
}

// Key bytes past 256 take no part in the key schedule.
TEST(CryptoRc4, KeyBytesPast256HaveNoEffect)
{
    const Bytes longKey = pseudoRandom(300, 21);
    const Bytes first256(longKey.begin(), longKey.begin() + 256);
    RC4_CONTEXT a, b;
    RC4SetupKey(&a, longKey.data(), longKey.size());
    RC4SetupKey(&b, first256.data(), first256.size());
    Bytes x(64, 0), y(64, 0);
    RC4GenStream(&a, x.data(), x.data(), x.size());
    RC4GenStream(&b, y.data(), y.data(), y.size());
    EXPECT_EQ(x, y);
    RC4 engine;
    engine.prepArc4Key(longKey);
    Bytes z(64, 0);
    engine.E_Arc4(z);
    EXPECT_EQ(x, z);
}

TEST(CryptoRc4, RangesTouchOnlyTheirBytes)
{
    std::unique_ptr<Arc4Interface> engines[]
        = {std::unique_ptr<Arc4Interface>(new RC4), std::unique_ptr<Arc4Interface>(new RC4Microsoft)};
    for (auto& e : engines) {
        e->prepArc4Key(text("secret"));
        Bytes buf(20, 0xaa);
        e->E_Arc4(buf, 5, 10);
        for (size_t k = 0; k < 20; ++k) {
            if (k < 5 || k >= 15) {
                EXPECT_EQ(0xaa, buf[k]) << k;
            }
        }
        Bytes in = pseudoRandom(8, 2), out(12, 0x11);
        e->E_Arc4(in, 2, 4, out, 7);
        for (size_t k = 0; k < 12; ++k) {
            if (k < 7 || k >= 11) {
                EXPECT_EQ(0x11, out[k]) << k;
            }
        }

        // Out of range or empty: refused, nothing overrun.
        Bytes small(4);
        EXPECT_THROW(e->E_Arc4(in, 6, 4, out, 0), const char*);
        EXPECT_THROW(e->E_Arc4(in, 0, 8, small, 0), const char*);
        EXPECT_THROW(e->E_Arc4(in, small), const char*);
        EXPECT_THROW(e->E_Arc4(in, -1, 2), const char*);
        EXPECT_THROW(e->prepArc4Key(Bytes()), const char*);
        EXPECT_THROW(e->prepArc4Key(text("abc"), 2, 2), const char*);
    }
}

TEST(CryptoHashClasses, DigestResetsAndRanges)
{
    MD5 md5;
    Bytes out;
    md5.Digest(out);
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", toHex(out));
    Bytes abc = text("abc");
    md5.Digest(abc, out);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", toHex(out));
    md5.Digest(abc, abc); // in and out the same vector
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", toHex(abc));
    Bytes data = text("xyabcz");
    md5.Update(data, 2, 3);
    md5.Digest(out);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", toHex(out));
    EXPECT_THROW(md5.Update(data, 4, 3), const char*);
    EXPECT_THROW(md5.Update(data, -1, 1), const char*);

    mySHA256 sha;
    sha.Digest(out);
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", toHex(out));
    Bytes a = text("ab"), c = text("c"), empty;
    sha.Update(a);
    sha.Update(empty);
    sha.Update(c);
    sha.Digest(out);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", toHex(out));
    Bytes msg = text("abc");
    sha.Digest(msg, msg);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", toHex(msg));
}

TEST(CryptoSalt, DrawsFreshBytes)
{
    CryptSalt a, b;
    Bytes x, y, z;
    EXPECT_EQ(0, a.GenSalt(32, x));
    EXPECT_EQ(0, a.GenSalt(32, y));
    EXPECT_EQ(0, b.GenSalt(32, z));
    EXPECT_EQ(32u, x.size());
    EXPECT_NE(x, y);
    EXPECT_NE(x, z);
    EXPECT_NE(Bytes(32, 0), x);
    EXPECT_EQ(0, a.GenSalt(0, x));
    EXPECT_TRUE(x.empty());
}

} // namespace
