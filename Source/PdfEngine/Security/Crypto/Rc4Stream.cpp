// RC4 key schedule and keystream.
#include "Security/Crypto/Rc4Stream.h"

void RC4SetupKey(RC4_CONTEXT* context, const unsigned char* key, size_t keyLength)
{
    unsigned char* perm = context->perm;
    for (int k = 0; k < 256; ++k)
        perm[k] = (unsigned char)k;
    unsigned j = 0;
    for (size_t k = 0; k < 256; ++k) {
        j = (j + perm[k] + key[k % keyLength]) & 0xff;
        const unsigned char t = perm[k];
        perm[k] = perm[j];
        perm[j] = t;
    }
    context->i = 0;
    context->j = 0;
}

void RC4GenStream(RC4_CONTEXT* context, const unsigned char* input, unsigned char* output, size_t length)
{
    unsigned char* perm = context->perm;
    unsigned i = (unsigned)context->i;
    unsigned j = (unsigned)context->j;
    for (size_t k = 0; k < length; ++k) {
        i = (i + 1) & 0xff;
        const unsigned char a = perm[i];
        j = (j + a) & 0xff;
        const unsigned char b = perm[j];
        perm[i] = b;
        perm[j] = a;
        output[k] = input[k] ^ perm[(a + b) & 0xff];
    }
    context->i = (int32_t)i;
    context->j = (int32_t)j;
}
