// PdfICC: an ICC profile as a PDF stream (ISO 32000-1, 8.6.5.5): the profile bytes,
// Flate-compressed, with /N and the device colour space that stands in for it.
#pragma once

#include "ObjectModel/PdfStream.h"

class ICCprof;

class PdfICC : public PdfStream {
public:
    // The stream of profile (only read; the caller keeps and frees it): the
    // alternate device space under PdfIdentifier::ALTERNATE1 (/DeviceGray,
    // /DeviceRGB or /DeviceCMYK for 1, 3 or 4 components), /N, then /Length and
    // /Filter of the compressed data. Throws
    // "PdfICC::PdfICC ::: Error while reading ICC profile" for any other number of
    // components or when the data cannot be compressed.
    explicit PdfICC(const ICCprof* profile);
    ~PdfICC() override;
};
