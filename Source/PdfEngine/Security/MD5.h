// MD5 (RFC 1321) over byte vectors; reusable: every Digest starts the next message.
#pragma once

#include <vector>

#include "Security/Crypto/Md5Hash.h"

class MD5 {
public:
    MD5();
    // Wipes the context (it may hold password or key bytes).
    ~MD5();

    void Reset();
    void Update(const std::vector<unsigned char>& data);
    // data bytes offset to offset + length - 1; out-of-range arguments throw.
    void Update(const std::vector<unsigned char>& data, int offset, int length);
    // out = the 16-byte digest; then Reset.
    void Digest(std::vector<unsigned char>& out);
    // Update(in), then Digest(out); in and out may be the same vector.
    void Digest(const std::vector<unsigned char>& in, std::vector<unsigned char>& out);

    MD5_CONTEXT context;
};
