#include "Security/PdfStdDecrypt.h"

#include "Security/Arc4Interface.h"
#include "Security/RC4.h"
#include "Security/Crypto/SecureWipe.h"

PdfStdDecrypt::PdfStdDecrypt(const std::vector<unsigned char>& key, int offset, int length, int revision)
    : aes(revision == 4)
{
    if (revision == 3) {
        if (offset < 0 || length <= 0 || static_cast<size_t>(offset) + length > key.size())
            throw "PdfStdDecrypt::PdfStdDecrypt ::: key range outside the key";
        arc4.reset(new RC4());
        arc4->prepArc4Key(key, offset, length);
    }
}

PdfStdDecrypt::~PdfStdDecrypt() = default;

bool PdfStdDecrypt::update(
    const std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out)
{
    if (aes || !arc4) return false;
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + length > in.size()) return false;
    out.assign(length, 0);
    if (length > 0) arc4->E_Arc4(in.data() + offset, out.data(), static_cast<size_t>(length));
    return true;
}

void PdfStdDecrypt::finish(std::vector<unsigned char>& out)
{
    if (!aes) out.clear();
}
