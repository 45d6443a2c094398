// The RC4 stream cipher: key schedule and keystream over a caller-owned state.
#pragma once

#include <cstddef>
#include <cstdint>

struct RC4_CONTEXT {
    unsigned char perm[256]; // the permutation of 0 to 255
    int32_t i;               // first index, 0 to 255
    int32_t j;               // second index, 0 to 255
};

// Key schedule over keyLength (at least 1) key bytes; bytes past 256 have no effect.
void RC4SetupKey(RC4_CONTEXT* context, const unsigned char* key, size_t keyLength);
// output = input XOR the next length keystream bytes; input and output may be the
// same buffer. The indices carry over to the next call.
void RC4GenStream(RC4_CONTEXT* context, const unsigned char* input, unsigned char* output, size_t length);
