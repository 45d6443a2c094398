// The PDF standard security handler of one document being written: revision 3
// (RC4, 128-bit key), revision 4 (crypt filter AESV2, AES-128) and revision 6
// (crypt filter AESV3, AES-256). It derives the file key and the password entries,
// gives every indirect object its key while the object is serialised, and builds
// the /Encrypt dictionary and the trailer's /ID array (ISO 32000-1 7.6; revision 6
// as ISO 32000-2 7.6.4 defines it).
#pragma once

#include "ObjectModel/ObjectCipher.h"
#include "Security/SecretBytes.h"

#include <memory>
#include <string>
#include <vector>

class Arc4Interface;
class MD5;
class CryptSalt;
class mySHA256;
class EncryptedDataSeq;
class PdfStdDecrypt;
class PdfElem;
class PdfLiteral;

class PdfCryptoSecurity : public ObjectCipher {
public:
    PdfCryptoSecurity();
    ~PdfCryptoSecurity();
    PdfCryptoSecurity(const PdfCryptoSecurity&) = delete;
    PdfCryptoSecurity& operator=(const PdfCryptoSecurity&) = delete;

    // --- mode, keys, dictionary and identifiers -------------------------------
    // mode & 7: 3 (RC4-128, revision 3), 4 (AESV2, revision 4), 5 (AESV3, revision
    // 6); bit value 8: metadata in clear.
    // Returns 1 when accepted, 0 otherwise. Metadata in clear with revision 3 has no
    // reader-side meaning in ISO 32000 and throws.
    int setCryptoMode(int mode);
    int getCryptoMode() { return cryptoMode; }
    bool isMetadataEncrypted() { return metadataEncrypted; }
    // Passwords: revision 6 expects the SASLprep results, revisions 3 and 4 the bytes
    // as given (PDFDocEncoding). An empty owner password is replaced by 32 random bytes that are used
    // for the entries once and then wiped.
    void setupAllKeys(const SecretBytes& user, const SecretBytes& owner, int permissions);
    // New untyped /Encrypt dictionary, owned by the caller.
    PdfElem* getEncryptionDictionary();
    // New /ID array text for documentId and a fresh identifier, owned by the caller.
    PdfLiteral* getFileID();

    static void createDocumentId(std::vector<unsigned char>& out);
    static PdfLiteral* createInfoId(const std::vector<unsigned char>& id);
    static std::string appendHex(std::string& text, unsigned char byte);

    // --- revision 3 and 4 key setup (ISO 32000-1 algorithms 2, 3, 5) ----------
    void padPassword(const SecretBytes& password, SecretBytes& out);
    // out: /O, the padded user password under the keys made from the padded owner
    // password (or, given /O as paddedUser, the padded user password back).
    void computeOwnerKey(const std::vector<unsigned char>& paddedUser, const SecretBytes& paddedOwner,
        std::vector<unsigned char>& out);
    void setupGlobalEncryptionKey(const std::vector<unsigned char>& documentId, const SecretBytes& paddedUser,
        const std::vector<unsigned char>& ownerEntry, int permissions);
    void setupUserKey();
    void setupByUserPad(const std::vector<unsigned char>& documentId, const SecretBytes& paddedUser,
        const std::vector<unsigned char>& ownerEntry, int permissions);

    // --- revision 6 keys and password preparation -----------------------------
    int SetUpMasterKeyAES256();
    void SetUpUserEncryptionKeyAndPasswordAES256(const SecretBytes& userPassword);
    void SetUpOwnerEncryptionKeyAndPasswordAES256(const SecretBytes& ownerPassword);
    void SetUpPermissionsAES256(int P);
    // UTF-8 bytes (at most 127) of the password prepared by SASLprep (RFC 4013);
    // throws a C string when it cannot be prepared.
    static void SASLprep(const std::string& password, SecretBytes& out);
    static void SASLprep(const std::wstring& password, SecretBytes& out);

    // --- per-object encryption ------------------------------------------------
    void setHashKey(int objectNumber, int generation);
    // out = the encryption of in under the current object key; under AES every call
    // gets its own random 16-byte IV, written first.
    int encryptByteArray(const std::vector<unsigned char>& in, std::vector<unsigned char>& out);
    // Encrypted size of n plain bytes; throws for a length whose size overflows.
    int calculateStreamSize(int n);
    // The object cipher: the encrypted size of size bytes (RC4: size; AES: IV and
    // size brought up to the next multiple of 16 with at least one pad byte), and
    // the encryption of one string or stream under the current object key appended
    // to *out (what encryptByteArray gives).
    size_t encryptedSize(size_t size) const override;
    void encryptAppend(const unsigned char* data, size_t size, std::string* out) override;
    EncryptedDataSeq* getEncryptionStream() { return dataSequence.get(); }

    // --- reader side ----------------------------------------------------------
    void decryptByteArray(const std::vector<unsigned char>& in, std::vector<unsigned char>& out);
    PdfStdDecrypt* getDecryptor();
    void setupByUserPassword(const std::vector<unsigned char>& documentId, const SecretBytes& userPassword,
        const std::vector<unsigned char>& ownerEntry, int P);
    void setupByOwnerPassword(const std::vector<unsigned char>& documentId, const SecretBytes& ownerPassword,
        const std::vector<unsigned char>& ignored, const std::vector<unsigned char>& ownerEntry, int P);
    void setupByOwnerPad(const std::vector<unsigned char>& documentId, const SecretBytes& paddedOwner,
        const std::vector<unsigned char>& ignored, const std::vector<unsigned char>& ownerEntry, int P);
    void computeUserPassword(const SecretBytes& ownerPassword, SecretBytes& out);
    void setupByEncryptionKey(const SecretBytes& key, int bits);

    // --- random bytes ---------------------------------------------------------
    // n bytes from the random generator, or from testRandomSource when one is set.
    static void drawRandom(int n, std::vector<unsigned char>& out);
    // The same from source when it is not null.
    static void drawRandom(int n, std::vector<unsigned char>& out, CryptSalt* source);
    // Reproducible byte source for tests only; null (the generator) otherwise.
    static void (*testRandomSource)(unsigned char* out, int n);

    // Deletes the cipher and hash objects of the mode.
    void releaseEngines();

    // Fields, in this order.
    int revision;
    int permissions;
    std::vector<unsigned char> documentId;
    SecretBytes objectKey;
    int objectKeyLength;
    SecretBytes fileKey;
    std::vector<unsigned char> objectNumberBytes;
    std::unique_ptr<Arc4Interface> arc4;
    std::unique_ptr<MD5> md5;
    std::vector<unsigned char> ownerEntry;
    std::vector<unsigned char> userEntry;
    std::unique_ptr<CryptSalt> saltSource;
    std::unique_ptr<mySHA256> sha256;
    std::unique_ptr<EncryptedDataSeq> dataSequence;
    std::vector<unsigned char> userValidationSalt;
    std::vector<unsigned char> userKeySalt;
    std::vector<unsigned char> ownerValidationSalt;
    std::vector<unsigned char> ownerKeySalt;
    std::vector<unsigned char> aesUserEntry;
    std::vector<unsigned char> aesUserKeyEntry;
    std::vector<unsigned char> aesOwnerEntry;
    std::vector<unsigned char> aesOwnerKeyEntry;
    std::vector<unsigned char> permsEntry;
    int keyBits;
    bool metadataEncrypted;
    int cryptoMode;

    // 32-byte password pad (ISO 32000-1 algorithm 2, step a).
    static std::vector<unsigned char> pad;
    // "sAlT", appended to the object-key input for AES (ISO 32000-1 algorithm 1, step b).
    static std::vector<unsigned char> salt;
    // Four 0xFF bytes (ISO 32000-1 algorithm 2, step f).
    static std::vector<unsigned char> metadataPad;
    // Counter mixed into document identifiers.
    static int seq;
    // Digits of appendHex.
    static const char bytes[17];
};

// PDF literal string text of the bytes: "(", escaped bytes, ")".
std::string EscStr(const std::vector<unsigned char>& bytes);
std::string CreateStr(const std::vector<unsigned char>& bytes);
