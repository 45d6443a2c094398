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
void wrapFileKey(std::vector<unsigned char>& hashKey, std::vector<unsigned char>& fileKey,
                 std::vector<unsigned char>& out) {
    AES256 cipher(hashKey, AES256::CBC, false, false);
    cipher.update(fileKey, 0, static_cast<int>(fileKey.size()), out);
}

}  // namespace

int PdfCryptoSecurity::SetUpMasterKeyAES256() {
    wyr::secureWipe(fileKey);
    drawRandom(32, fileKey, saltSource);
    return 0;
}

void PdfCryptoSecurity::SetUpUserEncryptionKeyAndPasswordAES256(std::vector<unsigned char>& userPassword) {
    std::vector<unsigned char> input, h, k;
    // Room for password, salt and /U, so that no reallocation leaves an unwiped copy.
    input.reserve(userPassword.size() + kSaltBytes + 48);

    drawRandom(kSaltBytes, userValidationSalt, saltSource);
    input.assign(userPassword.begin(), userPassword.end());
    input.insert(input.end(), userValidationSalt.begin(), userValidationSalt.end());
    sha256->Reset();
    sha256->Digest(input, h);
    wyr::secureWipe(input);

    drawRandom(kSaltBytes, userKeySalt, saltSource);
    aesUserEntry = h;
    aesUserEntry.insert(aesUserEntry.end(), userValidationSalt.begin(), userValidationSalt.end());
    aesUserEntry.insert(aesUserEntry.end(), userKeySalt.begin(), userKeySalt.end());

    input.assign(userPassword.begin(), userPassword.end());
    input.insert(input.end(), userKeySalt.begin(), userKeySalt.end());
    sha256->Digest(input, k);
    wyr::secureWipe(input);

    wrapFileKey(k, fileKey, aesUserKeyEntry);
    wyr::secureWipe(k);
}

void PdfCryptoSecurity::SetUpOwnerEncryptionKeyAndPasswordAES256(std::vector<unsigned char>& ownerPassword) {
    std::vector<unsigned char> input, h, k;
    input.reserve(ownerPassword.size() + kSaltBytes + 48);

    drawRandom(kSaltBytes, ownerValidationSalt, saltSource);
    input.assign(ownerPassword.begin(), ownerPassword.end());
    input.insert(input.end(), ownerValidationSalt.begin(), ownerValidationSalt.end());
    input.insert(input.end(), aesUserEntry.begin(), aesUserEntry.end());
    sha256->Reset();
    sha256->Digest(input, h);
    wyr::secureWipe(input);

    drawRandom(kSaltBytes, ownerKeySalt, saltSource);
    aesOwnerEntry = h;
    aesOwnerEntry.insert(aesOwnerEntry.end(), ownerValidationSalt.begin(), ownerValidationSalt.end());
    aesOwnerEntry.insert(aesOwnerEntry.end(), ownerKeySalt.begin(), ownerKeySalt.end());

    input.assign(ownerPassword.begin(), ownerPassword.end());
    input.insert(input.end(), ownerKeySalt.begin(), ownerKeySalt.end());
    input.insert(input.end(), aesUserEntry.begin(), aesUserEntry.end());
    sha256->Digest(input, k);
    wyr::secureWipe(input);

    wrapFileKey(k, fileKey, aesOwnerKeyEntry);
    wyr::secureWipe(k);
}

void PdfCryptoSecurity::SetUpPermissionsAES256(int P) {
    permissions = P;
    // Bytes 0-7: P extended to 64 bits, little-endian; 8: 'T'/'F' for /EncryptMetadata;
    // 9-11: "adb"; 12-15: random.
    std::vector<unsigned char> block(16, 0xFF);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<unsigned char>(static_cast<unsigned int>(P) >> (8 * i));
    block[8] = metadataEncrypted ? 'T' : 'F';
    block[9] = 'a';
    block[10] = 'd';
    block[11] = 'b';
    std::vector<unsigned char> noise;
    drawRandom(4, noise, saltSource);
    for (int i = 0; i < 4; ++i) block[12 + i] = noise[i];

    AES256 cipher(fileKey, AES256::ECB, false, false);
    cipher.update(block, 0, static_cast<int>(block.size()), permsEntry);
}

void PdfCryptoSecurity::SASLprep(std::string password, std::vector<unsigned char>& out) {
    DiduRevePasswPrep::SASLPrepare(password, out);
    wyr::secureWipe(&password[0], password.size());
}

void PdfCryptoSecurity::SASLprep(std::wstring password, std::vector<unsigned char>& out) {
    DiduRevePasswPrep::SASLPrepare(password, out);
    wyr::secureWipe(&password[0], password.size() * sizeof(wchar_t));
}
