// An element of the logical structure tree (ISO 32000-1, 14.7.2): /S its structure
// type, /P its parent, /K its child elements or marked-content identifiers. Its
// object number is reserved when it is made; until the tree is built it lives in
// its parent's /K array.
#pragma once

#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfRef.h"

#include <memory>

class PdfStructTreeRoot;

class PdfStructElem : public PdfFrame {
public:
    // An element directly under the root; role (the structure type) is owned from
    // now on. Both constructors throw "PdfStructElem::init ::: the parent has
    // another function" when the parent's /K is not an array of kids; the parent
    // is then unchanged.
    PdfStructElem(PdfStructTreeRoot* root, PdfIdentifier* role);
    // An element under parent.
    PdfStructElem(PdfStructElem* parent, PdfIdentifier* role);
    ~PdfStructElem() override;

    // Appends this element to the /K array of parentNode (made when missing), sets
    // /S and reserves the element's object number. Returns this element.
    PdfStructElem* init(PdfFrame* parentNode, PdfIdentifier* role);
    // Marks content of page: with mcid >= 0 the element's /K becomes mcid, or gets
    // mcid appended when it holds child elements (which stay in the tree); in every
    // case the root records the element in the parent-tree array of page.
    void setPageMark(int page, int mcid);
    PdfEngineRef* getReference() const { return reference.get(); }
    PdfStructElem* getParent() const { return parent; }

private:
    PdfStructElem* parent = nullptr;
    PdfStructTreeRoot* root;
    std::unique_ptr<PdfEngineRef> reference;
};
