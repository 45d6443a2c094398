// Pdf_DefXmlSchema: the Adobe PDF schema (prefix pdf, http://ns.adobe.com/pdf/1.3/).
// A new schema already holds pdf:Producer = kwoPdfProducer.
#pragma once

#include "Metadata/Xmp.h"

#include <string>

class Pdf_DefXmlSchema : public Xmp {
public:
    static const std::wstring _XPATH_DEFAULT_ID;  // pdf
    static const std::wstring _XPATH_DEFAULT_URI; // http://ns.adobe.com/pdf/1.3/

    static const std::wstring KEYWORDS;
    static const std::wstring VERSION;
    static const std::wstring PRODUCER;

    Pdf_DefXmlSchema();
    ~Pdf_DefXmlSchema() override;

    // Plain values, stored as given (already escaped).
    void setKeywords(const std::wstring& keywords);
    void setProducer(const std::wstring& producer);
    void setVersion(const std::wstring& version);
};
