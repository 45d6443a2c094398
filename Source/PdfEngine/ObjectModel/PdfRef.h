// Indirect references. PdfRef carries "N G R" as its text; PdfEngineRef, the
// engine's own kind, has an empty text and always writes "N 0 R".
#pragma once

#include "ObjectModel/PdfElem.h"

class PdfRef : public PdfElem {
public:
    PdfRef(); // number 0, generation 0, empty text
    // The first argument is not read.
    PdfRef(int ignored, int number, int generation);

    int getNumber() const { return number; }
    void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const override;
    using PdfElem::producePdfCharacterSequence;

protected:
    int number;
    int generation;
};

class PdfEngineRef : public PdfRef {
public:
    // The engine (not owned) holds the object table the number refers to.
    PdfEngineRef(PdfDocumentContext* engine, int number, int generation);

    PdfDocumentContext* getReader() const { return engine; }
    // The object number and " 0 R", whatever generation is held.
    void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const override;
    using PdfElem::producePdfCharacterSequence;

private:
    PdfDocumentContext* engine;
};
