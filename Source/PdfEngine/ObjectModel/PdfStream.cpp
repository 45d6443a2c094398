#include "ObjectModel/PdfStream.h"

#include "ObjectModel/ObjInitOrder.h"
#include "ObjectModel/ObjectCipher.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfDocumentContext.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"

#include <memory>
#include <utility>
#include <vector>
#include <zlib.h>

const std::string PdfStream::STARTSTREAM WYR_INIT_ELEM_TEXTS = "stream\n";
const std::string PdfStream::ENDSTREAM WYR_INIT_ELEM_TEXTS = "\nendstream";
const int PdfStream::SIZESTREAM;

namespace {

bool isNameEqual(const PdfElem* e, const PdfIdentifier& name)
{
    return e != nullptr && e->isName() && e->getContent() == name.getContent();
}

// A number holding n exactly, whatever its size.
PdfNumber* lengthNumber(size_t n)
{
    return new PdfNumber(static_cast<unsigned long>(n));
}

} // namespace

PdfStream::PdfStream()
{
    type = ELEM_STREAM;
}

PdfStream::PdfStream(const std::string& data)
{
    type = ELEM_STREAM;
    text = data;
    rawLength = static_cast<int>(data.size());
    Ins(PdfIdentifier::LENGTH, lengthNumber(data.size()));
}

PdfStream::PdfStream(std::string&& data)
{
    type = ELEM_STREAM;
    text = std::move(data);
    rawLength = static_cast<int>(text.size());
    Ins(PdfIdentifier::LENGTH, lengthNumber(text.size()));
}

PdfStream::PdfStream(const std::string& data, PdfDocumentContext* engine) : keptData(data), reader(engine)
{
    type = ELEM_STREAM;
    if (engine != nullptr) {
        lengthRef = engine->getPdfIndirectReference();
        Ins(PdfIdentifier::LENGTH, lengthRef);
    }
}

// The dictionary part releases every value, /Length included.
PdfStream::~PdfStream() = default;

void PdfStream::replaceLength(size_t n)
{
    PdfElem* old = Find(PdfIdentifier::LENGTH);
    PdfNumber* fresh = lengthNumber(n);
    Ins(PdfIdentifier::LENGTH, fresh);
    if (old != nullptr && old != fresh) {
        if (old == lengthRef) lengthRef = nullptr;
        PdfElem::release(old);
    }
}

void PdfStream::zip()
{
    if (compressed) return;
    if (!keptData.empty()) {
        compressed = true;
        return;
    }
    PdfElem* filterEntry = Find(PdfIdentifier::FILTER);
    PdfElem* filter = filterEntry;
    if (filter != nullptr && filter->isIndirect()) filter = PdfDocumentContext::resolve(filter);
    if (filter != nullptr && filter->isNull()) filter = nullptr;
    if (filter != nullptr) {
        if (isNameEqual(filter, PdfIdentifier::FLATEDECODE)) return;
        if (filter->isArray() && static_cast<const PdfArr*>(filter)->Has(&PdfIdentifier::FLATEDECODE)) return;
        if (!filter->isName() && !filter->isArray())
            throw "PdfStream::zip ::: compression error:filter should be a name or array";
    }

    try {
        const size_t n = text.size();
        std::vector<unsigned char> buffer(static_cast<size_t>(1.1 * static_cast<double>(n)) + 14);
        uLongf produced = static_cast<uLongf>(buffer.size());
        if (compress(
                buffer.data(), &produced, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(n))
            != Z_OK)
            throw "PdfStream::zip ::: error while compressing stream";

        // Every allocation is made before the dictionary is touched.
        std::unique_ptr<PdfIdentifier> flate(new PdfIdentifier(PdfIdentifier::FLATEDECODE));
        std::unique_ptr<PdfArr> chain;
        if (filter != nullptr) {
            chain.reset(new PdfArr(flate.release()));
            if (filter->isName()) {
                chain->Ins(new PdfIdentifier(*static_cast<const PdfIdentifier*>(filter)));
            } else {
                const PdfArr* previous = static_cast<const PdfArr*>(filter);
                for (int i = 0; i < previous->size(); ++i) {
                    const PdfElem* e = (*previous)[i];
                    if (e != nullptr && e->isName())
                        chain->Ins(new PdfIdentifier(*static_cast<const PdfIdentifier*>(e)));
                }
            }
        }
        std::string encoded(reinterpret_cast<const char*>(buffer.data()), produced);
        std::unique_ptr<PdfNumber> length(lengthNumber(produced));

        // The old /Length goes (freed) and the new one becomes the last key.
        PdfElem* oldLength = Find(PdfIdentifier::LENGTH);
        Remove(PdfIdentifier::LENGTH);
        if (oldLength == lengthRef) lengthRef = nullptr;
        PdfElem::release(oldLength);
        Ins(PdfIdentifier::LENGTH, length.release());

        // /Filter keeps its place when it was there. The replaced value (a null
        // element, or the name, array or reference the chain was built from) is
        // this dictionary's own and is freed.
        if (chain)
            Ins(PdfIdentifier::FILTER, chain.release());
        else
            Ins(PdfIdentifier::FILTER, flate.release());
        PdfElem::release(filterEntry);
        encodedData = std::move(encoded);
    } catch (...) {
        throw "PdfStream::zip ::: error while compressing stream";
    }
    compressed = true;
}

void PdfStream::superToPdf(std::string* out, PdfDocumentContext* engine) const
{
    PdfFrame::producePdfCharacterSequence(out, engine);
}

void PdfStream::writeContent(std::string* out) const
{
    if (out == nullptr) return;
    if (!encodedData.empty())
        out->append(encodedData);
    else if (!text.empty())
        out->append(text);
}

void PdfStream::takeData(std::string& into)
{
    text.swap(into);
}

ObjectCipher* PdfStream::cipherFor(PdfDocumentContext* engine) const
{
    ObjectCipher* cipher = engine != nullptr ? engine->getObjectCipher() : nullptr;
    if (cipher == nullptr) return nullptr;
    const PdfElem* filter = Take(PdfIdentifier::FILTER);
    if (isNameEqual(filter, PdfIdentifier::CRYPT)) return nullptr;
    if (filter != nullptr && filter->isArray()) {
        const PdfArr* chain = static_cast<const PdfArr*>(filter);
        if (chain->size() > 0 && isNameEqual((*chain)[0], PdfIdentifier::CRYPT)) return nullptr;
    }
    return cipher;
}

const std::string* PdfStream::writeHeadOfPlainData(std::string* out, PdfDocumentContext* engine) const
{
    if (out == nullptr || cipherFor(engine) != nullptr) return nullptr;
    superToPdf(out, engine);
    out->append(STARTSTREAM);
    return &streamData();
}

void PdfStream::producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const
{
    if (out == nullptr) return;
    if (const std::string* data = PdfStream::writeHeadOfPlainData(out, engine)) {
        out->append(*data);
        out->append(ENDSTREAM);
        return;
    }
    ObjectCipher* cipher = cipherFor(engine);
    // /Length states the size of the bytes written, known before they are. An empty
    // stream still goes through the cipher (AES gives IV + one padded block).
    const std::string& plain = streamData();
    const PdfElem* length = Take(PdfIdentifier::LENGTH);
    if (length != nullptr && length->isNumber()) {
        std::unique_ptr<PdfNumber> written(lengthNumber(cipher->encryptedSize(plain.size())));
        writeEntries(out, engine, &PdfIdentifier::LENGTH, written.get());
    } else {
        superToPdf(out, engine);
    }
    out->append(STARTSTREAM);
    cipher->encryptAppend(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out);
    out->append(ENDSTREAM);
}

std::string PdfStream::producePdfCharacterSequence() const
{
    const PdfElem* t = Take(PdfIdentifier::TYPE);
    if (t == nullptr) return "Stream";
    return "Stream of type: " + t->producePdfCharacterSequence();
}
