// The AES block cipher (FIPS 197) with 128-, 192- and 256-bit keys, table driven:
// one 256-word table per direction combines SubBytes and MixColumns of one byte;
// the other three rows are byte rotations of it.
#pragma once

#include <cstddef>
#include <cstdint>

// Key length in bytes given to the key schedules: 16, 24 or 32.
typedef uint32_t AES_KEYLEN;

// A key schedule: the round-key words (44, 52 or 60 of them), each four key bytes in
// big-endian order, followed by the number of rounds (10, 12 or 14).
struct AES_SCHEDULE {
    uint32_t roundKeys[60];
    uint32_t rounds;
};

// Encryption schedule of a 16-, 24- or 32-byte key.
void AESExpandKeyEnc(const unsigned char* key, AES_KEYLEN keyLength, AES_SCHEDULE* schedule);
// Decryption schedule of the equivalent inverse cipher (FIPS 197 5.3.5): the
// encryption schedule with InvMixColumns applied to every round key but the first
// and the last.
void AESExpandKeyDec(const unsigned char* key, AES_KEYLEN keyLength, AES_SCHEDULE* schedule);
// One block; input and output may be the same buffer. On x86 processors with the AES
// instructions these run on them, otherwise on the table-driven code, which is also
// reachable on its own (so tests can compare the two).
void AESEncryptBlock(const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16]);
// One block with a decryption schedule; input and output may be the same buffer.
void AESDecryptBlock(const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16]);
// CBC encryption of `blocks` whole blocks: each plain block is XORed with the
// chaining value and encrypted; the chaining value ends as the last cipher block.
// Output may be the input buffer itself.
void AESEncryptBlocksCbc(const AES_SCHEDULE* schedule, unsigned char chain[16], const unsigned char* in,
    unsigned char* out, size_t blocks);
void AESEncryptBlockPortable(
    const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16]);
void AESDecryptBlockPortable(
    const AES_SCHEDULE* schedule, const unsigned char input[16], unsigned char output[16]);

namespace kwor_tables {
extern const unsigned char S[256];    // the S-box of FIPS 197
extern const unsigned char InvS[256]; // the inverse S-box
// For each x the big-endian word (2·S[x], S[x], S[x], 3·S[x]) in GF(2^8).
extern const uint32_t SubMix[256];
// For each x the big-endian word (14·InvS[x], 9·InvS[x], 13·InvS[x], 11·InvS[x]).
extern const uint32_t InvSubMix[256];
// Round constants 0x01 ... 0x36 in the most significant byte.
extern const uint32_t Rcon[10];
} // namespace kwor_tables
