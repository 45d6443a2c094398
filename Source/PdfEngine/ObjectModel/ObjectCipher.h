// The cipher of the indirect object being written. While a document is encrypted,
// every string and stream of an object is encrypted on its own under that object's
// key (ISO 32000-1 7.6.2, algorithm 1); the security handler implements this and
// the document hands it out.
#pragma once

#include <cstddef>
#include <string>

class ObjectCipher {
public:
    virtual ~ObjectCipher() = default;
    // Size of the encrypted form of size plain bytes (a stream's /Length is written
    // before its data).
    virtual size_t encryptedSize(size_t size) const = 0;
    // Appends the encryption of data[0, size) under the current object's key to *out.
    // Every call is one string or stream: RC4 restarts its keystream, AES draws a
    // fresh IV.
    virtual void encryptAppend(const unsigned char* data, size_t size, std::string* out) = 0;
};
