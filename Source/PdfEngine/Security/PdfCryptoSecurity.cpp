// Handler life cycle, mode selection, random bytes and the revision 3 and 4 keys
// (ISO 32000-1 7.6.3.3 algorithms 2 and 3, 7.6.3.4 algorithm 5).
#include "Security/PdfCryptoSecurity.h"

#include "Security/AES.h"
#include "Security/AES256.h"
#include "Security/Arc4Interface.h"
#include "Security/CryptSalt.h"
#include "Security/EncryptedDataSeq.h"
#include "Security/MD5.h"
#include "Security/RC4.h"
#include "Security/RC4Microsoft.h"
#include "Security/Crypto/SecureWipe.h"
#include "Security/mySHA256.h"

#include <ctime>
#include <memory>

std::vector<unsigned char> PdfCryptoSecurity::pad;
std::vector<unsigned char> PdfCryptoSecurity::salt;
std::vector<unsigned char> PdfCryptoSecurity::metadataPad;
int PdfCryptoSecurity::seq = 1;
const char PdfCryptoSecurity::bytes[17] = "0123456789abcdef";
void (*PdfCryptoSecurity::testRandomSource)(unsigned char* out, int n) = nullptr;

namespace {

// ISO 32000-1 7.6.3.3, algorithm 2 step a.
const unsigned char kPasswordPad[32]
    = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E,
        0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// ISO 32000-1 7.6.2, algorithm 1 step b: "sAlT".
const unsigned char kAesSalt[4] = {0x73, 0x41, 0x6C, 0x54};

// Number of MD5 re-hashes in algorithms 2 and 3 for revisions 3 and up, and of RC4
// passes in algorithms 3 and 5.
constexpr int kRehashCount = 50;
constexpr int kRc4Passes = 20;

} // namespace

PdfCryptoSecurity::PdfCryptoSecurity()
    : revision(0), permissions(0), objectKeyLength(0), objectNumberBytes(5, 0), ownerEntry(32, 0),
      userEntry(32, 0), keyBits(0), metadataEncrypted(false), cryptoMode(0)
{
    if (pad.empty()) pad.assign(kPasswordPad, kPasswordPad + sizeof kPasswordPad);
    if (salt.empty()) salt.assign(kAesSalt, kAesSalt + sizeof kAesSalt);
    if (metadataPad.empty()) metadataPad.assign(4, 0xFF);
    seq = static_cast<int>(time(nullptr));
}

// The engines go with their unique pointers, the keys wipe themselves.
PdfCryptoSecurity::~PdfCryptoSecurity() = default;

void PdfCryptoSecurity::drawRandom(int n, std::vector<unsigned char>& out)
{
    drawRandom(n, out, nullptr);
}

void PdfCryptoSecurity::drawRandom(int n, std::vector<unsigned char>& out, CryptSalt* source)
{
    out.clear();
    if (n <= 0) return;
    if (testRandomSource) {
        out.resize(n);
        testRandomSource(out.data(), n);
        return;
    }
    std::unique_ptr<CryptSalt> own;
    if (!source) {
        own.reset(new CryptSalt());
        source = own.get();
    }
    if (source->GenSalt(n, out) != 0 || static_cast<int>(out.size()) != n)
        throw "PdfCryptoSecurity::drawRandom ::: random generator failed";
}

void PdfCryptoSecurity::releaseEngines()
{
    arc4.reset();
    md5.reset();
    sha256.reset();
    saltSource.reset();
}

int PdfCryptoSecurity::setCryptoMode(int mode)
{
    // Revision 3 has no /EncryptMetadata: a reader would derive its key without the
    // four 0xFF bytes and could never open the document.
    if ((mode & 7) == 3 && (mode & 8) != 0)
        throw "PdfCryptoSecurity::setCryptoMode ::: metadata in clear needs revision 4 or 5";

    cryptoMode = mode;
    metadataEncrypted = (mode & 8) == 0;
    releaseEngines();

    switch (mode & 7) {
    case 3:
        keyBits = 128;
        revision = 3;
        try {
            md5.reset(new MD5());
            arc4.reset(new RC4Microsoft());
        } catch (...) {
            if (!md5) {
                revision = 0;
                return 0;
            }
            arc4.reset(new RC4());
        }
        return 1;
    case 4:
        keyBits = 128;
        revision = 4;
        try {
            md5.reset(new MD5());
            arc4.reset(new RC4Microsoft());
        } catch (const char*) {
            if (!md5) {
                revision = 0;
                return 0;
            }
            arc4.reset(new RC4());
        }
        try {
            std::vector<unsigned char> zeroKey(16, 0);
            AES probe(zeroKey);
        } catch (const char*) {
            releaseEngines();
            revision = 0;
            return 0;
        }
        return 1;
    case 5:
        // AES-256 is written as revision 6 (ISO 32000-2), whose password hash
        // (algorithm 2.B) replaces the single salted SHA-256 of revision 5.
        keyBits = 256;
        revision = 6;
        try {
            md5.reset(new MD5());
            sha256.reset(new mySHA256());
            saltSource.reset(new CryptSalt());
            std::vector<unsigned char> zeroKey(32, 0);
            AES256 probe(zeroKey, AES256::CBC, false, false);
        } catch (const char*) {
            releaseEngines();
            revision = 0;
            return 0;
        }
        return 1;
    default: return 0;
    }
}

void PdfCryptoSecurity::setupAllKeys(
    const SecretBytes& user, const SecretBytes& givenOwner, int permissionWord)
{
    if (revision != 3 && revision != 4 && revision != 6)
        throw "PdfCryptoSecurity::setupAllKeys ::: no encryption mode set";
    createDocumentId(documentId);
    const int P = static_cast<int>((static_cast<unsigned int>(permissionWord) | 0xFFFFF0C0u) & ~3u);

    // An empty owner password would leave owner access open (revision 6) or derivable
    // from the identifier: it becomes 32 random bytes, used here once and then wiped.
    SecretBytes randomOwner;
    if (givenOwner.empty()) drawRandom(32, randomOwner, saltSource.get());
    const SecretBytes& owner = givenOwner.empty() ? randomOwner : givenOwner;

    if (revision == 6) {
        SetUpMasterKeyAES256();
        SetUpUserEncryptionKeyAndPasswordAES256(user);
        SetUpOwnerEncryptionKeyAndPasswordAES256(owner);
        SetUpPermissionsAES256(P);
    } else {
        SecretBytes paddedUser, paddedOwner;
        std::vector<unsigned char> entry;
        padPassword(user, paddedUser);
        padPassword(owner, paddedOwner);
        computeOwnerKey(paddedUser, paddedOwner, entry);
        setupByUserPad(documentId, paddedUser, entry, P);
    }
}

void PdfCryptoSecurity::padPassword(const SecretBytes& password, SecretBytes& out)
{
    const size_t n = password.size() < 32 ? password.size() : 32;
    out.wipe();
    out.reserve(32);
    out.assign(password.begin(), password.begin() + n);
    out.insert(out.end(), pad.begin(), pad.begin() + (32 - n));
}

void PdfCryptoSecurity::computeOwnerKey(const std::vector<unsigned char>& paddedUser,
    const SecretBytes& paddedOwner, std::vector<unsigned char>& out)
{
    if (!md5 || !arc4) throw "PdfCryptoSecurity::computeOwnerKey ::: no RC4 mode set";
    const size_t keyBytes = 16;
    SecretBytes h;
    md5->Reset();
    md5->Digest(paddedOwner, h);
    for (int i = 0; i < kRehashCount; ++i) {
        h.resize(keyBytes);
        md5->Digest(h, h);
    }
    h.resize(keyBytes);

    out = paddedUser;
    SecretBytes key(keyBytes, 0);
    for (int i = 0; i < kRc4Passes; ++i) {
        for (size_t k = 0; k < keyBytes; ++k)
            key[k] = static_cast<unsigned char>(h[k] ^ i);
        arc4->prepArc4Key(key);
        arc4->E_Arc4(out);
    }
}

void PdfCryptoSecurity::setupGlobalEncryptionKey(const std::vector<unsigned char>& docId,
    const SecretBytes& paddedUser, const std::vector<unsigned char>& entry, int P)
{
    if (!md5) throw "PdfCryptoSecurity::setupGlobalEncryptionKey ::: no RC4 mode set";
    documentId = docId;
    ownerEntry = entry;
    permissions = P;

    std::vector<unsigned char> p(4);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(static_cast<unsigned int>(P) >> (8 * i));

    SecretBytes h;
    md5->Reset();
    md5->Update(paddedUser);
    md5->Update(ownerEntry);
    md5->Update(p);
    if (!documentId.empty()) md5->Update(documentId);
    if (!metadataEncrypted) md5->Update(metadataPad);
    md5->Digest(h);
    for (int i = 0; i < kRehashCount; ++i) {
        h.resize(16);
        md5->Digest(h, h);
    }
    fileKey.wipe();
    fileKey.assign(h.begin(), h.begin() + 16);
}

void PdfCryptoSecurity::setupUserKey()
{
    if (!md5 || !arc4) throw "PdfCryptoSecurity::setupUserKey ::: no RC4 mode set";
    std::vector<unsigned char> h;
    md5->Reset();
    md5->Update(pad);
    md5->Update(documentId);
    md5->Digest(h);
    h.resize(fileKey.size());

    userEntry.assign(32, 0);
    for (size_t k = 0; k < 16 && k < h.size(); ++k)
        userEntry[k] = h[k];
    SecretBytes key(fileKey.size(), 0);
    for (int i = 0; i < kRc4Passes; ++i) {
        for (size_t k = 0; k < fileKey.size(); ++k)
            key[k] = static_cast<unsigned char>(fileKey[k] ^ i);
        arc4->prepArc4Key(key, 0, 16);
        arc4->E_Arc4(userEntry, 0, 16);
    }
}

void PdfCryptoSecurity::setupByUserPad(const std::vector<unsigned char>& docId, const SecretBytes& paddedUser,
    const std::vector<unsigned char>& entry, int P)
{
    setupGlobalEncryptionKey(docId, paddedUser, entry, P);
    setupUserKey();
}
