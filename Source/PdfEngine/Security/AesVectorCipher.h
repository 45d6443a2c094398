// What AES and AES256 share: a random IV drawn from a generator context of the
// object's own, and the one-call encryption of a byte range written after the IV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Security/Crypto/kworCrypto.h"

namespace wyr {

// Seeds context (flags 0x101, no seed) and fills out with n random bytes.
// Throws where (the caller's exception text) when the generator cannot deliver.
void seedAndDraw(KWOR_RAND_CONTEXT& context, int n, std::vector<unsigned char>& out, const char* where);

// Appends iv followed by the encryption of in[0, size) under algorithm (an AES
// identifier) to out, a byte string or vector; a null IV when iv is empty. An empty
// input gives iv and, in a padded mode, the encryption of one block of sixteen 16s.
// Throws where (the caller's exception text), leaving out as it was, when the key
// is shorter than the identifier's key length or the cipher refuses the input.
template <class Bytes>
void aesEncryptAppend(uint32_t algorithm, const std::vector<unsigned char>& key,
    const std::vector<unsigned char>& iv, const unsigned char* in, size_t size, Bytes& out,
    const char* where);

// out = iv followed by the encryption of all of in (aesEncryptAppend).
void aesEncryptVector(uint32_t algorithm, const std::vector<unsigned char>& key,
    const std::vector<unsigned char>& iv, const std::vector<unsigned char>& in,
    std::vector<unsigned char>& out, const char* where);

} // namespace wyr
