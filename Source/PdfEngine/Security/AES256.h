// AES-256 in CBC or ECB, with or without pad bytes and IV: AESV3 data (ISO 32000-2
// 7.6.3), the /UE, /OE and /Perms entries of revision 5.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Security/Crypto/kworCrypto.h"
#include "Security/SecretBytes.h"

class AES256 {
public:
    static const int CBC = 1;
    static const int ECB = 2;

    // Copies the 32-byte key; draws a 16-byte IV only when generateIV, otherwise
    // iv stays empty (a zero IV).
    AES256(const std::vector<unsigned char>& key, int chaining, bool padded, bool generateIV);
    // Wipes key, IV and generator state.
    ~AES256();

    // out = iv (if any) followed by the encryption of all of in. offset is not read;
    // length sizes the work buffer and, in ECB with pad bytes, a multiple of 16 picks
    // ECB without pad bytes. Throws when the encryption fails (an unpadded input that
    // is not whole blocks, a key that is not 32 bytes, a chaining other than 1 or 2).
    void update(
        const std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out);
    // Appends iv (if any) and the encryption of in[0, size) to *out.
    void encryptAppend(const unsigned char* in, size_t size, std::string* out);

    int chaining; // 1 CBC, 2 ECB
    KWOR_RAND_CONTEXT randomContext;
    SecretBytes key;               // 32 bytes
    std::vector<unsigned char> iv; // 16 bytes, or empty
    bool padded;
};
