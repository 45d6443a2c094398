#include "ObjectModel/PdfDocumentContext.h"

#include "ObjectModel/PdfRef.h"

PdfElem* PdfDocumentContext::resolve(PdfElem* elem)
{
    if (elem == nullptr || elem->isNull()) return nullptr;
    if (!elem->isIndirect()) return elem;
    PdfEngineRef* ref = dynamic_cast<PdfEngineRef*>(elem);
    if (ref == nullptr || ref->getReader() == nullptr) return nullptr;
    return ref->getReader()->getPdfObject(ref->getNumber());
}
