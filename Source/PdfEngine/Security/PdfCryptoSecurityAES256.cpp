// Revision 5 (AESV3, AES-256, one SHA-256 per password): the random file key and the
// /U, /UE, /O, /OE and /Perms entries (ISO 32000-1 Extension Level 3, 3.5.2
// algorithms 3.8 to 3.10), and SASLprep of the passwords (RFC 4013).
#include "Security/PdfCryptoSecurity.h"

#include "Security/AES256.h"
#include "Security/CryptSalt.h"
#include "Security/DiduRevePasswPrep.h"
#include "Security/SecureWipe.h"
#include "Security/mySHA256.h"

namespace {

constexpr int kSaltBytes = 8;

// AES-256-CBC, zero IV, no pad bytes: the 32-byte file key under a password hash.
void wrapFileKey(
    std::vector<unsigned char>& hashKey, std::vector<unsigned char>& fileKey, std::vector<unsigned char>& out)
{
    AES256 cipher(hashKey, AES256::CBC, false, false);
    cipher.update(fileKey, 0, static_cast<int>(fileKey.size()), out);
}

// SHA-256 of password, salt and extra (/U when hashing for the owner, else empty),
// laid out in one buffer with room for all three, so that no reallocation leaves an
// unwiped copy; the buffer is wiped after.
void saltedHash(mySHA256& sha, const std::vector<unsigned char>& password,
    const std::vector<unsigned char>& salt, const std::vector<unsigned char>& extra,
    std::vector<unsigned char>& out)
{
    std::vector<unsigned char> input;
    input.reserve(password.size() + salt.size() + extra.size());
    input.assign(password.begin(), password.end());
    input.insert(input.end(), salt.begin(), salt.end());
    input.insert(input.end(), extra.begin(), extra.end());
    sha.Digest(input, out);
    wyr::secureWipe(input);
}

} // namespace

int PdfCryptoSecurity::SetUpMasterKeyAES256()
{
    wyr::secureWipe(fileKey);
    drawRandom(32, fileKey, saltSource);
    return 0;
}

void PdfCryptoSecurity::SetUpUserEncryptionKeyAndPasswordAES256(std::vector<unsigned char>& userPassword)
{
    const std::vector<unsigned char> none;
    std::vector<unsigned char> h, k;

    drawRandom(kSaltBytes, userValidationSalt, saltSource);
    sha256->Reset();
    saltedHash(*sha256, userPassword, userValidationSalt, none, h);

    drawRandom(kSaltBytes, userKeySalt, saltSource);
    aesUserEntry = h;
    aesUserEntry.insert(aesUserEntry.end(), userValidationSalt.begin(), userValidationSalt.end());
    aesUserEntry.insert(aesUserEntry.end(), userKeySalt.begin(), userKeySalt.end());

    saltedHash(*sha256, userPassword, userKeySalt, none, k);
    wrapFileKey(k, fileKey, aesUserKeyEntry);
    wyr::secureWipe(k);
}

void PdfCryptoSecurity::SetUpOwnerEncryptionKeyAndPasswordAES256(std::vector<unsigned char>& ownerPassword)
{
    std::vector<unsigned char> h, k;

    drawRandom(kSaltBytes, ownerValidationSalt, saltSource);
    sha256->Reset();
    saltedHash(*sha256, ownerPassword, ownerValidationSalt, aesUserEntry, h);

    drawRandom(kSaltBytes, ownerKeySalt, saltSource);
    aesOwnerEntry = h;
    aesOwnerEntry.insert(aesOwnerEntry.end(), ownerValidationSalt.begin(), ownerValidationSalt.end());
    aesOwnerEntry.insert(aesOwnerEntry.end(), ownerKeySalt.begin(), ownerKeySalt.end());

    saltedHash(*sha256, ownerPassword, ownerKeySalt, aesUserEntry, k);
    wrapFileKey(k, fileKey, aesOwnerKeyEntry);
    wyr::secureWipe(k);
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
    drawRandom(4, noise, saltSource);
    for (int i = 0; i < 4; ++i)
        block[12 + i] = noise[i];

    AES256 cipher(fileKey, AES256::ECB, false, false);
    cipher.update(block, 0, static_cast<int>(block.size()), permsEntry);
}

void PdfCryptoSecurity::SASLprep(std::string password, std::vector<unsigned char>& out)
{
    DiduRevePasswPrep::SASLPrepare(password, out);
    wyr::secureWipe(&password[0], password.size());
}

void PdfCryptoSecurity::SASLprep(std::wstring password, std::vector<unsigned char>& out)
{
    DiduRevePasswPrep::SASLPrepare(password, out);
    wyr::secureWipe(&password[0], password.size() * sizeof(wchar_t));
}
