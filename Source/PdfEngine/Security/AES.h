// AES-128-CBC with pad bytes and a random IV of its own: the AESV2 crypt filter
// (ISO 32000-1 7.6.2). Every update is a complete encryption under the same key and IV.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Security/Crypto/kworCrypto.h"
#include "Security/SecretBytes.h"

class AES {
public:
    // Copies the 16-byte key and draws the 16-byte IV.
    explicit AES(const std::vector<unsigned char>& key);
    // Wipes key, IV and generator state.
    ~AES();

    // out = iv followed by the AES-128-CBC encryption of all of in with pad bytes
    // (an empty input gives iv and one block of sixteen 16s). offset is not read;
    // length only sizes the work buffer. Throws when the encryption fails.
    void update(
        const std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out);
    // Appends iv and the encryption of in[0, size) to *out.
    void encryptAppend(const unsigned char* in, size_t size, std::string* out);

    KWOR_RAND_CONTEXT randomContext;
    SecretBytes key;               // 16 bytes
    std::vector<unsigned char> iv; // 16 bytes
};
