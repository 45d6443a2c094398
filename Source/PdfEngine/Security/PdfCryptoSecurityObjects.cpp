// Per-object encryption of strings and streams (ISO 32000-1 7.6.2, algorithm 1) and
// the reader-side key setup (algorithms 6 and 7).
#include "Security/PdfCryptoSecurity.h"

#include "Security/Arc4Interface.h"
#include "Security/EncryptedDataSeq.h"
#include "Security/MD5.h"
#include "Security/PdfStdDecrypt.h"
#include "Security/Crypto/SecureWipe.h"

#include <climits>
#include <memory>

void PdfCryptoSecurity::setHashKey(int objectNumber, int generation)
{
    // Without a file key the object keys would come from the object number alone.
    if (fileKey.empty()) throw "PdfCryptoSecurity::setHashKey ::: no file key";
    // Revisions 5 and 6 (AES-256) encrypt every object under the file key itself.
    if (revision == 5 || revision == 6) {
        objectKey = fileKey;
        objectKeyLength = 32;
        if (!dataSequence) dataSequence.reset(new EncryptedDataSeq(objectKey, 0, 32, 5));
        return;
    }
    if (revision != 3 && revision != 4) throw "PdfCryptoSecurity::setHashKey ::: no encryption mode set";

    // Object number: low three bytes, generation: low two bytes, both little-endian.
    objectNumberBytes.assign(5, 0);
    objectNumberBytes[0] = static_cast<unsigned char>(objectNumber);
    objectNumberBytes[1] = static_cast<unsigned char>(objectNumber >> 8);
    objectNumberBytes[2] = static_cast<unsigned char>(objectNumber >> 16);
    objectNumberBytes[3] = static_cast<unsigned char>(generation);
    objectNumberBytes[4] = static_cast<unsigned char>(generation >> 8);

    md5->Reset();
    md5->Update(fileKey);
    md5->Update(objectNumberBytes);
    if (revision == 4) md5->Update(salt);
    md5->Digest(objectKey);
    objectKeyLength = fileKey.size() + 5 < 16 ? static_cast<int>(fileKey.size()) + 5 : 16;
    objectKey.resize(objectKeyLength);

    dataSequence.reset();
    dataSequence.reset(new EncryptedDataSeq(objectKey, 0, objectKeyLength, revision));
}

void PdfCryptoSecurity::encryptAppend(const unsigned char* data, size_t size, std::string* out)
{
    if (objectKeyLength <= 0 || static_cast<int>(objectKey.size()) < objectKeyLength)
        throw "PdfCryptoSecurity::encryptByteArray ::: no object key";
    // A fresh sequence for every string and stream: RC4 restarts its keystream, and
    // each AES cipher draws its own random IV (ISO 32000-1 7.6.2).
    dataSequence.reset();
    dataSequence.reset(new EncryptedDataSeq(objectKey, 0, objectKeyLength, revision));
    dataSequence->encryptAppend(data, size, out);
    dataSequence->finish();
}

int PdfCryptoSecurity::encryptByteArray(const std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    std::string encrypted;
    encryptAppend(in.data(), in.size(), &encrypted);
    out.assign(encrypted.begin(), encrypted.end());
    return static_cast<int>(out.size());
}

size_t PdfCryptoSecurity::encryptedSize(size_t size) const
{
    if (revision != 4 && revision != 5 && revision != 6) return size;
    return (size & ~static_cast<size_t>(15)) + 32;
}

int PdfCryptoSecurity::calculateStreamSize(int n)
{
    if (revision != 4 && revision != 5 && revision != 6) return n;
    // IV (16) + n brought up to the next multiple of 16 with at least one pad byte.
    if (n < 0 || n > INT_MAX - 32)
        throw "PdfCryptoSecurity::calculateStreamSize ::: stream length out of range";
    return static_cast<int>(encryptedSize(static_cast<size_t>(n)));
}

PdfStdDecrypt* PdfCryptoSecurity::getDecryptor()
{
    return new PdfStdDecrypt(objectKey, 0, objectKeyLength, revision);
}

void PdfCryptoSecurity::decryptByteArray(
    const std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    std::unique_ptr<PdfStdDecrypt> decryptor(getDecryptor());
    std::vector<unsigned char> tail;
    decryptor->update(in, 0, static_cast<int>(in.size()), out);
    decryptor->finish(tail);
    out.insert(out.end(), tail.begin(), tail.end());
}

void PdfCryptoSecurity::setupByUserPassword(const std::vector<unsigned char>& docId,
    const SecretBytes& userPassword, const std::vector<unsigned char>& entry, int P)
{
    SecretBytes padded;
    padPassword(userPassword, padded);
    setupByUserPad(docId, padded, entry, P);
}

void PdfCryptoSecurity::setupByOwnerPassword(const std::vector<unsigned char>& docId,
    const SecretBytes& ownerPassword, const std::vector<unsigned char>& ignored,
    const std::vector<unsigned char>& entry, int P)
{
    SecretBytes padded;
    padPassword(ownerPassword, padded);
    setupByOwnerPad(docId, padded, ignored, entry, P);
}

void PdfCryptoSecurity::setupByOwnerPad(const std::vector<unsigned char>& docId,
    const SecretBytes& paddedOwner, const std::vector<unsigned char>&,
    const std::vector<unsigned char>& entry, int P)
{
    // Each of the twenty RC4 passes of algorithm 3 is an XOR with a keystream, so
    // applying them to /O gives back the padded user password.
    SecretBytes paddedUser;
    computeOwnerKey(entry, paddedOwner, paddedUser);
    setupByUserPad(docId, paddedUser, entry, P);
}

void PdfCryptoSecurity::computeUserPassword(const SecretBytes& ownerPassword, SecretBytes& out)
{
    SecretBytes paddedOwner, paddedUser;
    padPassword(ownerPassword, paddedOwner);
    computeOwnerKey(ownerEntry, paddedOwner, paddedUser);
    // The pad is 32 bytes: only the last 32 bytes or fewer can be a prefix of it (an
    // /O of another length is compared no further than the pad reaches).
    size_t end = paddedUser.size();
    for (size_t i = 0; i < paddedUser.size(); ++i) {
        if (paddedUser.size() - i > pad.size()) continue;
        bool isPad = true;
        for (size_t k = 0; i + k < paddedUser.size(); ++k)
            if (paddedUser[i + k] != pad[k]) {
                isPad = false;
                break;
            }
        if (isPad) {
            end = i;
            break;
        }
    }
    out.wipe();
    out.assign(paddedUser.begin(), paddedUser.begin() + end);
}

void PdfCryptoSecurity::setupByEncryptionKey(const SecretBytes& key, int bits)
{
    const size_t n = bits > 0 ? static_cast<size_t>(bits / 8) : 0;
    if (n > key.size()) throw "PdfCryptoSecurity::setupByEncryptionKey ::: key shorter than its bit count";
    fileKey.wipe();
    fileKey.assign(key.begin(), key.begin() + n);
}
