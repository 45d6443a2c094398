// Group attributes dictionary of a transparency group (ISO 32000-1, 11.6.6):
// /S /Transparency, with the knockout (/K) and isolated (/I) flags when they are
// set. A page or form XObject names it under /Group.
#pragma once

#include "ObjectModel/PdfFrame.h"

class PdfTranspGroup : public PdfFrame {
public:
    // An untyped dictionary holding /S /Transparency.
    PdfTranspGroup();
    ~PdfTranspGroup() override = default;

    // true: /K true; false: /K is removed (both flags default to false).
    void setKnockout(bool knockout);
    // The same for /I.
    void setIsolated(bool isolated);

private:
    void setFlag(const PdfIdentifier& key, bool on);
};
