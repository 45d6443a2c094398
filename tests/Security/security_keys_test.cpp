// Key algorithms of the standard security handler, re-computed here from ISO 32000-1
// 7.6.3 (algorithms 1, 2, 3, 5) and, for revision 5, from the AESV3 scheme of
// Extension Level 3 (one SHA-256 per password), with a recorded random source.
#include "Security/PdfCryptoSecurity.h"

#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfLiteral.h"
#include "Security/AES256.h"
#include "Security/MD5.h"
#include "Security/PasswordHash2B.h"
#include "Security/mySHA256.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// Every byte the handler draws, chunk by chunk, from a reproducible sequence.
std::vector<Bytes> g_draws;
unsigned g_counter = 0;
void recordingSource(unsigned char* out, int n)
{
    Bytes chunk(n);
    for (int i = 0; i < n; ++i)
        chunk[i] = out[i] = static_cast<unsigned char>((g_counter++ * 73u + 41u) >> 1);
    g_draws.push_back(chunk);
}

struct FixedRandom {
    FixedRandom()
    {
        g_draws.clear();
        g_counter = 0;
        PdfCryptoSecurity::testRandomSource = recordingSource;
    }
    ~FixedRandom() { PdfCryptoSecurity::testRandomSource = nullptr; }
};

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}
Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + from, b.begin() + from + n);
}

Bytes md5(const Bytes& in)
{
    MD5 m;
    Bytes copy = in, out;
    m.Digest(copy, out);
    return out;
}
Bytes sha256(const Bytes& in)
{
    mySHA256 s;
    Bytes copy = in, out;
    s.Digest(copy, out);
    return out;
}
// The revision 6 hash (algorithm 2.B).
Bytes hash2B(const Bytes& password, const Bytes& salt, const Bytes& udata)
{
    Bytes out;
    passwordHash2B(password, salt, udata, out);
    return out;
}
Bytes unhex(const std::string& text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}
// AES-256 without IV and pad bytes: CBC with a zero IV (chaining 1) or ECB (2).
Bytes aes256(const Bytes& key, int chaining, const Bytes& in)
{
    Bytes k = key, data = in, out;
    AES256 cipher(k, chaining, false, false);
    cipher.update(data, 0, static_cast<int>(data.size()), out);
    return out;
}

// RC4, written out here so that the check does not share the library's cipher.
Bytes rc4(const Bytes& key, const Bytes& in)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % key.size()]) & 255;
        std::swap(s[i], s[j]);
    }
    Bytes out(in.size());
    for (size_t k = 0, x = 0, y = 0; k < in.size(); ++k) {
        x = (x + 1) & 255;
        y = (y + s[x]) & 255;
        std::swap(s[x], s[y]);
        out[k] = in[k] ^ s[(s[x] + s[y]) & 255];
    }
    return out;
}

const Bytes kPad = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01,
    0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

Bytes padded(const Bytes& pw)
{
    Bytes out(pw.begin(), pw.begin() + std::min<size_t>(pw.size(), 32));
    out.insert(out.end(), kPad.begin(), kPad.begin() + (32 - out.size()));
    return out;
}

Bytes le32(int v)
{
    unsigned u = static_cast<unsigned>(v);
    return {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
        static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
}

// Algorithm 3 (revision 3 and up, 128-bit key).
Bytes expectedO(const Bytes& owner, const Bytes& user)
{
    Bytes h = md5(padded(owner));
    for (int i = 0; i < 50; ++i)
        h = md5(h);
    Bytes out = padded(user);
    for (int i = 0; i < 20; ++i) {
        Bytes key = h;
        for (auto& b : key)
            b ^= static_cast<unsigned char>(i);
        out = rc4(key, out);
    }
    return out;
}

// Algorithm 2.
Bytes expectedFileKey(const Bytes& user, const Bytes& O, int P, const Bytes& id, bool metadataEncrypted)
{
    Bytes in = cat(cat(cat(padded(user), O), le32(P)), id);
    if (!metadataEncrypted) in = cat(in, Bytes(4, 0xFF));
    Bytes h = md5(in);
    for (int i = 0; i < 50; ++i)
        h = md5(slice(h, 0, 16));
    return slice(h, 0, 16);
}

// Algorithm 5: the first 16 bytes of /U (the rest is arbitrary padding).
Bytes expectedU16(const Bytes& fileKey, const Bytes& id)
{
    Bytes out = md5(cat(kPad, id));
    for (int i = 0; i < 20; ++i) {
        Bytes key = fileKey;
        for (auto& b : key)
            b ^= static_cast<unsigned char>(i);
        out = rc4(key, out);
    }
    return out;
}

// Algorithm 1, step b.
Bytes expectedObjectKey(const Bytes& fileKey, int num, int gen, bool aes)
{
    Bytes in = cat(fileKey,
        {static_cast<unsigned char>(num), static_cast<unsigned char>(num >> 8),
            static_cast<unsigned char>(num >> 16), static_cast<unsigned char>(gen),
            static_cast<unsigned char>(gen >> 8)});
    if (aes) in = cat(in, {0x73, 0x41, 0x6C, 0x54});
    return slice(md5(in), 0, 16);
}

std::string hex(const Bytes& b)
{
    std::string s;
    for (unsigned char c : b)
        PdfCryptoSecurity::appendHex(s, c);
    return s;
}

std::unique_ptr<PdfCryptoSecurity> handler(int mode)
{
    std::unique_ptr<PdfCryptoSecurity> h(new PdfCryptoSecurity());
    EXPECT_EQ(h->setCryptoMode(mode), 1);
    return h;
}

std::string thrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* e) {
        return e;
    }
    return "";
}

} // namespace

TEST(SecurityModes, AcceptedAndRefusedModeWords)
{
    struct Case {
        int mode, result, revision, keyBits;
        bool metadataEncrypted;
    } cases[] = {
        {3, 1, 3, 128, true},
        {4, 1, 4, 128, true},
        {5, 1, 6, 256, true}, // AES-256 is written as revision 6
        {12, 1, 4, 128, false},
        {13, 1, 6, 256, false},
        {0, 0, 0, 0, true},
        {2, 0, 0, 0, true},
        {6, 0, 0, 0, true},
        {7, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        PdfCryptoSecurity h;
        EXPECT_EQ(h.setCryptoMode(c.mode), c.result) << c.mode;
        EXPECT_EQ(h.revision, c.revision) << c.mode;
        if (c.result) {
            EXPECT_EQ(h.keyBits, c.keyBits) << c.mode;
        }
        EXPECT_EQ(h.getCryptoMode(), c.mode);
        EXPECT_EQ(h.isMetadataEncrypted(), c.metadataEncrypted) << c.mode;
    }
    // Revision 3 has no way to tell a reader that the metadata is in clear.
    PdfCryptoSecurity h;
    EXPECT_EQ(thrownText([&] { h.setCryptoMode(11); }),
        "PdfCryptoSecurity::setCryptoMode ::: metadata in clear needs revision 4 or 5");
    EXPECT_EQ(h.revision, 0);
}

TEST(SecurityKeys, PermissionWordCompletion)
{
    struct Case {
        int word, P;
    } cases[] = {
        {0, -3904},
        {0x4 | 0x8 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | 0x800, -4},
        {0x3 | 0xC0 | static_cast<int>(0xFFFFF000u), -3904}, // bits 1, 2, 7, 8, 13-32 change nothing
        {0x4 | 0x800, -3904 | 0x4 | 0x800},
    };
    for (int mode : {3, 4, 5})
        for (const Case& c : cases) {
            auto h = handler(mode);
            h->setupAllKeys(bytesOf("u"), bytesOf("o"), c.word);
            EXPECT_EQ(h->permissions, c.P) << "mode " << mode << " word " << c.word;
        }
}

TEST(SecurityKeys, Revision3And4EntriesFollowAlgorithms2To5)
{
    struct Case {
        int mode;
        std::string user, owner;
        int word;
    } cases[] = {
        {3, "user", "owner", 0x4 | 0x10}, {3, "", "owner", 0}, {4, "user", "owner", 0xF3C},
        {12, "pw", "own", 0x4},                                // metadata in clear adds FF FF FF FF
        {4, std::string(40, 'x'), std::string(33, 'y'), 0x10}, // only 32 bytes of each count
        {3, std::string("a\0b", 3), "\x80\xff", 0x4},          // NUL and high bytes are plain bytes
    };
    FixedRandom fixed;
    for (const Case& c : cases) {
        auto h = handler(c.mode);
        h->setupAllKeys(bytesOf(c.user), bytesOf(c.owner), c.word);
        ASSERT_EQ(h->documentId.size(), 16u);
        const Bytes O = expectedO(bytesOf(c.owner), bytesOf(c.user));
        EXPECT_EQ(hex(h->ownerEntry), hex(O)) << c.mode << " " << c.user;
        const Bytes key
            = expectedFileKey(bytesOf(c.user), O, h->permissions, h->documentId, (c.mode & 8) == 0);
        EXPECT_EQ(hex(h->fileKey), hex(key));
        ASSERT_EQ(h->userEntry.size(), 32u);
        EXPECT_EQ(hex(slice(h->userEntry, 0, 16)), hex(expectedU16(key, h->documentId)));
    }
}

// An empty owner password is replaced by 32 random bytes, for every revision: the
// entries are those of that random password and nothing of it stays in the handler.
TEST(SecurityKeys, EmptyOwnerPasswordBecomesRandom)
{
    for (int mode : {3, 4}) {
        FixedRandom fixed;
        auto h = handler(mode);
        h->setupAllKeys(bytesOf("user"), Bytes(), 0);
        ASSERT_EQ(g_draws.size(), 2u); // identifier noise, then the owner password
        ASSERT_EQ(g_draws[1].size(), 32u);
        EXPECT_EQ(hex(h->ownerEntry), hex(expectedO(g_draws[1], bytesOf("user"))));
        EXPECT_NE(hex(h->ownerEntry), hex(expectedO(Bytes(), bytesOf("user"))));
    }
    {
        FixedRandom fixed;
        auto h = handler(5);
        h->setupAllKeys(bytesOf("user"), Bytes(), 0);
        ASSERT_GE(g_draws.size(), 3u);
        const Bytes owner = g_draws[1];
        ASSERT_EQ(owner.size(), 32u);
        const Bytes ovs = slice(h->aesOwnerEntry, 32, 8);
        EXPECT_EQ(hex(slice(h->aesOwnerEntry, 0, 32)), hex(hash2B(owner, ovs, h->aesUserEntry)));
        EXPECT_NE(hex(slice(h->aesOwnerEntry, 0, 32)), hex(hash2B(Bytes(), ovs, h->aesUserEntry)));
    }
    // With the real generator two documents never share /O.
    auto a = handler(4), b = handler(4);
    a->setupAllKeys(bytesOf("user"), Bytes(), 0);
    b->setupAllKeys(bytesOf("user"), Bytes(), 0);
    EXPECT_NE(hex(a->ownerEntry), hex(b->ownerEntry));
}

TEST(SecurityKeys, Revision6EntriesFollowAesV3)
{
    for (int mode : {5, 13}) {
        FixedRandom fixed;
        auto h = handler(mode);
        const Bytes user = bytesOf("caf\xC3\xA9"), owner = bytesOf("owner secret");
        h->setupAllKeys(user, owner, 0x4 | 0x10);
        // Draws: identifier noise, file key, the four salts, the permission block's bytes.
        ASSERT_EQ(g_draws.size(), 7u);
        const Bytes fileKey = g_draws[1], uvs = g_draws[2], uks = g_draws[3], ovs = g_draws[4],
                    oks = g_draws[5];
        EXPECT_EQ(hex(h->fileKey), hex(fileKey));

        const Bytes U = cat(cat(hash2B(user, uvs, Bytes()), uvs), uks);
        EXPECT_EQ(hex(h->aesUserEntry), hex(U));
        EXPECT_EQ(hex(h->aesUserKeyEntry), hex(aes256(hash2B(user, uks, Bytes()), 1, fileKey)));
        const Bytes O = cat(cat(hash2B(owner, ovs, U), ovs), oks);
        EXPECT_EQ(hex(h->aesOwnerEntry), hex(O));
        EXPECT_EQ(hex(h->aesOwnerKeyEntry), hex(aes256(hash2B(owner, oks, U), 1, fileKey)));
        // Not the single salted SHA-256 of revision 5.
        EXPECT_NE(hex(slice(U, 0, 32)), hex(sha256(cat(user, uvs))));

        Bytes perms = cat(le32(h->permissions), Bytes(4, 0xFF));
        perms = cat(perms, bytesOf(mode == 5 ? "Tadb" : "Fadb"));
        perms = cat(perms, g_draws[6]);
        EXPECT_EQ(hex(h->permsEntry), hex(aes256(fileKey, 2, perms)));
        EXPECT_EQ(h->aesUserKeyEntry.size(), 32u);
        EXPECT_EQ(h->permsEntry.size(), 16u);
    }
}

TEST(SecurityKeys, Revision5EntriesAreFreshPerDocument)
{
    auto a = handler(5), b = handler(5);
    a->setupAllKeys(bytesOf("u"), bytesOf("o"), 0);
    b->setupAllKeys(bytesOf("u"), bytesOf("o"), 0);
    EXPECT_NE(hex(a->fileKey), hex(b->fileKey));
    EXPECT_NE(hex(a->aesUserEntry), hex(b->aesUserEntry));
    EXPECT_NE(hex(a->aesOwnerEntry), hex(b->aesOwnerEntry));
    EXPECT_NE(hex(a->permsEntry), hex(b->permsEntry));
}

TEST(SecurityKeys, ObjectKeys)
{
    FixedRandom fixed;
    for (int mode : {3, 4}) {
        auto h = handler(mode);
        h->setupAllKeys(bytesOf("u"), bytesOf("o"), 0);
        for (int num : {1, 7, 300, 65536 + 2, 16777216 + 5}) {
            h->setHashKey(num, 0);
            EXPECT_EQ(h->objectKeyLength, 16);
            // Only the low three bytes of the number enter the key.
            EXPECT_EQ(hex(h->objectKey), hex(expectedObjectKey(h->fileKey, num & 0xFFFFFF, 0, mode == 4)))
                << num;
        }
        h->setHashKey(16777216 + 5, 0);
        const Bytes big = h->objectKey;
        h->setHashKey(5, 0);
        EXPECT_EQ(hex(h->objectKey), hex(big));
    }
    auto h = handler(5);
    h->setupAllKeys(bytesOf("u"), bytesOf("o"), 0);
    h->setHashKey(9, 0);
    EXPECT_EQ(hex(h->objectKey), hex(h->fileKey));
    EXPECT_EQ(h->objectKeyLength, 32);
}

TEST(SecurityKeys, ReaderSideRegainsKeysAndUserPassword)
{
    for (const std::string user : {"secret", ""}) {
        auto writer = handler(3);
        writer->setupAllKeys(bytesOf(user), bytesOf("boss"), 0x4);
        auto reader = handler(3);
        reader->setupByOwnerPassword(
            writer->documentId, bytesOf("boss"), Bytes(), writer->ownerEntry, writer->permissions);
        EXPECT_EQ(hex(reader->fileKey), hex(writer->fileKey));
        EXPECT_EQ(hex(reader->userEntry), hex(writer->userEntry));
        SecretBytes regained;
        reader->computeUserPassword(bytesOf("boss"), regained);
        EXPECT_EQ(std::string(regained.begin(), regained.end()), user);

        auto byUser = handler(3);
        byUser->setupByUserPassword(
            writer->documentId, bytesOf(user), writer->ownerEntry, writer->permissions);
        EXPECT_EQ(hex(byUser->fileKey), hex(writer->fileKey));

        // RC4 strings decrypt back under the same object key.
        writer->setHashKey(12, 0);
        byUser->setHashKey(12, 0);
        Bytes enc, dec;
        writer->encryptByteArray(bytesOf("Hello (world)"), enc);
        byUser->decryptByteArray(enc, dec);
        EXPECT_EQ(std::string(dec.begin(), dec.end()), "Hello (world)");
    }
}

// An /O longer than 32 bytes (as in a revision 5 file) whose decryption begins with
// the whole pad: the search for the pad compares no byte past the pad's 32.
TEST(SecurityKeys, ComputeUserPasswordReadsNoFurtherThanThePad)
{
    auto h = handler(3);
    Bytes wanted = kPad, entry;
    SecretBytes paddedOwner;
    wanted.insert(wanted.end(), 16, 'A');
    h->padPassword(bytesOf("boss"), paddedOwner);
    h->computeOwnerKey(wanted, paddedOwner, entry); // the passes are XORs: applied again they undo
    ASSERT_EQ(entry.size(), 48u);
    h->ownerEntry = entry;
    SecretBytes regained;
    h->computeUserPassword(bytesOf("boss"), regained);
    EXPECT_EQ(hex(regained), hex(wanted)); // no tail of 32 bytes or fewer is a pad prefix
}

// The identifier keeps its form (16 bytes, 32 lower-case hex digits in /ID) and
// differs even when the time and the counter are the same.
TEST(SecurityIds, IdentifiersAreUniqueAndWellFormed)
{
    const int savedSeq = PdfCryptoSecurity::seq;
    Bytes a, b;
    PdfCryptoSecurity::createDocumentId(a);
    PdfCryptoSecurity::seq = savedSeq;
    PdfCryptoSecurity::createDocumentId(b);
    ASSERT_EQ(a.size(), 16u);
    ASSERT_EQ(b.size(), 16u);
    EXPECT_NE(hex(a), hex(b));
    EXPECT_EQ(PdfCryptoSecurity::seq, savedSeq + 1);

    std::unique_ptr<PdfLiteral> id(PdfCryptoSecurity::createInfoId(a));
    const std::string text = id->producePdfCharacterSequence();
    ASSERT_EQ(text.size(), 70u);
    EXPECT_EQ(text.substr(0, 2), "[<");
    EXPECT_EQ(text.substr(2, 32), hex(a));
    EXPECT_EQ(text.substr(34, 2), "><");
    EXPECT_EQ(text.substr(68), ">]");
    for (size_t i : {size_t(2), size_t(36)})
        for (size_t k = i; k < i + 32; ++k)
            EXPECT_TRUE(isdigit(text[k]) || (text[k] >= 'a' && text[k] <= 'f')) << text;
    EXPECT_NE(text.substr(2, 32), text.substr(36, 32));

    auto h = handler(4);
    h->setupAllKeys(bytesOf("u"), bytesOf("o"), 0);
    std::unique_ptr<PdfLiteral> fileId(h->getFileID());
    EXPECT_EQ(fileId->producePdfCharacterSequence().substr(2, 32), hex(h->documentId));
}

// Two revision 3 documents made one right after the other with the same passwords
// and permissions get different identifiers, hence different file keys and RC4
// keystreams.
TEST(SecurityIds, SamePasswordsInTheSameSecondGiveDifferentKeys)
{
    for (int mode : {3, 4}) {
        auto a = handler(mode);
        auto b = handler(mode);
        a->setupAllKeys(bytesOf("same"), bytesOf("same owner"), 0);
        b->setupAllKeys(bytesOf("same"), bytesOf("same owner"), 0);
        EXPECT_EQ(hex(a->ownerEntry), hex(b->ownerEntry));
        EXPECT_NE(hex(a->documentId), hex(b->documentId));
        EXPECT_NE(hex(a->fileKey), hex(b->fileKey));
        a->setHashKey(5, 0);
        b->setHashKey(5, 0);
        Bytes x, y;
        a->encryptByteArray(bytesOf("identical plain text"), x);
        b->encryptByteArray(bytesOf("identical plain text"), y);
        EXPECT_NE(hex(x), hex(y));
    }
}

TEST(SecurityIds, AppendHexAndEscStr)
{
    std::string s = "x";
    EXPECT_EQ(PdfCryptoSecurity::appendHex(s, 0x00), "x00");
    EXPECT_EQ(PdfCryptoSecurity::appendHex(s, 0x7F), "x007f");
    EXPECT_EQ(PdfCryptoSecurity::appendHex(s, 0x80), "x007f80");
    EXPECT_EQ(PdfCryptoSecurity::appendHex(s, 0xFF), "x007f80ff");
    EXPECT_EQ(s, "x007f80ff");

    EXPECT_EQ(EscStr(Bytes()), "()");
    const Bytes in = {'a', 0, '(', ')', '\\', '\b', '\t', '\n', '\f', '\r', 0x80, 0xFF};
    const char expected[] = "(a\0\\(\\)\\\\\\b\\t\\n\\f\\r\x80\xff)";
    EXPECT_EQ(EscStr(in), std::string(expected, sizeof expected - 1));
}

TEST(SecurityDictionary, EntriesInOrder)
{
    struct Case {
        int mode;
        std::vector<std::string> keys;
        std::vector<std::string> absent;
    } cases[] = {
        {3, {"/Filter/Standard", "/O (", "/U (", "/P -3904", "/R 3", "/V 2", "/Length 128"},
            {"/CF", "/EncryptMetadata"}},
        {4,
            {"/Filter/Standard", "/O (", "/U (", "/P -3904", "/R 4", "/V 4", "/Length 128", "/CF", "/StdCF",
                "/Length 16", "/AuthEvent/DocOpen", "/CFM/AESV2", "/StrF/StdCF", "/StmF/StdCF"},
            {"/EncryptMetadata", "/OE", "/Perms"}},
        {12, {"/R 4", "/EncryptMetadata false", "/V 4"}, {}},
        {5,
            {"/Filter/Standard", "/O (", "/OE (", "/U (", "/UE (", "/P -3904", "/Perms (", "/R 6", "/V 5",
                "/Length 256", "/CF", "/Length 32", "/CFM/AESV3", "/StrF/StdCF", "/StmF/StdCF"},
            {"/EncryptMetadata"}},
        {13, {"/R 6", "/EncryptMetadata false", "/V 5"}, {}},
    };
    for (const Case& c : cases) {
        auto h = handler(c.mode);
        h->setupAllKeys(bytesOf("u"), bytesOf("o"), 0);
        std::unique_ptr<PdfElem> dict(h->getEncryptionDictionary());
        std::string text;
        dict->producePdfCharacterSequence(&text, nullptr);
        size_t at = 0;
        for (const std::string& k : c.keys) {
            const size_t found = text.find(k, at);
            EXPECT_NE(found, std::string::npos) << c.mode << ": " << k << " after " << at << " in " << text;
            if (found != std::string::npos) at = found + 1;
        }
        for (const std::string& k : c.absent)
            EXPECT_EQ(text.find(k), std::string::npos) << c.mode << ": " << k;
    }
}

TEST(SecurityStreams, CalculateStreamSize)
{
    auto rc4h = handler(3);
    for (int n : {0, 1, 100, INT_MAX})
        EXPECT_EQ(rc4h->calculateStreamSize(n), n);
    for (int mode : {4, 5}) {
        auto h = handler(mode);
        struct Case {
            int n, size;
        } cases[] = {{0, 32}, {1, 32}, {15, 32}, {16, 48}, {17, 48}, {100, 128}, {INT_MAX - 32, 0x7FFFFFF0}};
        for (const Case& c : cases)
            EXPECT_EQ(h->calculateStreamSize(c.n), c.size) << c.n;
        for (int n : {INT_MAX - 31, INT_MAX, -1, INT_MIN})
            EXPECT_EQ(thrownText([&] { h->calculateStreamSize(n); }),
                "PdfCryptoSecurity::calculateStreamSize ::: stream length out of range")
                << n;
    }
}

TEST(SecurityStreams, Rc4RestartsForEveryStringAndStream)
{
    auto h = handler(3);
    h->setupAllKeys(bytesOf("u"), bytesOf("o"), 0);
    h->setHashKey(4, 0);
    Bytes a, b, big;
    h->encryptByteArray(bytesOf("same bytes"), a);
    h->encryptByteArray(bytesOf("same bytes"), b);
    EXPECT_EQ(hex(a), hex(b));
    EXPECT_EQ(hex(a), hex(rc4(h->objectKey, bytesOf("same bytes"))));
    Bytes plain(10000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<unsigned char>(i * 7);
    h->encryptByteArray(plain, big);
    EXPECT_EQ(hex(big), hex(rc4(h->objectKey, plain)));
    Bytes empty;
    h->encryptByteArray(Bytes(), empty);
    EXPECT_TRUE(empty.empty());
}

// Decrypts with openssl, which shares no code with the library.
std::string opensslDecrypt(const char* cipher, const Bytes& key, const Bytes& data, bool* ok)
{
    wyr_test::TempDir dir;
    const Bytes iv = slice(data, 0, 16);
    wyr_test::writeFile(dir.file("in"), std::string(data.begin() + 16, data.end()));
    std::string out;
    const int rc = wyr_test::run(std::string("openssl enc -d -") + cipher + " -K " + hex(key) + " -iv "
            + hex(iv) + " -in " + dir.file("in") + " -out " + dir.file("out"),
        &out);
    *ok = rc == 0;
    return wyr_test::readFile(dir.file("out"));
}

TEST(SecurityStreams, AesGivesEveryStringItsOwnIvAndPadsAsIso32000)
{
    WYR_REQUIRE_TOOL("openssl");
    for (int mode : {4, 5}) {
        auto h = handler(mode);
        h->setupAllKeys(bytesOf("u"), bytesOf("o"), 0);
        h->setHashKey(3, 0);
        std::vector<std::string> ivs;
        for (int n : {0, 1, 15, 16, 17, 100, 5000}) {
            std::string plain(n, '\0');
            for (int i = 0; i < n; ++i)
                plain[i] = static_cast<char>('a' + i % 26);
            Bytes out;
            h->encryptByteArray(bytesOf(plain), out);
            ASSERT_EQ(static_cast<int>(out.size()), h->calculateStreamSize(n)) << n;
            ivs.push_back(hex(slice(out, 0, 16)));
            bool ok = false;
            const std::string back
                = opensslDecrypt(mode == 4 ? "aes-128-cbc" : "aes-256-cbc", h->objectKey, out, &ok);
            EXPECT_TRUE(ok) << "mode " << mode << " n " << n;
            EXPECT_EQ(back, plain) << "mode " << mode << " n " << n;
        }
        // Another object, and the same bytes twice.
        h->setHashKey(4, 0);
        Bytes x, y;
        h->encryptByteArray(bytesOf("same"), x);
        h->encryptByteArray(bytesOf("same"), y);
        ivs.push_back(hex(slice(x, 0, 16)));
        ivs.push_back(hex(slice(y, 0, 16)));
        EXPECT_NE(hex(x), hex(y));
        for (size_t i = 0; i < ivs.size(); ++i)
            for (size_t k = i + 1; k < ivs.size(); ++k)
                EXPECT_NE(ivs[i], ivs[k]) << "mode " << mode;
    }
}

TEST(SecurityStreams, EncryptingWithoutKeysIsRefused)
{
    PdfCryptoSecurity h;
    Bytes out;
    EXPECT_NE(thrownText([&] { h.encryptByteArray(bytesOf("x"), out); }), "");
    EXPECT_NE(thrownText([&] { h.setupAllKeys(bytesOf("u"), bytesOf("o"), 0); }), "");
    // A mode without keys: no object key may come from the object number alone.
    for (int mode : {3, 4, 5}) {
        auto keyless = handler(mode);
        EXPECT_EQ(
            thrownText([&] { keyless->setHashKey(1, 0); }), "PdfCryptoSecurity::setHashKey ::: no file key")
            << mode;
        out.assign(3, 'z');
        EXPECT_NE(thrownText([&] { keyless->encryptByteArray(bytesOf("plain"), out); }), "") << mode;
    }
}

// /UE, /OE and /Perms undone by openssl: the file key and the permission block.
TEST(SecurityKeys, Revision6EntriesDecryptWithOpenssl)
{
    WYR_REQUIRE_TOOL("openssl");
    auto h = handler(5);
    const Bytes user = bytesOf("u5"), owner = bytesOf("o5");
    h->setupAllKeys(user, owner, 0x4);
    auto decrypt = [](const char* cipher, const Bytes& key, const Bytes& data) {
        wyr_test::TempDir dir;
        wyr_test::writeFile(dir.file("in"), std::string(data.begin(), data.end()));
        std::string log;
        const std::string iv
            = std::string(cipher).find("cbc") != std::string::npos ? " -iv " + std::string(32, '0') : "";
        EXPECT_EQ(wyr_test::run(std::string("openssl enc -d -nopad -") + cipher + " -K " + hex(key) + iv
                          + " -in " + dir.file("in") + " -out " + dir.file("out"),
                      &log),
            0)
            << log;
        const std::string out = wyr_test::readFile(dir.file("out"));
        return Bytes(out.begin(), out.end());
    };
    const Bytes uks = slice(h->aesUserEntry, 40, 8), oks = slice(h->aesOwnerEntry, 40, 8);
    EXPECT_EQ(hex(decrypt("aes-256-cbc", hash2B(user, uks, Bytes()), h->aesUserKeyEntry)), hex(h->fileKey));
    EXPECT_EQ(hex(decrypt("aes-256-cbc", hash2B(owner, oks, h->aesUserEntry), h->aesOwnerKeyEntry)),
        hex(h->fileKey));
    const Bytes perms = decrypt("aes-256-ecb", h->fileKey, h->permsEntry);
    ASSERT_EQ(perms.size(), 16u);
    EXPECT_EQ(hex(slice(perms, 0, 4)), hex(le32(h->permissions)));
    EXPECT_EQ(hex(slice(perms, 4, 4)), "ffffffff");
    EXPECT_EQ(std::string(perms.begin() + 8, perms.begin() + 12), "Tadb");
}

// Algorithm 2.B against qpdf's own revision 6 files: the hash of each password with
// the validation salt of /U (and, for the owner, the 48 bytes of /U) is the first 32
// bytes of /U and /O. One pair kept from such a file, then fresh files with
// passwords of several lengths (each takes its own sequence of SHA-256, -384, -512).
TEST(SecurityKeys, Hash2BMatchesQpdf)
{
    {
        const Bytes U
            = unhex("6b3cdbf691e6f8391947ba30ec504b40fa1205123f6b2edf57ae3f424e1bce35160c54c67a9672c7"
                    "91cdf565612e3a57");
        const Bytes O
            = unhex("6afcb9347b04a18572c0fdf63dfc261b4780d0eec3d22ca04c2d8debd7702572bbb2e32aac132263"
                    "478431e9af1dbf30");
        EXPECT_EQ(hex(hash2B(bytesOf("\xC3\xBCser"), slice(U, 32, 8), Bytes())), hex(slice(U, 0, 32)));
        EXPECT_EQ(hex(hash2B(bytesOf("owner"), slice(O, 32, 8), U)), hex(slice(O, 0, 32)));
    }
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    const std::pair<std::string, std::string> passwords[]
        = {{"", "o"}, {"u", "owner password of some length"},
            {"\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", std::string(100, 'x')}};
    for (const auto& p : passwords) {
        const std::string user = p.first, owner = p.second;
        SCOPED_TRACE(user + " / " + owner);
        std::string log;
        ASSERT_EQ(wyr_test::run("qpdf --encrypt " + wyr_test::shellQuote(user) + " "
                          + wyr_test::shellQuote(owner) + " 256 -- --empty " + dir.file("r6.pdf"),
                      &log),
            0)
            << log;
        std::string entries;
        ASSERT_EQ(wyr_test::run(std::string(wyr_test::debianPython())
                          + " -c 'import sys,pikepdf; e=pikepdf.open(sys.argv[1], "
                            "password=sys.argv[2]).trailer.Encrypt; "
                            "print(bytes(e.U).hex(), bytes(e.O).hex(), int(e.R))' "
                          + dir.file("r6.pdf") + " " + wyr_test::shellQuote(owner),
                      &entries),
            0)
            << entries;
        std::istringstream in(entries);
        std::string u, o;
        int r = 0;
        in >> u >> o >> r;
        ASSERT_EQ(r, 6);
        const Bytes U = unhex(u), O = unhex(o);
        ASSERT_EQ(U.size(), 48u);
        EXPECT_EQ(hex(hash2B(bytesOf(user), slice(U, 32, 8), Bytes())), hex(slice(U, 0, 32)));
        EXPECT_EQ(hex(hash2B(bytesOf(owner), slice(O, 32, 8), U)), hex(slice(O, 0, 32)));
    }
}
