// A stream found in a file being read: its data stays in the engine's source bytes
// and is copied out again (encrypted when the output is) when it is written.
#pragma once

#include "ObjectModel/PdfStream.h"

#include <string>

class PdfEngineStream : public PdfStream {
public:
    // Data at offset in the engine's source bytes; length, number and generation 0.
    PdfEngineStream(PdfDocumentContext* engine, int offset);
    // A stream holding bytes itself (offset -1); /Length holds their count.
    PdfEngineStream(PdfDocumentContext* engine, const std::string& bytes);
    // A copy of source (offset, length, compressed flag, encoded data, data, object
    // number and generation, reader) with the entries of dictionary, or of source
    // when dictionary is null. The entries are shared as by FullIns. engine is not
    // used.
    PdfEngineStream(
        const PdfEngineStream* source, PdfFrame* dictionary, PdfDocumentContext* engine = nullptr);
    PdfEngineStream(const PdfEngineStream&) = delete;
    PdfEngineStream& operator=(const PdfEngineStream&) = delete;
    ~PdfEngineStream() override;

    // Records the data length; /Length becomes a number holding n (the old value is
    // freed).
    void setLength(unsigned long n);
    int getOffset() const { return offset; }
    int getLength() const { return length; }
    PdfDocumentContext* getReader() const { return sourceEngine; }
    void setObjNum(int number, int generation);
    int getObjNum() const { return objNumber; }
    int getObjGen() const { return objGeneration; }
    const std::string& getBytes() const { return text; }

    // The dictionary with /Length set to the size of the bytes written, "stream\n",
    // the source bytes (encrypted under the engine's security handler), "\nendstream".
    // engine must be the engine that read the stream.
    void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const override;
    using PdfStream::producePdfCharacterSequence;
    // Its bytes come from the source it was read from: always written whole.
    const std::string* writeHeadOfPlainData(std::string*, PdfDocumentContext*) const override
    {
        return nullptr;
    }

private:
    PdfDocumentContext* sourceEngine;
    int offset;
    int length = 0;
    int objNumber = 0;
    int objGeneration = 0;
};
