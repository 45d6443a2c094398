#include "Security/AES256.h"

#include <cstring>

#include "Security/AesVectorCipher.h"
#include "Security/SecureWipe.h"

AES256::AES256(std::vector<unsigned char>& key, int chaining, bool padded, bool generateIV)
    : chaining(chaining), key(key), padded(padded)
{
    std::memset(&randomContext, 0, sizeof randomContext);
    if (generateIV) wyr::seedAndDraw(randomContext, 16, iv, "AES256::AES256 ::: no random bytes for the IV");
}

AES256::~AES256()
{
    wyr::secureWipe(key);
    wyr::secureWipe(iv);
    wyr::secureWipe(&randomContext, sizeof randomContext);
}

void AES256::update(std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out)
{
    // AES-256 identifiers: family 2, mode byte, key length 32.
    uint32_t algorithm;
    if (chaining == ECB)
        algorithm = padded && (length % 16 != 0 || in.empty()) ? 0x02020020 : 0x02010020;
    else if (chaining == CBC)
        algorithm = padded ? 0x02120020 : 0x02110020;
    else
        throw "AES256::update ::: unknown chaining";
    wyr::aesEncryptVector(algorithm, key, iv, in, length, out, "AES256::update ::: encryption failed");
}
