// The PDF null object.
#pragma once

#include "ObjectModel/PdfElem.h"

class PdfNilRef : public PdfElem {
public:
    static const std::string CONTENT;  // "null"
    static const PdfNilRef PDFNILLREF; // written in place of an empty slot

    PdfNilRef();
};
