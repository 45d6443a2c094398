#include "Security/PdfStdDecrypt.h"

#include "Security/Arc4Interface.h"
#include "Security/RC4.h"
#include "Security/SecureWipe.h"

PdfStdDecrypt::PdfStdDecrypt(std::vector<unsigned char> key, int offset, int length, int revision)
    : arc4(nullptr), aes(revision == 4)
{
    if (revision == 3) {
        if (offset < 0 || length <= 0 || static_cast<size_t>(offset) + length > key.size())
            throw "PdfStdDecrypt::PdfStdDecrypt ::: key range outside the key";
        arc4 = new RC4();
        arc4->prepArc4Key(key, offset, length);
    }
    wyr::secureWipe(key);
}

PdfStdDecrypt::~PdfStdDecrypt()
{
    delete arc4;
}

bool PdfStdDecrypt::update(
    std::vector<unsigned char> in, int offset, int length, std::vector<unsigned char>& out)
{
    if (aes || !arc4) return false;
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + length > in.size()) return false;
    out.assign(length, 0);
    if (length > 0) arc4->E_Arc4(in, offset, length, out, 0);
    return true;
}

void PdfStdDecrypt::finish(std::vector<unsigned char>& out)
{
    if (!aes) out.clear();
}
