// The PDF standard security handler of one document being written: revision 3
// (RC4, 128-bit key), revision 4 (crypt filter AESV2, AES-128) and revision 5
// (crypt filter AESV3, AES-256). It derives the file key and the password entries,
// gives every indirect object its key while the object is serialised, and builds
// the /Encrypt dictionary and the trailer's /ID array (ISO 32000-1 7.6; revision 5
// as defined by Extension Level 3 to ISO 32000-1).
#pragma once

#include "ObjectModel/ObjectCipher.h"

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
    // mode & 7: 3 (RC4-128), 4 (AESV2), 5 (AESV3); bit value 8: metadata in clear.
    // Returns 1 when accepted, 0 otherwise. Metadata in clear with revision 3 has no
    // reader-side meaning in ISO 32000 and throws.
    int setCryptoMode(int mode);
    int getCryptoMode() { return cryptoMode; }
    bool isMetadataEncrypted() { return metadataEncrypted; }
    // Passwords: revision 5 expects the SASLprep results, revisions 3 and 4 the bytes
    // as given. An empty owner password is replaced by 32 random bytes that are used
    // for the entries once and then wiped.
    void setupAllKeys(std::vector<unsigned char> user, std::vector<unsigned char> owner, int permissions);
    // New untyped /Encrypt dictionary, owned by the caller.
    PdfElem* getEncryptionDictionary();
    // New /ID array text for documentId and a fresh identifier, owned by the caller.
    PdfLiteral* getFileID();

    static void createDocumentId(std::vector<unsigned char>& out);
    static PdfLiteral* createInfoId(std::vector<unsigned char> id);
    static std::string appendHex(std::string& text, unsigned char byte);

    // --- revision 3 and 4 key setup (ISO 32000-1 algorithms 2, 3, 5) ----------
    void padPassword(std::vector<unsigned char> password, std::vector<unsigned char>& out);
    void computeOwnerKey(std::vector<unsigned char> paddedUser, std::vector<unsigned char> paddedOwner,
        std::vector<unsigned char>& out);
    void setupGlobalEncryptionKey(std::vector<unsigned char> documentId,
        std::vector<unsigned char> paddedUser, std::vector<unsigned char> ownerEntry, int permissions);
    void setupUserKey();
    void setupByUserPad(std::vector<unsigned char> documentId, std::vector<unsigned char> paddedUser,
        std::vector<unsigned char> ownerEntry, int permissions);

    // --- revision 5 keys and password preparation -----------------------------
    int SetUpMasterKeyAES256();
    void SetUpUserEncryptionKeyAndPasswordAES256(std::vector<unsigned char>& userPassword);
    void SetUpOwnerEncryptionKeyAndPasswordAES256(std::vector<unsigned char>& ownerPassword);
    void SetUpPermissionsAES256(int P);
    // UTF-8 bytes (at most 127) of the password prepared by SASLprep (RFC 4013);
    // throws a C string when it cannot be prepared.
    static void SASLprep(std::string password, std::vector<unsigned char>& out);
    static void SASLprep(std::wstring password, std::vector<unsigned char>& out);

    // --- per-object encryption ------------------------------------------------
    void setHashKey(int objectNumber, int generation);
    // out = the encryption of in under the current object key; under AES every call
    // gets its own random 16-byte IV, written first.
    int encryptByteArray(std::vector<unsigned char> in, std::vector<unsigned char>& out);
    // Encrypted size of n plain bytes; throws for a length whose size overflows.
    int calculateStreamSize(int n);
    // The object cipher: the encrypted size of size bytes (RC4: size; AES: IV and
    // size brought up to the next multiple of 16 with at least one pad byte), and
    // the encryption of one string or stream under the current object key appended
    // to *out (what encryptByteArray gives).
    size_t encryptedSize(size_t size) const override;
    void encryptAppend(const unsigned char* data, size_t size, std::string* out) override;
    EncryptedDataSeq* getEncryptionStream() { return dataSequence; }

    // --- reader side ----------------------------------------------------------
    void decryptByteArray(std::vector<unsigned char> in, std::vector<unsigned char>& out);
    PdfStdDecrypt* getDecryptor();
    void setupByUserPassword(std::vector<unsigned char> documentId, std::vector<unsigned char> userPassword,
        std::vector<unsigned char> ownerEntry, int P);
    void setupByOwnerPassword(std::vector<unsigned char> documentId, std::vector<unsigned char> ownerPassword,
        std::vector<unsigned char> ignored, std::vector<unsigned char> ownerEntry, int P);
    void setupByOwnerPad(std::vector<unsigned char> documentId, std::vector<unsigned char> paddedOwner,
        std::vector<unsigned char> ignored, std::vector<unsigned char> ownerEntry, int P);
    void computeUserPassword(std::vector<unsigned char> ownerPassword, std::vector<unsigned char>& out);
    void setupByEncryptionKey(std::vector<unsigned char> key, int bits);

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
    std::vector<unsigned char> objectKey;
    int objectKeyLength;
    std::vector<unsigned char> fileKey;
    std::vector<unsigned char> objectNumberBytes;
    Arc4Interface* arc4;
    MD5* md5;
    std::vector<unsigned char> ownerEntry;
    std::vector<unsigned char> userEntry;
    CryptSalt* saltSource;
    mySHA256* sha256;
    EncryptedDataSeq* dataSequence;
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
std::string EscStr(std::vector<unsigned char> bytes);
std::string CreateStr(std::vector<unsigned char> bytes);
