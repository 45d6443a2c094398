// KymPdfEngine: the document interface with compact pages (mixed raster content:
// a reduced background, a reduced foreground and a full-resolution mask per page).
#pragma once

#include "Interface/FolioDeskPdfEngine.h"

#include <string>

class __attribute__((visibility("default"))) KymPdfEngine : public virtual FolioDeskPdfEngine {
public:
    KymPdfEngine();
    ~KymPdfEngine() override;

    // One compact page from a JPEG scan. 1 page written, 0 stream failure, 2 the page
    // could not be composed, 3 standard exception, 4 C-string exception.
    int AddCompactImage(const std::wstring& path, int marginX, int marginY, int pageWidth, int pageHeight,
        int quality, int backgroundReduction, int maskCodec, int imageCodec);
};
