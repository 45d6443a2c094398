#include "ObjectModel/PdfEngineStream.h"

#include "ObjectModel/ObjectCipher.h"
#include "ObjectModel/PdfDocumentContext.h"

PdfEngineStream::PdfEngineStream(PdfDocumentContext* engine, int dataOffset)
    : sourceEngine(engine), offset(dataOffset)
{
}

PdfEngineStream::PdfEngineStream(PdfDocumentContext* engine, const std::string& bytes)
    : sourceEngine(engine), offset(-1)
{
    text = bytes;
    setLength(static_cast<unsigned long>(bytes.size()));
}

PdfEngineStream::PdfEngineStream(const PdfEngineStream* source, PdfFrame* dictionary, PdfDocumentContext*)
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

void PdfEngineStream::producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const
{
    if (out == nullptr) return;
    if (engine == nullptr)
        throw "PdfEngineStream::producePdfCharacterSequence ::: no engine to read the stream from";
    std::string_view data;
    if (length > 0) data = engine->getSourceStreamBytes(this);
    ObjectCipher* cipher = engine->getObjectCipher();
    // Every stream goes through the cipher, an empty one included (AES writes its IV
    // and one padded block), and /Length states what is written.
    const_cast<PdfEngineStream*>(this)->replaceLength(
        cipher != nullptr ? cipher->encryptedSize(data.size()) : data.size());
    superToPdf(out, engine);
    out->append(STARTSTREAM);
    if (cipher != nullptr)
        cipher->encryptAppend(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    else
        out->append(data);
    out->append(ENDSTREAM);
}
