// Cipher entry points of the low-level interface: RC4 and AES in ECB, CBC (each also
// with PKCS #7 pad bytes), CFB-1, CFB-8, CFB-128 and OFB (NIST SP 800-38A), as
// Init/Update/Final over a KWOR_ENC_CONTEXT and as one call over a whole buffer.
#include <cstring>

#include "Security/Crypto/kworCrypto.h"
#include "Security/Crypto/SecureWipe.h"

namespace {

inline uint32_t familyOf(uint32_t algorithm)
{
    return algorithm >> 24;
}
inline uint32_t modeOf(uint32_t algorithm)
{
    return (algorithm >> 16) & 0xff;
}
inline uint32_t keyLengthOf(uint32_t algorithm)
{
    return algorithm & 0xff;
}

inline bool knownFamily(uint32_t algorithm)
{
    return familyOf(algorithm) == KWOR_FAMILY_RC4 || familyOf(algorithm) == KWOR_FAMILY_AES;
}

inline bool knownMode(uint32_t mode)
{
    switch (mode) {
    case KWOR_MODE_ECB:
    case KWOR_MODE_ECB_PAD:
    case KWOR_MODE_CBC:
    case KWOR_MODE_CBC_PAD:
    case KWOR_MODE_CFB1:
    case KWOR_MODE_CFB8:
    case KWOR_MODE_CFB128:
    case KWOR_MODE_OFB: return true;
    default: return false;
    }
}

inline bool isBlockMode(uint32_t mode)
{
    return mode == KWOR_MODE_ECB || mode == KWOR_MODE_ECB_PAD || mode == KWOR_MODE_CBC
        || mode == KWOR_MODE_CBC_PAD;
}

inline bool isPadded(uint32_t mode)
{
    return mode == KWOR_MODE_ECB_PAD || mode == KWOR_MODE_CBC_PAD;
}
inline bool isCbc(uint32_t mode)
{
    return mode == KWOR_MODE_CBC || mode == KWOR_MODE_CBC_PAD;
}

inline bool validAesKeyLength(uint32_t n)
{
    return n == 16 || n == 24 || n == 32;
}

inline void xor16(unsigned char* out, const unsigned char* a, const unsigned char* b)
{
    for (int k = 0; k < 16; ++k)
        out[k] = a[k] ^ b[k];
}

// Returned by the shared steps below when the caller is to go on.
const int GOES_ON = -1;

// The length conventions: a null output asks for the needed length; too little
// room gets the needed length and KWOR_ERR_ROOM.
int answerLength(const unsigned char* output, uint32_t* outputLength, uint32_t needed)
{
    if (output && *outputLength >= needed) return GOES_ON;
    *outputLength = needed;
    return output ? KWOR_ERR_ROOM : KWOR_OK;
}

// Bytes one Update emits for n input bytes with p bytes pending. In the block modes
// p + n can exceed 32 bits; the result is then above UINT32_MAX.
uint64_t updateLength(const KWOR_ENC_CONTEXT* c, uint32_t n, bool decrypting)
{
    if (familyOf(c->algorithm) == KWOR_FAMILY_RC4) return n;
    const uint32_t mode = modeOf(c->algorithm);
    if (!isBlockMode(mode)) return n;
    const uint64_t total = (uint64_t)c->pendingCount + n;
    uint64_t t = total & ~uint64_t(15);
    if (decrypting && isPadded(mode) && total % 16 == 0) t -= 16; // the last block waits for Final
    return t;
}

// ECB and CBC, both directions: T bytes of whole blocks taken from pending || input.
void blockUpdate(
    KWOR_ENC_CONTEXT* c, const unsigned char* in, uint32_t n, unsigned char* out, uint32_t T, bool decrypting)
{
    const bool cbc = isCbc(modeOf(c->algorithm));
    uint32_t p = c->pendingCount;
    if (T == 0) {
        std::memcpy(c->pending + p, in, n);
        c->pendingCount = p + n;
        return;
    }
    auto process = [c, cbc, decrypting](const unsigned char* block, unsigned char* dst) {
        unsigned char x[16];
        if (!decrypting) {
            if (cbc) {
                xor16(x, block, c->chain);
                AESEncryptBlock(c, x, dst);
                std::memcpy(c->chain, dst, 16);
            } else {
                AESEncryptBlock(c, block, dst);
            }
        } else if (cbc) {
            unsigned char cipherBlock[16];
            std::memcpy(cipherBlock, block, 16);
            AESDecryptBlock(c, cipherBlock, x);
            xor16(dst, x, c->chain);
            std::memcpy(c->chain, cipherBlock, 16);
        } else {
            AESDecryptBlock(c, block, dst);
        }
    };
    uint32_t blocks = T / 16;
    uint32_t inPos = 0;
    uint32_t outPos = 0;
    if (p > 0) {
        const uint32_t need = 16 - p;
        std::memcpy(c->pending + p, in, need);
        process(c->pending, out);
        inPos = need;
        outPos = 16;
        --blocks;
        p = 0;
    }
    if (cbc && !decrypting) {
        // Whole runs of CBC encryption go through one call that keeps the round keys
        // and the chaining value in registers where the processor allows it.
        AESEncryptBlocksCbc(c, c->chain, in + inPos, out + outPos, blocks);
        inPos += 16 * blocks;
        outPos += 16 * blocks;
        blocks = 0;
    }
    for (; blocks > 0; --blocks, inPos += 16, outPos += 16)
        process(in + inPos, out + outPos);
    const uint32_t rest = n - inPos;
    if (rest) std::memmove(c->pending, in + inPos, rest);
    c->pendingCount = rest;
}

// CFB-1 and CFB-8: a 16-byte shift register, the cipher text entering at the end.
void cfbShiftUpdate(KWOR_ENC_CONTEXT* c, const unsigned char* in, uint32_t n, unsigned char* out,
    bool decrypting, bool oneBit)
{
    unsigned char ks[16];
    for (uint32_t k = 0; k < n; ++k) {
        const unsigned char inByte = in[k];
        if (!oneBit) {
            AESEncryptBlock(c, c->chain, ks);
            const unsigned char o = inByte ^ ks[0];
            std::memmove(c->chain, c->chain + 1, 15);
            c->chain[15] = decrypting ? inByte : o;
            out[k] = o;
            continue;
        }
        unsigned char o = 0;
        for (int bit = 7; bit >= 0; --bit) {
            AESEncryptBlock(c, c->chain, ks);
            const unsigned inBit = (inByte >> bit) & 1;
            const unsigned outBit = inBit ^ (ks[0] >> 7);
            o |= (unsigned char)(outBit << bit);
            const unsigned cipherBit = decrypting ? inBit : outBit;
            for (int b = 0; b < 15; ++b)
                c->chain[b] = (unsigned char)((c->chain[b] << 1) | (c->chain[b + 1] >> 7));
            c->chain[15] = (unsigned char)((c->chain[15] << 1) | cipherBit);
        }
        out[k] = o;
    }
    wyr::secureWipe(ks, sizeof ks);
}

// CFB-128 and OFB: chain holds the keystream block of the current block, pending its
// input bytes so far (in CFB the cipher text of that block is needed for the next
// keystream block).
void streamBlockUpdate(
    KWOR_ENC_CONTEXT* c, const unsigned char* in, uint32_t n, unsigned char* out, bool decrypting)
{
    const bool ofb = modeOf(c->algorithm) == KWOR_MODE_OFB;
    const uint32_t p = c->pendingCount;
    const uint32_t need = 16 - p;
    unsigned char* K = c->chain;
    if (n < need) {
        for (uint32_t j = 0; j < n; ++j) {
            const unsigned char i = in[j];
            out[j] = i ^ K[p + j];
            c->pending[p + j] = i;
        }
        c->pendingCount = p + n;
        return;
    }
    unsigned char C[16]; // cipher text of the block just completed
    for (uint32_t j = 0; j < p; ++j)
        C[j] = decrypting ? c->pending[j] : (unsigned char)(c->pending[j] ^ K[j]);
    for (uint32_t j = 0; j < need; ++j) {
        const unsigned char i = in[j];
        const unsigned char o = i ^ K[p + j];
        C[p + j] = decrypting ? i : o;
        out[j] = o;
    }
    uint32_t pos = need;
    for (;;) {
        if (ofb)
            AESEncryptBlock(c, K, K);
        else
            AESEncryptBlock(c, C, K);
        if (n - pos < 16) break;
        for (int j = 0; j < 16; ++j) {
            const unsigned char i = in[pos + j];
            const unsigned char o = i ^ K[j];
            C[j] = decrypting ? i : o;
            out[pos + j] = o;
        }
        pos += 16;
    }
    const uint32_t r = n - pos;
    for (uint32_t j = 0; j < r; ++j) {
        const unsigned char i = in[pos + j];
        out[pos + j] = i ^ K[j];
        c->pending[j] = i;
    }
    c->pendingCount = r;
    wyr::secureWipe(C, sizeof C);
}

int cipherInit(KWOR_ENC_CONTEXT* c, uint32_t algorithm, const unsigned char* key, const unsigned char* iv,
    bool decrypting)
{
    if (!c || !key) return KWOR_ERR_NULL;
    std::memset(c, 0, sizeof *c);
    c->algorithm = algorithm;
    if (!knownFamily(algorithm)) return KWOR_ERR_ALGORITHM;
    const uint32_t keyLength = keyLengthOf(algorithm);
    if (familyOf(algorithm) == KWOR_FAMILY_RC4) {
        if (keyLength == 0) return KWOR_ERR_KEY_LENGTH;
        RC4SetupKey(&c->rc4, key, keyLength);
        return KWOR_OK;
    }
    if (!validAesKeyLength(keyLength)) return KWOR_ERR_KEY_LENGTH;
    const uint32_t mode = modeOf(algorithm);
    if (decrypting && !knownMode(mode)) return KWOR_ERR_ALGORITHM;
    // A null IV is a zero IV.
    if (iv) std::memcpy(c->chain, iv, 16);
    if (decrypting && isBlockMode(mode))
        AESExpandKeyDec(key, keyLength, c);
    else
        AESExpandKeyEnc(key, keyLength, c);
    if (mode == KWOR_MODE_CFB128 || mode == KWOR_MODE_OFB) AESEncryptBlock(c, c->chain, c->chain);
    return KWOR_OK;
}

int cipherUpdate(KWOR_ENC_CONTEXT* c, const unsigned char* in, uint32_t n, unsigned char* out,
    uint32_t* outLen, bool decrypting)
{
    if (!c || !in || !outLen) return KWOR_ERR_NULL;
    if (n == 0) return KWOR_ERR_DATA;
    if (!knownFamily(c->algorithm)) return KWOR_ERR_ALGORITHM;
    const uint64_t emitted = updateLength(c, n, decrypting);
    // An output length that does not fit the 32-bit length argument: refused before
    // any byte is read (truncated, it would make blockUpdate copy n bytes into pending).
    if (emitted > 0xffffffffu) return KWOR_ERR_DATA;
    const uint32_t T = (uint32_t)emitted;
    const int answered = answerLength(out, outLen, T);
    if (answered != GOES_ON) return answered;
    if (familyOf(c->algorithm) == KWOR_FAMILY_RC4) {
        RC4GenStream(&c->rc4, in, out, n);
        *outLen = n;
        return KWOR_OK;
    }
    const uint32_t mode = modeOf(c->algorithm);
    switch (mode) {
    case KWOR_MODE_ECB:
    case KWOR_MODE_ECB_PAD:
    case KWOR_MODE_CBC:
    case KWOR_MODE_CBC_PAD: blockUpdate(c, in, n, out, T, decrypting); break;
    case KWOR_MODE_CFB1:
    case KWOR_MODE_CFB8: cfbShiftUpdate(c, in, n, out, decrypting, mode == KWOR_MODE_CFB1); break;
    case KWOR_MODE_CFB128:
    case KWOR_MODE_OFB: streamBlockUpdate(c, in, n, out, decrypting); break;
    default: return KWOR_ERR_ALGORITHM;
    }
    *outLen = T;
    return KWOR_OK;
}

// Pad check of a decrypted last block: v in 1..16 and every one of the last v bytes
// equal to v. The bytes are examined without an early exit.
bool padValue(const unsigned char block[16], uint32_t* v)
{
    const unsigned value = block[15];
    unsigned bad = (value == 0) | (value > 16);
    for (unsigned k = 0; k < 16; ++k) {
        const unsigned inPad = (16 - k) <= value; // position k lies in the last value bytes
        bad |= inPad & (block[k] != value);
    }
    *v = value;
    return !bad;
}

// What Final does alike in both directions: the checks, and the modes that emit
// nothing. GOES_ON for a padded mode with a length pointer.

int finalChecks(const KWOR_ENC_CONTEXT* context, uint32_t* outputLength)
{
    if (!context) return KWOR_ERR_NULL;
    if (!knownFamily(context->algorithm)) return KWOR_ERR_ALGORITHM;
    const uint32_t mode = modeOf(context->algorithm);
    if (familyOf(context->algorithm) == KWOR_FAMILY_RC4 || mode == KWOR_MODE_CFB1 || mode == KWOR_MODE_CFB8
        || mode == KWOR_MODE_CFB128 || mode == KWOR_MODE_OFB) {
        if (outputLength) *outputLength = 0;
        return KWOR_OK;
    }
    if (mode == KWOR_MODE_ECB || mode == KWOR_MODE_CBC) {
        if (outputLength) *outputLength = 0;
        return context->pendingCount ? KWOR_ERR_DATA : KWOR_OK;
    }
    if (!isPadded(mode)) return KWOR_ERR_ALGORITHM;
    if (!outputLength) return KWOR_ERR_NULL;
    return GOES_ON;
}

} // namespace

int kworEncInit(
    KWOR_ENC_CONTEXT* context, uint32_t algorithm, const unsigned char* key, const unsigned char* iv)
{
    return cipherInit(context, algorithm, key, iv, false);
}

int kworDecInit(
    KWOR_ENC_CONTEXT* context, uint32_t algorithm, const unsigned char* key, const unsigned char* iv)
{
    return cipherInit(context, algorithm, key, iv, true);
}

int kworEncUpdate(KWOR_ENC_CONTEXT* context, const unsigned char* input, uint32_t inputLength,
    unsigned char* output, uint32_t* outputLength)
{
    return cipherUpdate(context, input, inputLength, output, outputLength, false);
}

int kworDecUpdate(KWOR_ENC_CONTEXT* context, const unsigned char* input, uint32_t inputLength,
    unsigned char* output, uint32_t* outputLength)
{
    return cipherUpdate(context, input, inputLength, output, outputLength, true);
}

int kworEncFinal(KWOR_ENC_CONTEXT* context, unsigned char* output, uint32_t* outputLength)
{
    const int done = finalChecks(context, outputLength);
    if (done != GOES_ON) return done;
    const uint32_t mode = modeOf(context->algorithm);
    const int answered = answerLength(output, outputLength, 16);
    if (answered != GOES_ON) return answered;
    const uint32_t p = context->pendingCount;
    std::memset(context->pending + p, (int)(16 - p), 16 - p);
    unsigned char block[16];
    if (mode == KWOR_MODE_CBC_PAD)
        xor16(block, context->pending, context->chain);
    else
        std::memcpy(block, context->pending, 16);
    AESEncryptBlock(context, block, output);
    wyr::secureWipe(block, sizeof block);
    *outputLength = 16;
    return KWOR_OK;
}

int kworDecFinal(KWOR_ENC_CONTEXT* context, unsigned char* output, uint32_t* outputLength)
{
    const int done = finalChecks(context, outputLength);
    if (done != GOES_ON) return done;
    const uint32_t mode = modeOf(context->algorithm);
    if (context->pendingCount < 16) return KWOR_ERR_DATA;
    unsigned char block[16];
    AESDecryptBlock(context, context->pending, block);
    if (mode == KWOR_MODE_CBC_PAD) xor16(block, block, context->chain);
    uint32_t v = 0;
    int rc = KWOR_OK;
    if (!padValue(block, &v)) {
        rc = KWOR_ERR_PADDING;
    } else {
        const uint32_t L = 16 - v;
        rc = answerLength(output, outputLength, L);
        if (rc == GOES_ON) {
            std::memcpy(output, block, L);
            *outputLength = L;
            rc = KWOR_OK;
        }
    }
    wyr::secureWipe(block, sizeof block);
    return rc;
}

int kworEncrypt(uint32_t algorithm, const unsigned char* key, const unsigned char* iv,
    const unsigned char* input, uint32_t inputLength, unsigned char* output, uint32_t* outputLength)
{
    if (!key || !input || !outputLength) return KWOR_ERR_NULL;
    if (inputLength == 0) return KWOR_ERR_DATA;
    if (!knownFamily(algorithm)) return KWOR_ERR_ALGORITHM;
    const uint32_t mode = modeOf(algorithm);
    uint32_t L = inputLength;
    if (familyOf(algorithm) == KWOR_FAMILY_AES) {
        if ((mode == KWOR_MODE_ECB || mode == KWOR_MODE_CBC) && inputLength % 16) return KWOR_ERR_DATA;
        if (isPadded(mode)) {
            if (inputLength > 0xffffffffu - 16) return KWOR_ERR_DATA; // the padded length would not fit
            L = (inputLength / 16 + 1) * 16;
        }
    }
    const int answered = answerLength(output, outputLength, L);
    if (answered != GOES_ON) return answered;
    *outputLength = L;
    KWOR_ENC_CONTEXT context;
    int rc = kworEncInit(&context, algorithm, key, iv);
    uint32_t produced = L;
    if (rc == KWOR_OK) rc = kworEncUpdate(&context, input, inputLength, output, &produced);
    if (rc == KWOR_OK) {
        uint32_t room = (familyOf(algorithm) == KWOR_FAMILY_AES && isPadded(mode)) ? 16 : 0;
        rc = kworEncFinal(&context, output + produced, &room);
    }
    wyr::secureWipe(&context, sizeof context);
    return rc;
}

int kworDecrypt(uint32_t algorithm, const unsigned char* key, const unsigned char* iv,
    const unsigned char* input, uint32_t inputLength, unsigned char* output, uint32_t* outputLength)
{
    if (!key || !input || !outputLength) return KWOR_ERR_NULL;
    if (inputLength == 0) return KWOR_ERR_DATA;
    if (!knownFamily(algorithm)) return KWOR_ERR_ALGORITHM;
    const uint32_t mode = modeOf(algorithm);
    uint32_t L = inputLength;
    if (familyOf(algorithm) == KWOR_FAMILY_AES) {
        if (isBlockMode(mode) && inputLength % 16) return KWOR_ERR_DATA;
        if (isPadded(mode)) {
            // The pad value comes from the last block, decrypted ahead.
            const uint32_t keyLength = keyLengthOf(algorithm);
            if (!validAesKeyLength(keyLength)) return KWOR_ERR_KEY_LENGTH;
            AES_SCHEDULE schedule;
            AESExpandKeyDec(key, keyLength, &schedule);
            unsigned char last[16];
            AESDecryptBlock(&schedule, input + inputLength - 16, last);
            if (mode == KWOR_MODE_CBC_PAD) {
                static const unsigned char zero[16] = {0};
                const unsigned char* previous
                    = inputLength > 16 ? input + inputLength - 32 : (iv ? iv : zero);
                xor16(last, last, previous);
            }
            uint32_t v = 0;
            const bool good = padValue(last, &v);
            wyr::secureWipe(last, sizeof last);
            wyr::secureWipe(&schedule, sizeof schedule);
            if (!good) return KWOR_ERR_PADDING;
            L = inputLength - v;
        }
    }
    const int answered = answerLength(output, outputLength, L);
    if (answered != GOES_ON) return answered;
    *outputLength = L;
    KWOR_ENC_CONTEXT context;
    int rc = kworDecInit(&context, algorithm, key, iv);
    uint32_t produced = L;
    if (rc == KWOR_OK) rc = kworDecUpdate(&context, input, inputLength, output, &produced);
    if (rc == KWOR_OK) {
        uint32_t room = L - produced;
        rc = kworDecFinal(&context, output + produced, &room);
    }
    wyr::secureWipe(&context, sizeof context);
    return rc;
}
