#include "Security/EncryptedDataSeq.h"

#include "Security/AES.h"
#include "Security/AES256.h"
#include "Security/Arc4Interface.h"
#include "Security/RC4.h"
#include "Security/RC4Microsoft.h"
#include "Security/Crypto/SecureWipe.h"

// Revision 6 differs from revision 5 in its password hash only: its strings and
// streams are AESV3 as well.
EncryptedDataSeq::EncryptedDataSeq(const std::vector<unsigned char>& key, int offset, int length, int rev)
    : finished(false), revision(rev == 6 ? 5 : rev)
{
    if (revision == 4) {
        aes.reset(new AES(key));
    } else if (revision == 5) {
        aes256.reset(new AES256(key, AES256::CBC, true, true));
    } else {
        if (offset < 0 || length <= 0 || static_cast<size_t>(offset) + length > key.size())
            throw "EncryptedDataSeq::EncryptedDataSeq ::: key range outside the key";
        try {
            arc4.reset(new RC4Microsoft());
            arc4->prepArc4Key(key, offset, length);
        } catch (...) {
            arc4.reset(new RC4());
            arc4->prepArc4Key(key, offset, length);
        }
    }
}

EncryptedDataSeq::~EncryptedDataSeq() = default;

void EncryptedDataSeq::encryptByteSequence(std::vector<unsigned char>& out, std::vector<unsigned char>& in)
{
    encryptByteSequence(out, in, 0, static_cast<int>(in.size()));
}

void EncryptedDataSeq::encryptByteSequence(
    std::vector<unsigned char>& out, std::vector<unsigned char>& in, int offset, int length)
{
    out.clear();
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + length > in.size())
        throw "EncryptedDataSeq::encryptByteSequence ::: range outside the input";

    if (revision == 4 || revision == 5) {
        // The ciphers encrypt the whole vector they are given.
        std::vector<unsigned char> range;
        std::vector<unsigned char>* source = &in;
        if (offset != 0 || static_cast<size_t>(length) != in.size()) {
            range.assign(in.begin() + offset, in.begin() + offset + length);
            source = &range;
        }
        if (revision == 4)
            aes->update(*source, 0, static_cast<int>(source->size()), out);
        else
            aes256->update(*source, 0, static_cast<int>(source->size()), out);
        wyr::secureWipe(range);
        return;
    }

    std::vector<unsigned char> buffer(length < CHUNK_SIZE ? length : CHUNK_SIZE);
    out.reserve(length);
    while (length > 0) {
        const int k = length < CHUNK_SIZE ? length : CHUNK_SIZE;
        arc4->E_Arc4(in, offset, k, buffer, 0);
        out.insert(out.end(), buffer.begin(), buffer.begin() + k);
        offset += k;
        length -= k;
    }
}

void EncryptedDataSeq::encryptAppend(const unsigned char* in, size_t size, std::string* out)
{
    if (out == nullptr || (in == nullptr && size > 0))
        throw "EncryptedDataSeq::encryptByteSequence ::: range outside the input";
    if (revision == 4) {
        aes->encryptAppend(in, size, out);
    } else if (revision == 5) {
        aes256->encryptAppend(in, size, out);
    } else {
        const size_t at = out->size();
        out->resize(at + size);
        if (size > 0) arc4->E_Arc4(in, reinterpret_cast<unsigned char*>(&(*out)[at]), size);
    }
}
