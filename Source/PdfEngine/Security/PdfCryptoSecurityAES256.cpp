// Revision 6 (AESV3, AES-256): the random file key and the /U, /UE, /O, /OE and
// /Perms entries (ISO 32000-2 7.6.4.4, algorithms 8 to 10, with the hash of algorithm
// 2.B), and SASLprep of the passwords (RFC 4013).
#include "Security/PdfCryptoSecurity.h"

#include "Security/AES256.h"
#include "Security/CryptSalt.h"
#include "Security/DiduRevePasswPrep.h"
#include "Security/PasswordHash2B.h"
#include "Security/Crypto/SecureWipe.h"
#include "Security/mySHA256.h"

namespace {

constexpr int kSaltBytes = 8;

// The two entries of one password (algorithm 8 for the user, 9 for the owner, whose
// extra is /U): draws the validation salt and the key salt; entry = the hash (2.B) of
// password, validation salt and extra, then both salts (48 bytes); keyEntry = the
// file key under AES-256-CBC, zero IV, no pad bytes, keyed with the hash of password,
// key salt and extra (32 bytes).
void passwordEntries(CryptSalt* saltSource, const SecretBytes& password,
    const std::vector<unsigned char>& extra, const SecretBytes& fileKey,
    std::vector<unsigned char>& validationSalt, std::vector<unsigned char>& keySalt,
    std::vector<unsigned char>& entry, std::vector<unsigned char>& keyEntry)
{
    SecretBytes h, k;
    PdfCryptoSecurity::drawRandom(kSaltBytes, validationSalt, saltSource);
    passwordHash2B(password, validationSalt, extra, h);

    PdfCryptoSecurity::drawRandom(kSaltBytes, keySalt, saltSource);
    entry.assign(h.begin(), h.end());
    entry.insert(entry.end(), validationSalt.begin(), validationSalt.end());
    entry.insert(entry.end(), keySalt.begin(), keySalt.end());

    passwordHash2B(password, keySalt, extra, k);
    AES256 cipher(k, AES256::CBC, false, false);
    cipher.update(fileKey, 0, static_cast<int>(fileKey.size()), keyEntry);
}

} // namespace

int PdfCryptoSecurity::SetUpMasterKeyAES256()
{
    fileKey.wipe();
    drawRandom(32, fileKey, saltSource.get());
    return 0;
}

void PdfCryptoSecurity::SetUpUserEncryptionKeyAndPasswordAES256(const SecretBytes& userPassword)
{
    passwordEntries(saltSource.get(), userPassword, std::vector<unsigned char>(), fileKey, userValidationSalt,
        userKeySalt, aesUserEntry, aesUserKeyEntry);
}

void PdfCryptoSecurity::SetUpOwnerEncryptionKeyAndPasswordAES256(const SecretBytes& ownerPassword)
{
    passwordEntries(saltSource.get(), ownerPassword, aesUserEntry, fileKey, ownerValidationSalt, ownerKeySalt,
        aesOwnerEntry, aesOwnerKeyEntry);
}

void PdfCryptoSecurity::SetUpPermissionsAES256(int P)
{
    permissions = P;
    // Bytes 0-7: P extended to 64 bits, little-endian; 8: 'T'/'F' for /EncryptMetadata;
    // 9-11: "adb"; 12-15: random.
    std::vector<unsigned char> block(16, 0xFF);
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<unsigned char>(static_cast<unsigned int>(P) >> (8 * i));
    block[8] = metadataEncrypted ? 'T' : 'F';
    block[9] = 'a';
    block[10] = 'd';
    block[11] = 'b';
    std::vector<unsigned char> noise;
    drawRandom(4, noise, saltSource.get());
    for (int i = 0; i < 4; ++i)
        block[12 + i] = noise[i];

    AES256 cipher(fileKey, AES256::ECB, false, false);
    cipher.update(block, 0, static_cast<int>(block.size()), permsEntry);
}

void PdfCryptoSecurity::SASLprep(const std::string& password, SecretBytes& out)
{
    out.wipe();
    DiduRevePasswPrep::SASLPrepare(password, out);
}

void PdfCryptoSecurity::SASLprep(const std::wstring& password, SecretBytes& out)
{
    out.wipe();
    DiduRevePasswPrep::SASLPrepare(password, out);
}
