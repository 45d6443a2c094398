#include "Security/AES256.h"

#include <cstring>

#include "Security/AesVectorCipher.h"
#include "Security/Crypto/SecureWipe.h"

AES256::AES256(const std::vector<unsigned char>& key, int chaining, bool padded, bool generateIV)
    : chaining(chaining), key(key), padded(padded)
{
    std::memset(&randomContext, 0, sizeof randomContext);
    if (generateIV) wyr::seedAndDraw(randomContext, 16, iv, "AES256::AES256 ::: no random bytes for the IV");
}

AES256::~AES256()
{
    wyr::secureWipe(iv);
    wyr::secureWipe(&randomContext, sizeof randomContext);
}

namespace {

// AES-256 identifiers: family 2, mode byte, key length 32. In ECB with pad bytes, an
// input of whole blocks (length a multiple of 16, not empty) is encrypted unpadded.
uint32_t aes256Algorithm(int chaining, bool padded, size_t length, bool empty)
{
    if (chaining == AES256::ECB) return padded && (length % 16 != 0 || empty) ? 0x02020020 : 0x02010020;
    if (chaining == AES256::CBC) return padded ? 0x02120020 : 0x02110020;
    throw "AES256::update ::: unknown chaining";
}

} // namespace

void AES256::update(
    const std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out)
{
    const uint32_t algorithm = aes256Algorithm(chaining, padded, static_cast<size_t>(length), in.empty());
    wyr::aesEncryptVector(algorithm, key, iv, in, out, "AES256::update ::: encryption failed");
}

void AES256::encryptAppend(const unsigned char* in, size_t size, std::string* out)
{
    const uint32_t algorithm = aes256Algorithm(chaining, padded, size, size == 0);
    wyr::aesEncryptAppend(algorithm, key, iv, in, size, *out, "AES256::update ::: encryption failed");
}
