#include "Security/AES.h"

#include "Security/AesVectorCipher.h"
#include "Security/Crypto/SecureWipe.h"

// AES-128, CBC with pad bytes.
static const uint32_t AESV2_ALGORITHM = 0x02120010;

AES::AES(const std::vector<unsigned char>& key) : key(key)
{
    wyr::seedAndDraw(randomContext, 16, iv, "AES::AES ::: no random bytes for the IV");
}

AES::~AES()
{
    wyr::secureWipe(iv);
    wyr::secureWipe(&randomContext, sizeof randomContext);
}

void AES::update(
    const std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out)
{
    wyr::aesEncryptVector(AESV2_ALGORITHM, key, iv, in, out, "AES::update ::: encryption failed");
}

void AES::encryptAppend(const unsigned char* in, size_t size, std::string* out)
{
    wyr::aesEncryptAppend(AESV2_ALGORITHM, key, iv, in, size, *out, "AES::update ::: encryption failed");
}
