// PDF stream (ISO 32000-1, 7.3.8): a dictionary with a block of data, compressed
// with Flate on request (zlib format, RFC 1950) and encrypted while it is written
// when the document is encrypted.
#pragma once

#include "ObjectModel/PdfFrame.h"

#include <string>

class ObjectCipher;

class PdfStream : public PdfFrame {
public:
    static const std::string STARTSTREAM; // "stream\n", between dictionary and data
    static const std::string ENDSTREAM;   // "\nendstream", after the data
    static const int SIZESTREAM = 17;     // the two lengths added

    // Empty dictionary, no data.
    PdfStream();
    // data becomes the stream's data; /Length holds its byte count.
    explicit PdfStream(const std::string& data);
    // The same, the data moved in (a whole image file is not copied).
    explicit PdfStream(std::string&& data);
    // data is kept aside; /Length is a reference to an object number reserved in
    // the engine.
    PdfStream(const std::string& data, PdfDocumentContext* engine);
    ~PdfStream() override;

    // Compresses the data once; /Length becomes the compressed length (the last key)
    // and /FlateDecode is put first in /Filter. A stream already filtered through
    // /FlateDecode, or with kept data, is left uncompressed.
    void zip();
    void SetReader(PdfDocumentContext* engine) { reader = engine; }
    int getRawLength() const { return rawLength; }
    // The dictionary part alone.
    void superToPdf(std::string* out, PdfDocumentContext* engine) const;
    // The encoded data when there is any, else the data.
    void writeContent(std::string* out) const;
    // Hands the data's storage to into (swapped, not copied) once the stream has been
    // written, so that its memory serves again; the stream keeps what into held.
    void takeData(std::string& into);

    // For a writer that passes large data on without copying it: when the data goes
    // out as it stands (no cipher applies), appends the dictionary and "stream\n" to
    // out and returns the data, which the writer writes next, followed by ENDSTREAM.
    // Otherwise appends nothing and returns null: producePdfCharacterSequence writes
    // the whole stream. Either way the bytes are those of producePdfCharacterSequence.
    virtual const std::string* writeHeadOfPlainData(std::string* out, PdfDocumentContext* engine) const;

    // Dictionary, "stream\n", data, "\nendstream". With the engine's security
    // handler (not for a /Crypt filter) the data is encrypted and /Length written as
    // the length of the encrypted bytes; the stored /Length is unchanged.
    void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const override;
    // "Stream of type: " and the /Type value's display text, or "Stream".
    std::string producePdfCharacterSequence() const override;

protected:
    // The cipher that applies to the data: the engine's, unless /Filter is /Crypt or
    // starts with it.
    ObjectCipher* cipherFor(PdfDocumentContext* engine) const;
    // The data as written: the encoded data when there is any, else the element text.
    const std::string& streamData() const { return encodedData.empty() ? text : encodedData; }
    // Replaces the /Length value with a number holding n, freeing the old value.
    void replaceLength(size_t n);

    std::string encodedData;
    bool compressed = false;
    std::string keptData;
    PdfElem* lengthRef = nullptr; // held in the dictionary under /Length
    PdfDocumentContext* reader = nullptr;
    int rawLength = 0;
};
