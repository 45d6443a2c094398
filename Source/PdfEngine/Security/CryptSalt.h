// Random bytes for salts and keys, from a generator context of its own.
#pragma once

#include <vector>

#include "Security/Crypto/kworCrypto.h"

class CryptSalt {
public:
    CryptSalt();
    // Wipes the generator state.
    ~CryptSalt();

    // out = n random bytes; returns the generator's result code (0 on success).
    // Throws when the generator cannot deliver (out would not be random).
    int GenSalt(int n, std::vector<unsigned char>& out);

    KWOR_RAND_CONTEXT context;
};
