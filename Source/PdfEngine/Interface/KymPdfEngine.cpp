#include "Interface/KymPdfEngine.h"

KymPdfEngine::KymPdfEngine() {}

KymPdfEngine::~KymPdfEngine() {}

int KymPdfEngine::AddCompactImage(const std::wstring& path, int marginX, int marginY, int pageWidth,
    int pageHeight, int quality, int backgroundReduction, int maskCodec, int imageCodec)
{
    // The layer separator and the coders are not part of this build: no compact page
    // can be composed.
    return 2;
}
