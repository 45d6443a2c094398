// SHA-384 and SHA-512 (FIPS 180-4) of one message held in memory.
#pragma once

#include <cstddef>

// digest = SHA-512 (64 bytes) or, with is384, SHA-384 (48 bytes) of data[0, size).
void Sha512Digest(const unsigned char* data, size_t size, bool is384, unsigned char* digest);
