// The block buffering shared by the hash functions: a 64-bit bit count (two words,
// low first), a 64-byte buffer of the incomplete block, whole blocks compressed
// straight from the caller's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kwor_hash {

// Adds length bytes. compress(blocks, count) compresses count consecutive 64-byte
// blocks (the buffered one alone, then every whole block of data in one call) and
// returns false to stop (unknown hash type); the
// bit count has been advanced and the buffer filled by then. Returns false then.
template <typename Compress>
bool bufferedUpdate(uint32_t bitCount[2], unsigned char buffer[64], const unsigned char* data, size_t length,
    Compress compress)
{
    const unsigned index = (bitCount[0] >> 3) & 63;
    const uint32_t addLow = (uint32_t)(length << 3);
    bitCount[0] += addLow;
    if (bitCount[0] < addLow) bitCount[1] += 1;
    bitCount[1] += (uint32_t)((uint64_t)length >> 29);
    const size_t room = 64 - index;
    if (length < room) {
        if (length) std::memcpy(buffer + index, data, length);
        return true;
    }
    std::memcpy(buffer + index, data, room);
    if (!compress(buffer, size_t(1))) return false;
    size_t pos = room;
    const size_t whole = (length - pos) / 64;
    if (whole != 0) {
        if (!compress(data + pos, whole)) return false;
        pos += whole * 64;
    }
    if (length > pos) std::memcpy(buffer, data + pos, length - pos);
    return true;
}

// Number of PADDING bytes that brings the buffer to 56 mod 64.
inline size_t padLength(const uint32_t bitCount[2])
{
    const unsigned index = (bitCount[0] >> 3) & 63;
    return index < 56 ? 56 - index : 120 - index;
}

inline void countBytesLE(const uint32_t bitCount[2], unsigned char out[8])
{
    for (int k = 0; k < 4; ++k) {
        out[k] = (unsigned char)(bitCount[0] >> (8 * k));
        out[4 + k] = (unsigned char)(bitCount[1] >> (8 * k));
    }
}

inline void countBytesBE(const uint32_t bitCount[2], unsigned char out[8])
{
    for (int k = 0; k < 4; ++k) {
        out[k] = (unsigned char)(bitCount[1] >> (24 - 8 * k));
        out[4 + k] = (unsigned char)(bitCount[0] >> (24 - 8 * k));
    }
}

inline void storeWordsLE(const uint32_t* words, unsigned count, unsigned char* out)
{
    for (unsigned w = 0; w < count; ++w)
        for (int k = 0; k < 4; ++k)
            out[4 * w + k] = (unsigned char)(words[w] >> (8 * k));
}

inline void storeWordsBE(const uint32_t* words, unsigned count, unsigned char* out)
{
    for (unsigned w = 0; w < count; ++w)
        for (int k = 0; k < 4; ++k)
            out[4 * w + k] = (unsigned char)(words[w] >> (24 - 8 * k));
}

} // namespace kwor_hash
