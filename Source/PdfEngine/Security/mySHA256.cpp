#include "Security/mySHA256.h"

#include <cstring>

#include "Security/SecureWipe.h"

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

void mySHA256::Update(std::vector<unsigned char>& data)
{
    if (data.empty()) return;
    // A copy of its own, so the hashed bytes never alias the caller's vector.
    std::vector<unsigned char> work(data);
    // kworHashUpdate takes 32-bit lengths.
    const size_t chunk = 0x40000000;
    for (size_t pos = 0; pos < work.size(); pos += chunk) {
        const size_t n = work.size() - pos < chunk ? work.size() - pos : chunk;
        kworHashUpdate(&context, work.data() + pos, (uint32_t)n);
    }
    wyr::secureWipe(work);
}

void mySHA256::Digest(std::vector<unsigned char>& out)
{
    out.assign(32, 0);
    kworHashFinal(&context, out.data());
    Reset();
}

void mySHA256::Digest(std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    Update(in);
    Digest(out);
}
