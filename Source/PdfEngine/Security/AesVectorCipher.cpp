#include "Security/AesVectorCipher.h"

#include <cstring>

#include "Security/Crypto/SecureWipe.h"

namespace wyr {

void seedAndDraw(KWOR_RAND_CONTEXT& context, int n, std::vector<unsigned char>& out, const char* where)
{
    std::memset(&context, 0, sizeof context);
    out.assign(n > 0 ? (size_t)n : 0, 0);
    int rc = kworRandInit(&context, 0x101, nullptr, 0);
    if (rc == KWOR_OK && !out.empty()) rc = kworRandGen(&context, out.data(), (uint32_t)out.size());
    if (rc != KWOR_OK) throw where;
}

template <class Bytes>
void aesEncryptAppend(uint32_t algorithm, const std::vector<unsigned char>& key,
    const std::vector<unsigned char>& iv, const unsigned char* in, size_t size, Bytes& out, const char* where)
{
    const unsigned char* ivBytes = iv.size() >= 16 ? iv.data() : nullptr;
    const bool padded
        = ((algorithm >> 16) & 0xff) == KWOR_MODE_ECB_PAD || ((algorithm >> 16) & 0xff) == KWOR_MODE_CBC_PAD;
    if (key.size() < (algorithm & 0xff) || size > 0xffffffefu) throw where;
    const size_t start = out.size();
    int rc = KWOR_OK;
    if (size == 0) {
        // The one-call form refuses an empty input; padding alone is one block.
        out.insert(out.end(), iv.begin(), iv.end());
        if (padded) {
            KWOR_ENC_CONTEXT context;
            unsigned char block[16];
            uint32_t produced = 16;
            rc = kworEncInit(&context, algorithm, key.data(), ivBytes);
            if (rc == KWOR_OK) rc = kworEncFinal(&context, block, &produced);
            if (rc == KWOR_OK) out.insert(out.end(), block, block + produced);
            secureWipe(&context, sizeof context);
        }
    } else {
        uint32_t needed = 0;
        rc = kworEncrypt(algorithm, key.data(), ivBytes, in, (uint32_t)size, nullptr, &needed);
        if (rc == KWOR_OK) {
            out.insert(out.end(), iv.begin(), iv.end());
            const size_t at = out.size();
            out.resize(at + needed);
            uint32_t produced = needed;
            rc = kworEncrypt(algorithm, key.data(), ivBytes, in, (uint32_t)size,
                reinterpret_cast<unsigned char*>(&out[at]), &produced);
            if (rc == KWOR_OK) out.resize(at + produced);
        }
    }
    if (rc != KWOR_OK) {
        out.resize(start);
        throw where;
    }
}

template void aesEncryptAppend<std::string>(uint32_t, const std::vector<unsigned char>&,
    const std::vector<unsigned char>&, const unsigned char*, size_t, std::string&, const char*);
template void aesEncryptAppend<std::vector<unsigned char>>(uint32_t, const std::vector<unsigned char>&,
    const std::vector<unsigned char>&, const unsigned char*, size_t, std::vector<unsigned char>&,
    const char*);

void aesEncryptVector(uint32_t algorithm, const std::vector<unsigned char>& key,
    const std::vector<unsigned char>& iv, const std::vector<unsigned char>& in,
    std::vector<unsigned char>& out, const char* where)
{
    std::vector<unsigned char> result;
    result.reserve(iv.size() + in.size() + 16);
    aesEncryptAppend(algorithm, key, iv, in.data(), in.size(), result, where);
    out.swap(result);
}

} // namespace wyr
