// The low-level cryptographic interface: RC4 and AES encryption (eight AES modes of
// operation), MD5/SHA hashing and a random-byte generator, as plain functions over
// caller-owned context records. Every function returns one of the result codes below.
//
// Algorithm identifier, four bytes of a 32-bit number:
//   byte 3  cipher family: 1 RC4, 2 AES
//   byte 2  AES mode: 0x01 ECB, 0x02 ECB padded, 0x11 CBC, 0x12 CBC padded,
//           0x21 CFB-1, 0x22 CFB-8, 0x23 CFB-128, 0x31 OFB (NIST SP 800-38A);
//           not examined for RC4
//   byte 1  not examined
//   byte 0  key length in bytes: AES 16, 24 or 32; RC4 1 to 255
// The padded modes pad to whole blocks with 1 to 16 bytes that each hold the number
// of bytes added (PKCS #7); decryption checks every pad byte.
//
// Functions that write through an output pointer and an in/out length: the length
// holds the room on entry and the bytes written on return; a null output asks for
// the length only (result 0); too little room stores the needed length and gives
// KWOR_ERR_ROOM, writing nothing and leaving the context unchanged.
#pragma once

#include <cstdint>

#include "Security/Crypto/AesBlock.h"
#include "Security/Crypto/Rc4Stream.h"

// Result codes.
const int KWOR_OK = 0;
const int KWOR_ERR_NULL = 1;       // a required pointer argument is null
const int KWOR_ERR_ALGORITHM = 2;  // unknown family, mode or hash type; unusable context
const int KWOR_ERR_KEY_LENGTH = 3; // AES key length not 16, 24 or 32 (RC4: 0)
const int KWOR_ERR_DATA = 4;       // empty input; not whole blocks; Final cannot complete
const int KWOR_ERR_ROOM = 5;       // output room too small; needed length stored
const int KWOR_ERR_PADDING = 6;    // padded decryption: the pad bytes are not valid

// Cipher families and AES modes (bytes 3 and 2 of the identifier).
const uint32_t KWOR_FAMILY_RC4 = 1;
const uint32_t KWOR_FAMILY_AES = 2;
const uint32_t KWOR_MODE_ECB = 0x01;
const uint32_t KWOR_MODE_ECB_PAD = 0x02;
const uint32_t KWOR_MODE_CBC = 0x11;
const uint32_t KWOR_MODE_CBC_PAD = 0x12;
const uint32_t KWOR_MODE_CFB1 = 0x21;
const uint32_t KWOR_MODE_CFB8 = 0x22;
const uint32_t KWOR_MODE_CFB128 = 0x23;
const uint32_t KWOR_MODE_OFB = 0x31;

// Hash types.
const uint32_t KWOR_HASH_MD5 = 1;    // 16-byte digest, RFC 1321
const uint32_t KWOR_HASH_SHA1 = 2;   // 20 bytes, FIPS 180-4
const uint32_t KWOR_HASH_SHA224 = 3; // 28 bytes
const uint32_t KWOR_HASH_SHA256 = 4; // 32 bytes

// The state of one encryption or decryption. The AES schedule (roundKeys, rounds)
// comes first; RC4 keeps its state in rc4.
struct KWOR_ENC_CONTEXT : AES_SCHEDULE {
    unsigned char pending[16]; // bytes of an incomplete block; padded decryption: the held-back last block
    uint32_t pendingCount;     // 0 to 15, or 16 for the held-back block
    unsigned char chain[16];   // IV, last cipher block, shift register or keystream block
    uint32_t algorithm;        // the identifier given to Init
    RC4_CONTEXT rc4;
};

// The state of one hash computation.
struct KWOR_HASH_CONTEXT {
    uint32_t bitCount[2];     // length hashed so far in bits, low word first
    unsigned char buffer[64]; // the current incomplete block
    uint32_t state[8];        // chaining words (MD5 4, SHA-1 5, SHA-224/256 8)
    uint32_t type;            // hash type 1 to 4; 0 after Final
};

// The state of one random generator (ANSI X9.31 A.2.4 with AES-128).
struct KWOR_RAND_CONTEXT {
    unsigned char state[32]; // bytes 0-15 the seed block V; Init writes its 20-byte digest at 0
    uint32_t flags;          // low byte 0 or 1; second byte 1 when usable; 0 at Init means 0x101
};

// --- ciphers -----------------------------------------------------------------------
int kworEncInit(
    KWOR_ENC_CONTEXT* context, uint32_t algorithm, const unsigned char* key, const unsigned char* iv);
int kworEncUpdate(KWOR_ENC_CONTEXT* context, const unsigned char* input, uint32_t inputLength,
    unsigned char* output, uint32_t* outputLength);
int kworEncFinal(KWOR_ENC_CONTEXT* context, unsigned char* output, uint32_t* outputLength);
int kworDecInit(
    KWOR_ENC_CONTEXT* context, uint32_t algorithm, const unsigned char* key, const unsigned char* iv);
int kworDecUpdate(KWOR_ENC_CONTEXT* context, const unsigned char* input, uint32_t inputLength,
    unsigned char* output, uint32_t* outputLength);
int kworDecFinal(KWOR_ENC_CONTEXT* context, unsigned char* output, uint32_t* outputLength);
// One call over a whole buffer; output may be the input buffer itself.
int kworEncrypt(uint32_t algorithm, const unsigned char* key, const unsigned char* iv,
    const unsigned char* input, uint32_t inputLength, unsigned char* output, uint32_t* outputLength);
int kworDecrypt(uint32_t algorithm, const unsigned char* key, const unsigned char* iv,
    const unsigned char* input, uint32_t inputLength, unsigned char* output, uint32_t* outputLength);

// --- hashes ------------------------------------------------------------------------
int kworHashInit(KWOR_HASH_CONTEXT* context, uint32_t type);
int kworHashUpdate(KWOR_HASH_CONTEXT* context, const unsigned char* input, uint32_t inputLength);
// Writes the digest (16, 20, 28 or 32 bytes, nothing past it) and zeroes the context.
int kworHashFinal(KWOR_HASH_CONTEXT* context, unsigned char* output);
int kworHashData(uint32_t type, const unsigned char* input, uint32_t inputLength, unsigned char* output);

// --- random generator --------------------------------------------------------------
int kworRandInit(KWOR_RAND_CONTEXT* context, uint32_t flags, const unsigned char* seed, uint32_t seedLength);
int kworRandGen(KWOR_RAND_CONTEXT* context, unsigned char* output, uint32_t length);

// The generator's process-wide settings: RAND_KEY (the 16-byte AES-128 key of every
// context) and SeedValue (the 20-byte pool mixed into every seeding). Unless set
// here, both are drawn from the operating system's random source (getrandom) on
// first use. Setting them makes the output reproducible, for known-answer tests.
// Results: 0; 1 null pointer; 3 a length other than 16 (key) or 20 (pool).
int kworRandSetKey(const unsigned char* key, uint32_t keyLength);
int kworRandSetSeedPool(const unsigned char* pool, uint32_t poolLength);

// ANSI X9.31 A.2.4: n bytes into output, advancing the seed block V (16 bytes);
// DT from the calendar time, the process clock and a running counter.
void X931RandGen(
    const unsigned char* key, uint32_t keyLength, unsigned char* V, unsigned char* output, uint32_t length);
// The same with a given date-time block DT (16 bytes).
void X931RandGenDT(const unsigned char* key, uint32_t keyLength, unsigned char* V, const unsigned char* DT,
    unsigned char* output, uint32_t length);
