#include "Security/AesVectorCipher.h"

#include <cstring>

#include "Security/SecureWipe.h"

namespace wyr {

void seedAndDraw(KWOR_RAND_CONTEXT& context, int n, std::vector<unsigned char>& out, const char* where)
{
    std::memset(&context, 0, sizeof context);
    out.assign(n > 0 ? (size_t)n : 0, 0);
    int rc = kworRandInit(&context, 0x101, nullptr, 0);
    if (rc == KWOR_OK && !out.empty()) rc = kworRandGen(&context, out.data(), (uint32_t)out.size());
    if (rc != KWOR_OK) throw where;
}

void aesEncryptVector(uint32_t algorithm, const std::vector<unsigned char>& key,
    const std::vector<unsigned char>& iv, const std::vector<unsigned char>& in, int workLength,
    std::vector<unsigned char>& out, const char* where)
{
    const unsigned char* ivBytes = iv.size() >= 16 ? iv.data() : nullptr;
    const bool padded
        = ((algorithm >> 16) & 0xff) == KWOR_MODE_ECB_PAD || ((algorithm >> 16) & 0xff) == KWOR_MODE_CBC_PAD;
    if (key.size() < (algorithm & 0xff) || in.size() > 0xffffffefu) throw where;
    std::vector<unsigned char> work;
    uint32_t produced = 0;
    int rc = KWOR_OK;
    if (in.empty()) {
        // The one-call form refuses an empty input; padding alone is one block.
        if (padded) {
            KWOR_ENC_CONTEXT context;
            work.resize(16);
            produced = 16;
            rc = kworEncInit(&context, algorithm, key.data(), ivBytes);
            if (rc == KWOR_OK) rc = kworEncFinal(&context, work.data(), &produced);
            secureWipe(&context, sizeof context);
        }
    } else {
        uint32_t needed = 0;
        rc = kworEncrypt(algorithm, key.data(), ivBytes, in.data(), (uint32_t)in.size(), nullptr, &needed);
        if (rc == KWOR_OK) {
            size_t room = workLength > 0 ? ((size_t)workLength & ~size_t(15)) + 16 : 16;
            if (room < needed) room = needed;
            work.resize(room);
            produced = (uint32_t)room;
            rc = kworEncrypt(
                algorithm, key.data(), ivBytes, in.data(), (uint32_t)in.size(), work.data(), &produced);
        }
    }
    if (rc != KWOR_OK) throw where;
    out.clear();
    out.reserve(iv.size() + produced);
    out.insert(out.end(), iv.begin(), iv.end());
    out.insert(out.end(), work.begin(), work.begin() + produced);
}

} // namespace wyr
