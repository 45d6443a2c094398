// A PDF date string (ISO 32000-1, 7.9.4) holding the current local time:
// "D:" YYYYMMDDHHmmSS and the zone ("Z", or +HH'mm' / -HH'mm').
#pragma once

#include "ObjectModel/PdfStr.h"

#include <string>

class PdfDate : public PdfStr {
public:
    PdfDate();
    // W3C date-and-time form (as used by XMP) of a PDF date.
    static std::string getW3CDate(std::string pdfDate);
    std::string getW3CDate() const;
};
