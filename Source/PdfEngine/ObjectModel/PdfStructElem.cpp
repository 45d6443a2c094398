#include "ObjectModel/PdfStructElem.h"

#include "ObjectModel/PdfDocumentContext.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStructTreeRoot.h"

namespace {

// Takes elem out of the /K array of parentNode again (its construction failed).
void detach(PdfFrame* parentNode, PdfElem* elem)
{
    PdfArr* kids = dynamic_cast<PdfArr*>(parentNode->Find(PdfIdentifier::K));
    if (kids != nullptr && kids->size() > 0 && (*kids)[kids->size() - 1] == elem)
        kids->remove(kids->size() - 1);
}

} // namespace

PdfStructElem::PdfStructElem(PdfStructTreeRoot* treeRoot, PdfIdentifier* role) : root(treeRoot)
{
    init(treeRoot, role);
    try {
        Ins(PdfIdentifier::P, new PdfEngineRef(root->getReader(), root->getReference()->getNumber(), 0));
    } catch (...) {
        detach(treeRoot, this);
        throw;
    }
}

PdfStructElem::PdfStructElem(PdfStructElem* parentElem, PdfIdentifier* role) : root(parentElem->root)
{
    init(parentElem, role);
    parent = parentElem;
    try {
        Ins(PdfIdentifier::P,
            new PdfEngineRef(root->getReader(), parentElem->getReference()->getNumber(), 0));
    } catch (...) {
        detach(parentElem, this);
        throw;
    }
}

PdfStructElem::~PdfStructElem() = default;

PdfStructElem* PdfStructElem::init(PdfFrame* parentNode, PdfIdentifier* role)
{
    // /S first: the dictionary owns role whatever follows.
    Ins(PdfIdentifier::S, role);
    PdfElem* k = parentNode->Find(PdfIdentifier::K);
    PdfArr* kids = dynamic_cast<PdfArr*>(k);
    if (k != nullptr && (kids == nullptr || !kids->isArray()))
        throw "PdfStructElem::init ::: the parent has another function";
    reference.reset(root->getReader()->getPdfIndirectReference());
    // Joining the parent comes last, so that a failure leaves the parent unchanged.
    if (kids == nullptr) {
        kids = new PdfArr();
        parentNode->Ins(PdfIdentifier::K, kids);
    }
    kids->Ins(this);
    return this;
}

void PdfStructElem::setPageMark(int page, int mcid)
{
    if (mcid >= 0) {
        // Child elements stay reachable: the identifier joins them in /K, which may
        // mix elements and identifiers (ISO 32000-1, Table 323).
        PdfArr* kids = dynamic_cast<PdfArr*>(Find(PdfIdentifier::K));
        if (kids != nullptr && kids->size() > 0)
            kids->Ins(new PdfNumber(mcid));
        else
            Replace(PdfIdentifier::K, new PdfNumber(mcid));
    }
    root->setPageMark(page, reference.get());
}
