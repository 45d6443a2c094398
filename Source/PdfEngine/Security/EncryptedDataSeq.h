// One cipher under one key: RC4 for revision 3, AES-128-CBC for revision 4 and
// AES-256-CBC for revision 5, both with pad bytes and the IV written first.
#pragma once

#include <cstddef>
#include <string>
#include <memory>
#include <vector>

#include "Security/AES.h"
#include "Security/AES256.h"
#include "Security/Arc4Interface.h"

class EncryptedDataSeq {
public:
    EncryptedDataSeq(const std::vector<unsigned char>& key, int offset, int length, int revision);
    ~EncryptedDataSeq();
    EncryptedDataSeq(const EncryptedDataSeq&) = delete;
    EncryptedDataSeq& operator=(const EncryptedDataSeq&) = delete;

    // out = the encryption of in[offset, offset + length).
    void encryptByteSequence(
        std::vector<unsigned char>& out, std::vector<unsigned char>& in, int offset, int length);
    void encryptByteSequence(std::vector<unsigned char>& out, std::vector<unsigned char>& in);
    // Appends the encryption of in[0, size) to *out.
    void encryptAppend(const unsigned char* in, size_t size, std::string* out);
    void finish() { finished = true; }
    void streamFlush() { output.clear(); }
    void streamClose() {}

    std::vector<unsigned char> output;
    std::unique_ptr<Arc4Interface> arc4;
    std::unique_ptr<AES> aes;
    std::unique_ptr<AES256> aes256;
    bool finished;
    int revision;

    // RC4 data passes through a work buffer of at most this many bytes.
    static const int CHUNK_SIZE = 4192;
};
