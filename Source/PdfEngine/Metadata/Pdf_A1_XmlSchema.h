// Pdf_A1_XmlSchema: the PDF/A identification schema of ISO 19005-1, 6.7.11 (prefix
// pdfaid, http://www.aiim.org/pdfa/ns/id/). A new schema already holds
// pdfaid:part = 1.
#pragma once

#include "Metadata/Xmp.h"

#include <string>

class Pdf_A1_XmlSchema : public Xmp {
public:
    static const std::wstring _XPATH_DEFAULT_ID;  // pdfaid
    static const std::wstring _XPATH_DEFAULT_URI; // http://www.aiim.org/pdfa/ns/id/

    static const std::wstring PART;
    static const std::wstring CONFORMANCE;

    Pdf_A1_XmlSchema();
    ~Pdf_A1_XmlSchema() override;

    void setPart(const std::wstring& part);
    // "A" or "B" (ISO 19005-1 levels a and b).
    void setConformance(const std::wstring& conformance);
};
