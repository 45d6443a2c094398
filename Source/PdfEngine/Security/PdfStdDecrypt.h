// Decryptor of one object of a document being read. Revision 3 (RC4) only: AES
// data is not decrypted (update answers false).
#pragma once

#include <memory>
#include <vector>

#include "Security/Arc4Interface.h"

class PdfStdDecrypt {
public:
    PdfStdDecrypt(const std::vector<unsigned char>& key, int offset, int length, int revision);
    ~PdfStdDecrypt();
    PdfStdDecrypt(const PdfStdDecrypt&) = delete;
    PdfStdDecrypt& operator=(const PdfStdDecrypt&) = delete;

    // out = length bytes, the decryption of in from offset; false when nothing was
    // decrypted (AES, or a range outside the input).
    bool update(
        const std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out);
    void finish(std::vector<unsigned char>& out);

    std::unique_ptr<Arc4Interface> arc4;
    bool aes;
};
