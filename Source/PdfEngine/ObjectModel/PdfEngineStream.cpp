#include "ObjectModel/PdfEngineStream.h"

#include "Engine/PdfEngine.h"
#include "Security/PdfCryptoSecurity.h"

#include <vector>

PdfEngineStream::PdfEngineStream(PdfEngine* engine, int dataOffset) : sourceEngine(engine), offset(dataOffset)
{
}

PdfEngineStream::PdfEngineStream(PdfEngine* engine, const std::string& bytes)
    : sourceEngine(engine), offset(-1)
{
    text = bytes;
    setLength(static_cast<unsigned long>(bytes.size()));
}

PdfEngineStream::PdfEngineStream(const PdfEngineStream* source, PdfFrame* dictionary, PdfEngine*)
    : sourceEngine(source->sourceEngine), offset(source->offset), length(source->length),
      objNumber(source->objNumber), objGeneration(source->objGeneration)
{
    compressed = source->compressed;
    encodedData = source->encodedData;
    text = source->text;
    reader = source->reader;
    FullIns(dictionary != nullptr ? dictionary : const_cast<PdfEngineStream*>(source));
}

PdfEngineStream::~PdfEngineStream() = default;

void PdfEngineStream::setLength(unsigned long n)
{
    length = static_cast<int>(n);
    replaceLength(static_cast<size_t>(n));
}

void PdfEngineStream::setObjNum(int number, int generation)
{
    objNumber = number;
    objGeneration = generation;
}

void PdfEngineStream::producePdfCharacterSequence(std::string* out, PdfEngine* engine) const
{
    if (out == nullptr) return;
    if (engine == nullptr)
        throw "PdfEngineStream::producePdfCharacterSequence ::: no engine to read the stream from";
    std::string data;
    if (length > 0) data = engine->getStreamBytesRaw(this, engine->analyzer);
    PdfCryptoSecurity* handler = engine->getEncryption();
    if (handler != nullptr) {
        // Every stream goes through the cipher, an empty one included (AES writes
        // its IV and one padded block), and /Length states what is written.
        std::vector<unsigned char> encrypted;
        handler->encryptByteArray(std::vector<unsigned char>(data.begin(), data.end()), encrypted);
        data.assign(encrypted.begin(), encrypted.end());
    }
    const_cast<PdfEngineStream*>(this)->replaceLength(data.size());
    superToPdf(out, engine);
    out->append(STARTSTREAM);
    out->append(data);
    out->append(ENDSTREAM);
}
