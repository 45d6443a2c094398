#include "Security/mySHA256.h"

#include <cstring>

#include "Security/Crypto/SecureWipe.h"

mySHA256::mySHA256()
{
    Reset();
}

mySHA256::~mySHA256()
{
    wyr::secureWipe(&context, sizeof context);
}

void mySHA256::Reset()
{
    std::memset(&context, 0, sizeof context);
    kworHashInit(&context, KWOR_HASH_SHA256);
}

void mySHA256::Update(const std::vector<unsigned char>& data)
{
    // kworHashUpdate takes 32-bit lengths.
    const size_t chunk = 0x40000000;
    for (size_t pos = 0; pos < data.size(); pos += chunk) {
        const size_t n = data.size() - pos < chunk ? data.size() - pos : chunk;
        kworHashUpdate(&context, data.data() + pos, (uint32_t)n);
    }
}

void mySHA256::Digest(std::vector<unsigned char>& out)
{
    out.assign(32, 0);
    kworHashFinal(&context, out.data());
    Reset();
}

void mySHA256::Digest(const std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    Update(in);
    Digest(out);
}
