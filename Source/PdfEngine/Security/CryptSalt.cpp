#include "Security/CryptSalt.h"

#include <cstring>

#include "Security/Crypto/SecureWipe.h"

CryptSalt::CryptSalt()
{
    std::memset(&context, 0, sizeof context);
    kworRandInit(&context, 0x101, nullptr, 0);
}

CryptSalt::~CryptSalt()
{
    wyr::secureWipe(&context, sizeof context);
}

int CryptSalt::GenSalt(int n, std::vector<unsigned char>& out)
{
    out.assign(n > 0 ? (size_t)n : 0, 0);
    if (out.empty()) return KWOR_OK;
    const int rc = kworRandGen(&context, out.data(), (uint32_t)out.size());
    // Zero bytes must never pass for a salt or a key.
    if (rc != KWOR_OK) throw "CryptSalt::GenSalt ::: no random bytes";
    return rc;
}
