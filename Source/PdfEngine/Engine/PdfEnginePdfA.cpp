// PdfEngine: PDF/A-1 output intent and catalog entries.
#include "Engine/PdfEngine.h"

int PdfEngine::InsertIccProf(const std::wstring&) {
    iccProfileRefused = true;
    return 2;
}

void PdfEngine::addPdfAObjects() { throw "PdfEngine::EndToPDF ::: PDF/A metadata not available"; }
