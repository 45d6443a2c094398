// Root of the logical structure tree of a tagged document (ISO 32000-1, 14.7.2):
// /Type /StructTreeRoot, /K with the elements made under it, the role map and the
// parent tree. Its object number is reserved when it is made; buildTree() turns the
// root and every element into indirect objects under their reserved numbers.
// Linking the root from the catalog and giving each page its /StructParents key are
// the caller's business.
#pragma once

#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfRef.h"

#include <cstdint>
#include <map>
#include <memory>

class PdfArr;

class PdfStructTreeRoot : public PdfFrame {
public:
    explicit PdfStructTreeRoot(PdfDocumentContext* engine);
    // Frees the page arrays not handed to the document yet, and the reserved
    // reference.
    ~PdfStructTreeRoot() override;

    PdfDocumentContext* getReader() const { return reader; }
    PdfRef* getReference() const { return reference.get(); }

    // /RoleMap entry role -> standard (owned from now on); an earlier mapping of the
    // same role is replaced.
    void mapRole(const PdfIdentifier& role, PdfIdentifier* standard);
    // Appends a reference to the element ref names to the parent-tree array of page
    // (the page's /StructParents key).
    void setPageMark(int page, PdfRef* ref);
    // Registers each page's array and the parent tree (/ParentTree, when a page was
    // marked), then the root and every element under their reserved numbers. The
    // document owns the root from then on. A second call does nothing.
    void buildTree();
    // The recursive step of buildTree: node (reserved under ref, when not null) goes
    // to the document and its child elements in /K become references to them.
    void nodeProcess(PdfFrame* node, PdfRef* ref);

private:
    std::map<int32_t, PdfArr*> parentTree; // page key -> references to marked elements
    std::unique_ptr<PdfEngineRef> reference;
    PdfDocumentContext* reader;
    bool built = false;
};
