// SHA-256 (FIPS 180-4) over byte vectors; reusable: every Digest starts the next message.
#pragma once

#include <vector>

#include "Security/Crypto/kworCrypto.h"

class mySHA256 {
public:
    mySHA256();
    // Wipes the context (it may hold password or key bytes).
    ~mySHA256();

    void Reset();
    // Hashes a copy of all bytes; an empty vector adds nothing.
    void Update(const std::vector<unsigned char>& data);
    // out = the 32-byte digest; then Reset.
    void Digest(std::vector<unsigned char>& out);
    // Update(in), then Digest(out); in and out may be the same vector.
    void Digest(const std::vector<unsigned char>& in, std::vector<unsigned char>& out);

    KWOR_HASH_CONTEXT context;
};
