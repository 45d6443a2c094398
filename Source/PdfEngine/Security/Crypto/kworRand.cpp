// The random generator of the low-level interface: ANSI X9.31 A.2.4 with AES-128.
// Seeding hashes the context's address, the process-wide pool SeedValue and an
// optional seed with SHA-1; the digest becomes the context's seed block V and the
// new pool. The generator key RAND_KEY and the first pool are drawn from the
// operating system's random source, so that neither can be recomputed from the
// library and the time of use. The settings are process-wide and unguarded: the
// library serves one call at a time.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Security/Crypto/ShaHash.h"
#include "Security/Crypto/kworCrypto.h"
#include "Security/Crypto/SecureWipe.h"

namespace {

struct RandSettings {
    unsigned char RAND_KEY[16];
    unsigned char SeedValue[20];
    bool keySet = false;
    bool poolSet = false;
    uint64_t counter = 0; // the varying half of DT
};

RandSettings& settings()
{
    static RandSettings s;
    return s;
}

// n bytes from getrandom, or /dev/urandom where the call is missing.
bool osRandom(unsigned char* out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r > 0) {
            got += (size_t)r;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        break;
    }
    if (got == n) return true;
    FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f) return false;
    const size_t rest = std::fread(out + got, 1, n - got, f);
    std::fclose(f);
    return got + rest == n;
}

// Draws what has not been set yet; false when the operating system gives nothing.
bool ensureSettings()
{
    RandSettings& s = settings();
    if (!s.keySet) {
        if (!osRandom(s.RAND_KEY, sizeof s.RAND_KEY)) return false;
        s.keySet = true;
    }
    if (!s.poolSet) {
        if (!osRandom(s.SeedValue, sizeof s.SeedValue)) return false;
        s.poolSet = true;
    }
    return true;
}

} // namespace

int kworRandSetKey(const unsigned char* key, uint32_t keyLength)
{
    if (!key) return KWOR_ERR_NULL;
    if (keyLength != 16) return KWOR_ERR_KEY_LENGTH;
    std::memcpy(settings().RAND_KEY, key, 16);
    settings().keySet = true;
    return KWOR_OK;
}

int kworRandSetSeedPool(const unsigned char* pool, uint32_t poolLength)
{
    if (!pool) return KWOR_ERR_NULL;
    if (poolLength != 20) return KWOR_ERR_KEY_LENGTH;
    std::memcpy(settings().SeedValue, pool, 20);
    settings().poolSet = true;
    return KWOR_OK;
}

int kworRandInit(KWOR_RAND_CONTEXT* context, uint32_t flags, const unsigned char* seed, uint32_t seedLength)
{
    if (!context) return KWOR_ERR_NULL;
    if ((flags & 0xff) >= 2) return KWOR_ERR_ALGORITHM;
    context->flags = flags ? flags : 0x101;
    if (((context->flags >> 8) & 0xff) != 1) return KWOR_ERR_ALGORITHM;
    if (!ensureSettings()) {
        context->flags = 0; // no random source: the context stays unusable
        return KWOR_ERR_ALGORITHM;
    }

    SHA_CONTEXT sha;
    SHA_Init(&sha, SHA_ALGID_SHA1);
    const KWOR_RAND_CONTEXT* address = context;
    SHA_Update(&sha, reinterpret_cast<const unsigned char*>(&address), sizeof address);
    unsigned char digest[20];
    {
        RandSettings& s = settings();
        SHA_Update(&sha, s.SeedValue, sizeof s.SeedValue);
        if (seed && seedLength) SHA_Update(&sha, seed, seedLength);
        SHA_Final(&sha, digest);
        std::memcpy(s.SeedValue, digest, sizeof digest);
    }
    std::memcpy(context->state, digest, sizeof digest);
    wyr::secureWipe(digest, sizeof digest);
    return KWOR_OK;
}

int kworRandGen(KWOR_RAND_CONTEXT* context, unsigned char* output, uint32_t length)
{
    if (!context || !output) return KWOR_ERR_NULL;
    if ((context->flags & 0xff) > 1 || ((context->flags >> 8) & 0xff) != 1) return KWOR_ERR_ALGORITHM;
    if (!ensureSettings()) return KWOR_ERR_ALGORITHM;
    unsigned char key[16];
    {
        std::memcpy(key, settings().RAND_KEY, sizeof key);
    }
    X931RandGen(key, sizeof key, context->state, output, length);
    wyr::secureWipe(key, sizeof key);
    return KWOR_OK;
}

void X931RandGen(
    const unsigned char* key, uint32_t keyLength, unsigned char* V, unsigned char* output, uint32_t length)
{
    if (!key || !V || !output || length == 0) return;
    // DT: calendar seconds and process clock (4 bytes each, machine order), then a
    // running 64-bit counter so that no two calls in one process share a DT.
    unsigned char DT[16];
    const uint32_t seconds = (uint32_t)std::time(nullptr);
    const uint32_t ticks = (uint32_t)std::clock();
    uint64_t count;
    {
        count = ++settings().counter;
    }
    std::memcpy(DT, &seconds, 4);
    std::memcpy(DT + 4, &ticks, 4);
    std::memcpy(DT + 8, &count, 8);
    X931RandGenDT(key, keyLength, V, DT, output, length);
}

void X931RandGenDT(const unsigned char* key, uint32_t keyLength, unsigned char* V, const unsigned char* DT,
    unsigned char* output, uint32_t length)
{
    if (!key || !V || !DT || !output || length == 0) return;
    AES_KEYLEN aesKeyLength;
    if (keyLength >= 32)
        aesKeyLength = 32;
    else if (keyLength >= 24)
        aesKeyLength = 24;
    else if (keyLength >= 16)
        aesKeyLength = 16;
    else
        return;
    AES_SCHEDULE schedule;
    AESExpandKeyEnc(key, aesKeyLength, &schedule);
    unsigned char I[16], R[16], t[16];
    AESEncryptBlock(&schedule, DT, I);
    for (uint64_t done = 0; done < length; done += 16) {
        for (int k = 0; k < 16; ++k)
            t[k] = V[k] ^ I[k];
        AESEncryptBlock(&schedule, t, R);
        for (int k = 0; k < 16; ++k)
            t[k] = R[k] ^ I[k];
        AESEncryptBlock(&schedule, t, V);
        const size_t n = length - done < 16 ? (size_t)(length - done) : 16;
        std::memcpy(output + done, R, n);
    }
    wyr::secureWipe(&schedule, sizeof schedule);
    wyr::secureWipe(I, sizeof I);
    wyr::secureWipe(R, sizeof R);
    wyr::secureWipe(t, sizeof t);
}
