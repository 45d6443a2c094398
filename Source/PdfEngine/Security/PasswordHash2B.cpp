#include "Security/PasswordHash2B.h"

#include "Security/Crypto/AesBlock.h"
#include "Security/Crypto/Sha512Hash.h"
#include "Security/Crypto/ShaHash.h"
#include "Security/Crypto/SecureWipe.h"

#include <cstring>

namespace {

void sha256(const unsigned char* data, size_t size, unsigned char digest[32])
{
    SHA_CONTEXT context;
    SHA_Init(&context, SHA_ALGID_SHA256);
    SHA_Update(&context, data, size);
    SHA_Final(&context, digest);
}

} // namespace

void passwordHash2B(const std::vector<unsigned char>& password, const std::vector<unsigned char>& salt,
    const std::vector<unsigned char>& udata, std::vector<unsigned char>& out)
{
    const size_t passwordSize = password.size() < 127 ? password.size() : 127;
    // K: 32, 48 or 64 bytes, the digest of the last round.
    unsigned char k[64];
    size_t kSize = 32;
    {
        // Room for all three at once: no reallocation leaves an unwiped copy behind.
        std::vector<unsigned char> first;
        first.reserve(passwordSize + salt.size() + udata.size());
        first.assign(password.begin(), password.begin() + passwordSize);
        first.insert(first.end(), salt.begin(), salt.end());
        first.insert(first.end(), udata.begin(), udata.end());
        sha256(first.data(), first.size(), k);
        wyr::secureWipe(first);
    }
    // K1 is password, K and udata, 64 times; E its AES-128-CBC encryption under the
    // first 16 bytes of K with the next 16 as IV, no padding (64 copies always fill
    // whole blocks).
    std::vector<unsigned char> k1, e;
    k1.reserve(64 * (passwordSize + 64 + udata.size()));
    e.reserve(k1.capacity());
    AES_SCHEDULE schedule;
    for (unsigned int round = 0;; ++round) {
        k1.clear();
        for (int i = 0; i < 64; ++i) {
            k1.insert(k1.end(), password.begin(), password.begin() + passwordSize);
            k1.insert(k1.end(), k, k + kSize);
            k1.insert(k1.end(), udata.begin(), udata.end());
        }
        e.resize(k1.size());
        AESExpandKeyEnc(k, 16, &schedule);
        unsigned char chain[16];
        std::memcpy(chain, k + 16, 16);
        for (size_t at = 0; at < k1.size(); at += 16) {
            for (int i = 0; i < 16; ++i)
                chain[i] ^= k1[at + i];
            AESEncryptBlock(&schedule, chain, chain);
            std::memcpy(&e[at], chain, 16);
        }
        wyr::secureWipe(chain, sizeof chain);
        // The first 16 bytes of E as a number modulo 3 (256 is 1 modulo 3, so the sum
        // of the bytes will do) choose the next hash.
        unsigned int sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += e[i];
        switch (sum % 3) {
        case 0:
            sha256(e.data(), e.size(), k);
            kSize = 32;
            break;
        case 1:
            Sha512Digest(e.data(), e.size(), true, k);
            kSize = 48;
            break;
        default:
            Sha512Digest(e.data(), e.size(), false, k);
            kSize = 64;
            break;
        }
        // At least 64 rounds; then until the last byte of E is at most the number of
        // rounds done less 32.
        const unsigned int done = round + 1;
        if (done >= 64 && e.back() <= done - 32) break;
    }
    out.assign(k, k + 32);
    wyr::secureWipe(k, sizeof k);
    wyr::secureWipe(&schedule, sizeof schedule);
    // A round with a shorter K leaves the bytes of a longer one past the end: the
    // whole buffers are wiped.
    k1.resize(k1.capacity());
    e.resize(e.capacity());
    wyr::secureWipe(k1);
    wyr::secureWipe(e);
}
