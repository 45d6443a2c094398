// Document identifiers, the trailer's /ID array and the /Encrypt dictionary
// (ISO 32000-1 7.5.5 and 7.6.1, Tables 20, 21 and 25).
#include "Security/PdfCryptoSecurity.h"

#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/StringFunctions.h"
#include "Security/MD5.h"
#include "Security/Crypto/SecureWipe.h"

#include <ctime>

void PdfCryptoSecurity::createDocumentId(std::vector<unsigned char>& out)
{
    // The time and the counter alone repeat across processes and within a second;
    // sixteen random bytes make every identifier distinct.
    const std::string text = i2s(static_cast<int>(time(nullptr))) + "+" + "0" + "+" + i2s(seq);
    ++seq;
    std::vector<unsigned char> input(text.begin(), text.end());
    std::vector<unsigned char> noise;
    drawRandom(16, noise);
    input.insert(input.end(), noise.begin(), noise.end());

    MD5 digest;
    digest.Digest(input, out);
}

std::string PdfCryptoSecurity::appendHex(std::string& text, unsigned char byte)
{
    text += bytes[byte >> 4];
    text += bytes[byte & 15];
    return text;
}

PdfLiteral* PdfCryptoSecurity::createInfoId(const std::vector<unsigned char>& id)
{
    if (id.size() < 16) throw "PdfCryptoSecurity::createInfoId ::: identifier shorter than 16 bytes";
    std::vector<unsigned char> second;
    createDocumentId(second);
    std::string text = "[<";
    for (int i = 0; i < 16; ++i)
        appendHex(text, id[i]);
    text += "><";
    for (int i = 0; i < 16; ++i)
        appendHex(text, second[i]);
    text += ">]";
    return new PdfLiteral(text);
}

PdfLiteral* PdfCryptoSecurity::getFileID()
{
    return createInfoId(documentId);
}

std::string EscStr(const std::vector<unsigned char>& bytes)
{
    return PdfStr::EscStr(std::string(bytes.begin(), bytes.end()));
}

std::string CreateStr(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

namespace {

PdfLiteral* stringEntry(const std::vector<unsigned char>& bytes)
{
    return new PdfLiteral(EscStr(bytes));
}

// /CF << /StdCF << /Length n /AuthEvent /DocOpen /CFM method >> >>, then /StrF and /StmF.
void insertCryptFilter(PdfFrame* dict, int lengthBytes, const PdfIdentifier& method)
{
    PdfFrame* stdcf = new PdfFrame();
    stdcf->Ins(PdfIdentifier::LENGTH, new PdfNumber(lengthBytes));
    stdcf->Ins(PdfIdentifier::AUTHEVENT, new PdfIdentifier(PdfIdentifier::DOCOPEN));
    stdcf->Ins(PdfIdentifier::CFM, new PdfIdentifier(method));
    PdfFrame* cf = new PdfFrame();
    cf->Ins(PdfIdentifier::STDCF, stdcf);
    dict->Ins(PdfIdentifier::CF, cf);
    dict->Ins(PdfIdentifier::STRF, new PdfIdentifier(PdfIdentifier::STDCF));
    dict->Ins(PdfIdentifier::STMF, new PdfIdentifier(PdfIdentifier::STDCF));
}

} // namespace

PdfElem* PdfCryptoSecurity::getEncryptionDictionary()
{
    PdfFrame* dict = new PdfFrame();
    dict->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::STANDARD));
    if (revision == 6) {
        dict->Ins(PdfIdentifier::O, stringEntry(aesOwnerEntry));
        dict->Ins(PdfIdentifier::OE, stringEntry(aesOwnerKeyEntry));
        dict->Ins(PdfIdentifier::U, stringEntry(aesUserEntry));
        dict->Ins(PdfIdentifier::UE, stringEntry(aesUserKeyEntry));
        dict->Ins(PdfIdentifier::P, new PdfNumber(permissions));
        dict->Ins(PdfIdentifier::Perms, stringEntry(permsEntry));
    } else {
        dict->Ins(PdfIdentifier::O, stringEntry(ownerEntry));
        dict->Ins(PdfIdentifier::U, stringEntry(userEntry));
        dict->Ins(PdfIdentifier::P, new PdfNumber(permissions));
    }
    dict->Ins(PdfIdentifier::R, new PdfNumber(revision));
    if (revision == 3) {
        dict->Ins(PdfIdentifier::V, new PdfNumber(2));
        dict->Ins(PdfIdentifier::LENGTH, new PdfNumber(128));
        return dict;
    }
    if (!metadataEncrypted) dict->Ins(PdfIdentifier::ENCRYPTMETADATA, new PdfBool(PdfBool::PDFFALSE));
    if (revision == 6) {
        dict->Ins(PdfIdentifier::V, new PdfNumber(5));
        dict->Ins(PdfIdentifier::LENGTH, new PdfNumber(256));
        insertCryptFilter(dict, 32, PdfIdentifier::AESV3);
    } else {
        dict->Ins(PdfIdentifier::V, new PdfNumber(4));
        dict->Ins(PdfIdentifier::LENGTH, new PdfNumber(128));
        insertCryptFilter(dict, 16, PdfIdentifier::AESV2);
    }
    return dict;
}
