// SHA-1, SHA-224 and SHA-256 (FIPS 180-4) over a caller-owned context.
#pragma once

#include <cstddef>
#include <cstdint>

// Which SHA: the digest length in bytes.
typedef uint32_t SHA_ALGID;
const SHA_ALGID SHA_ALGID_SHA1 = 20;
const SHA_ALGID SHA_ALGID_SHA224 = 28;
const SHA_ALGID SHA_ALGID_SHA256 = 32;

struct SHA_CONTEXT {
    uint32_t bitCount[2];     // data length in bits, low word first
    unsigned char buffer[64]; // the incomplete block
    uint32_t state[8];        // chaining words (SHA-1 uses the first five)
    SHA_ALGID algid;
};

void SHA_Init(SHA_CONTEXT* context, SHA_ALGID algid);
void SHA_Update(SHA_CONTEXT* context, const unsigned char* data, size_t length);
// Writes the digest (20, 28 or 32 bytes, nothing past it) and zeroes the context.
void SHA_Final(SHA_CONTEXT* context, unsigned char* digest);
void SHA1Transform(uint32_t state[5], const unsigned char block[64]);
// Also the compression function of SHA-224.
void SHA256Transform(uint32_t state[8], const unsigned char block[64]);
// The compression functions over count consecutive 64-byte blocks.
void SHA1TransformBlocks(uint32_t state[5], const unsigned char* blocks, size_t count);
// SHA-256 uses the processor's SHA instructions where it has them, otherwise the
// portable code, which is also reachable on its own (so tests can compare the two).
void SHA256TransformBlocks(uint32_t state[8], const unsigned char* blocks, size_t count);
void SHA256TransformBlocksPortable(uint32_t state[8], const unsigned char* blocks, size_t count);

namespace kwor_tables {
extern const uint32_t K_SHA1[4];
extern const uint32_t K_SHA256[64];
// Initial chaining words of FIPS 180-4 5.3.
extern const uint32_t H_SHA1[5];
extern const uint32_t H_SHA224[8];
extern const uint32_t H_SHA256[8];
} // namespace kwor_tables
