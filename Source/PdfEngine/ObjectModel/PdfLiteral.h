// A verbatim fragment of PDF syntax (escaped password strings, ready-made arrays,
// the reader's end markers and keywords). Never encrypted.
#pragma once

#include "ObjectModel/PdfElem.h"

class PdfLiteral : public PdfElem {
public:
    explicit PdfLiteral(const std::string& text); // type 8
    // Any type value, including ones outside the nine codes.
    PdfLiteral(PdfElemType type, const std::string& text);

    void producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const override;
    using PdfElem::producePdfCharacterSequence;
};
