// MD5 (RFC 1321) over a caller-owned context.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5_CONTEXT {
    uint32_t bitCount[2];     // data length in bits, low word first
    unsigned char buffer[64]; // the incomplete block
    uint32_t state[4];        // chaining words A, B, C, D
};

void MD5_Init(MD5_CONTEXT* context);
void MD5_Update(MD5_CONTEXT* context, const unsigned char* data, size_t length);
// Writes the 16-byte digest and sets the whole context to zero.
void MD5_Final(MD5_CONTEXT* context, unsigned char digest[16]);
// The compression function over one 64-byte block.
void MD5Transform(uint32_t state[4], const unsigned char block[64]);
// The compression function over count consecutive 64-byte blocks.
void MD5TransformBlocks(uint32_t state[4], const unsigned char* blocks, size_t count);

namespace kwor_tables {
extern const uint32_t T[64];            // the sine constants of RFC 1321
extern const unsigned char PADDING[64]; // 0x80 followed by 63 zeros
extern const uint32_t H_MD5[4];         // initial chaining words
} // namespace kwor_tables
