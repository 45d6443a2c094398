// What AES and AES256 share: a random IV drawn from a generator context of the
// object's own, and the one-call encryption of a byte vector written after the IV.
#pragma once

#include <cstdint>
#include <vector>

#include "Security/Crypto/kworCrypto.h"

namespace wyr {

// Seeds context (flags 0x101, no seed) and fills out with n random bytes.
// Throws where (the caller's exception text) when the generator cannot deliver.
void seedAndDraw(KWOR_RAND_CONTEXT& context, int n, std::vector<unsigned char>& out, const char* where);

// out = iv followed by the encryption of all of in under algorithm (an AES
// identifier); a null IV when iv is empty. workLength sizes the work buffer (it is
// raised to what the cipher needs). An empty input gives iv and, in a padded mode,
// the encryption of one block of sixteen 16s. Throws where (the caller's exception
// text) when the key is shorter than the identifier's key length or the cipher
// refuses the input.
void aesEncryptVector(uint32_t algorithm, const std::vector<unsigned char>& key,
    const std::vector<unsigned char>& iv, const std::vector<unsigned char>& in, int workLength,
    std::vector<unsigned char>& out, const char* where);

} // namespace wyr
