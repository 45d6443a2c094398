// Hash entry points of the low-level interface: MD5, SHA-1, SHA-224, SHA-256 over a
// KWOR_HASH_CONTEXT, with the compression functions of Md5Hash and ShaHash.
#include <cstring>

#include "Security/Crypto/HashBlockBuffer.h"
#include "Security/Crypto/Md5Hash.h"
#include "Security/Crypto/ShaHash.h"
#include "Security/Crypto/kworCrypto.h"
#include "Security/Crypto/SecureWipe.h"

namespace {

bool compressBlocks(KWOR_HASH_CONTEXT* context, const unsigned char* blocks, size_t count)
{
    switch (context->type) {
    case KWOR_HASH_MD5: MD5TransformBlocks(context->state, blocks, count); return true;
    case KWOR_HASH_SHA1: SHA1TransformBlocks(context->state, blocks, count); return true;
    case KWOR_HASH_SHA224:
    case KWOR_HASH_SHA256: SHA256TransformBlocks(context->state, blocks, count); return true;
    default: return false;
    }
}

} // namespace

int kworHashInit(KWOR_HASH_CONTEXT* context, uint32_t type)
{
    if (!context) return KWOR_ERR_NULL;
    const uint32_t* initial = nullptr;
    unsigned words = 0;
    switch (type) {
    case KWOR_HASH_MD5:
        initial = kwor_tables::H_MD5;
        words = 4;
        break;
    case KWOR_HASH_SHA1:
        initial = kwor_tables::H_SHA1;
        words = 5;
        break;
    case KWOR_HASH_SHA224:
        initial = kwor_tables::H_SHA224;
        words = 8;
        break;
    case KWOR_HASH_SHA256:
        initial = kwor_tables::H_SHA256;
        words = 8;
        break;
    default: return KWOR_ERR_ALGORITHM;
    }
    context->bitCount[0] = context->bitCount[1] = 0;
    std::memcpy(context->state, initial, words * sizeof(uint32_t));
    context->type = type;
    return KWOR_OK;
}

int kworHashUpdate(KWOR_HASH_CONTEXT* context, const unsigned char* input, uint32_t inputLength)
{
    if (!context || !input) return KWOR_ERR_NULL;
    const bool ok = kwor_hash::bufferedUpdate(context->bitCount, context->buffer, input, inputLength,
        [context](const unsigned char* b, size_t blocks) { return compressBlocks(context, b, blocks); });
    return ok ? KWOR_OK : KWOR_ERR_ALGORITHM;
}

int kworHashFinal(KWOR_HASH_CONTEXT* context, unsigned char* output)
{
    if (!context || !output) return KWOR_ERR_NULL;
    unsigned char count[8];
    if (context->type == KWOR_HASH_MD5)
        kwor_hash::countBytesLE(context->bitCount, count);
    else
        kwor_hash::countBytesBE(context->bitCount, count);
    int rc = kworHashUpdate(context, kwor_tables::PADDING, (uint32_t)kwor_hash::padLength(context->bitCount));
    if (rc != KWOR_OK) return rc;
    rc = kworHashUpdate(context, count, 8);
    if (rc != KWOR_OK) return rc;
    switch (context->type) {
    case KWOR_HASH_MD5: kwor_hash::storeWordsLE(context->state, 4, output); break;
    case KWOR_HASH_SHA1: kwor_hash::storeWordsBE(context->state, 5, output); break;
    case KWOR_HASH_SHA224: kwor_hash::storeWordsBE(context->state, 7, output); break;
    default: kwor_hash::storeWordsBE(context->state, 8, output); break;
    }
    wyr::secureWipe(context, sizeof *context);
    return KWOR_OK;
}

int kworHashData(uint32_t type, const unsigned char* input, uint32_t inputLength, unsigned char* output)
{
    KWOR_HASH_CONTEXT context;
    std::memset(&context, 0, sizeof context);
    int rc = kworHashInit(&context, type);
    if (rc == KWOR_OK) rc = kworHashUpdate(&context, input, inputLength);
    if (rc == KWOR_OK) rc = kworHashFinal(&context, output);
    wyr::secureWipe(&context, sizeof context);
    return rc;
}
