#include "Security/MD5.h"

#include <cstring>

#include "Security/Crypto/SecureWipe.h"

MD5::MD5()
{
    Reset();
}

MD5::~MD5()
{
    wyr::secureWipe(&context, sizeof context);
}

void MD5::Reset()
{
    std::memset(&context, 0, sizeof context);
    MD5_Init(&context);
}

void MD5::Update(const std::vector<unsigned char>& data)
{
    if (!data.empty()) MD5_Update(&context, data.data(), data.size());
}

void MD5::Update(const std::vector<unsigned char>& data, int offset, int length)
{
    if (offset < 0 || length < 0 || (size_t)offset > data.size()
        || (size_t)length > data.size() - (size_t)offset)
        throw "MD5::Update ::: range outside the data";
    if (length) MD5_Update(&context, data.data() + offset, (size_t)length);
}

void MD5::Digest(std::vector<unsigned char>& out)
{
    out.assign(16, 0);
    MD5_Final(&context, out.data());
    Reset();
}

void MD5::Digest(const std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    Update(in);
    Digest(out);
}
