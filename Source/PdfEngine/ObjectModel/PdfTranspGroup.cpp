#include "ObjectModel/PdfTranspGroup.h"

#include "ObjectModel/PdfBool.h"

PdfTranspGroup::PdfTranspGroup()
{
    Ins(PdfIdentifier::S, new PdfIdentifier(PdfIdentifier::TRANSPARENCY));
}

void PdfTranspGroup::setKnockout(bool knockout)
{
    setFlag(PdfIdentifier::K, knockout);
}

void PdfTranspGroup::setIsolated(bool isolated)
{
    setFlag(PdfIdentifier::I, isolated);
}

void PdfTranspGroup::setFlag(const PdfIdentifier& key, bool on)
{
    if (on) {
        Replace(key, new PdfBool(true));
        return;
    }
    // The removed value is no longer held by anyone: free it.
    PdfElem* old = Find(key);
    Remove(key);
    PdfElem::release(old);
}
