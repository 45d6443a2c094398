// PDF boolean: the keywords true and false.
#pragma once

#include "ObjectModel/PdfElem.h"

class PdfBool : public PdfElem {
public:
    static const std::string bTRUE;  // "true"
    static const std::string bFALSE; // "false"
    static const PdfBool PDFTRUE;    // copied where a true value is needed
    static const PdfBool PDFFALSE;   // copied where a false value is needed

    explicit PdfBool(bool value);
    // The text must be exactly "true" or "false"; anything else throws.
    explicit PdfBool(const std::string& text);
    PdfBool(const PdfBool& other);

    bool boolValue() const { return value; }
    std::string producePdfCharacterSequence() const override;
    using PdfElem::producePdfCharacterSequence;

private:
    bool value;
};
