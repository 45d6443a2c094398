#include "ObjectModel/PdfStructTreeRoot.h"

#include "ObjectModel/PdfDocumentContext.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfNumberTree.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStructElem.h"

PdfStructTreeRoot::PdfStructTreeRoot(PdfDocumentContext* engine)
    : PdfFrame(PdfIdentifier::STRUCTTREEROOT), reader(engine)
{
    if (engine == nullptr) throw "PdfStructTreeRoot::PdfStructTreeRoot ::: no document";
    reference.reset(engine->getPdfIndirectReference());
}

PdfStructTreeRoot::~PdfStructTreeRoot()
{
    for (auto& page : parentTree)
        PdfElem::release(page.second);
}

void PdfStructTreeRoot::mapRole(const PdfIdentifier& role, PdfIdentifier* standard)
{
    PdfElem* entry = Find(PdfIdentifier::ROLEMAP);
    PdfFrame* roleMap = dynamic_cast<PdfFrame*>(entry);
    if (entry == nullptr) {
        roleMap = new PdfFrame();
        Ins(PdfIdentifier::ROLEMAP, roleMap);
    } else if (roleMap == nullptr || !roleMap->isDictionary()) {
        PdfElem::release(standard);
        throw "PdfStructTreeRoot::mapRole ::: /RoleMap is not a dictionary";
    }
    roleMap->Replace(role, standard);
}

void PdfStructTreeRoot::setPageMark(int page, PdfRef* ref)
{
    if (ref == nullptr) throw "PdfStructTreeRoot::setPageMark ::: no element";
    PdfArr*& marks = parentTree[page];
    if (marks == nullptr) marks = new PdfArr();
    marks->Ins(new PdfEngineRef(reader, ref->getNumber(), 0));
}

void PdfStructTreeRoot::buildTree()
{
    if (built) return;
    built = true;
    // Each page's array becomes an object of its own; the parent tree maps the page
    // keys to them (ISO 32000-1, 14.7.4.4).
    PdfNumberTree::Items pages;
    for (auto page = parentTree.begin(); page != parentTree.end();) {
        PdfElem*& value = pages[page->first];
        value = reader->AddToBody(page->second);
        page = parentTree.erase(page);
    }
    if (PdfElem* treeRoot = PdfNumberTree::writeTree(pages, reader))
        Replace(PdfIdentifier::PARENTTREE, reader->AddToBody(treeRoot));
    nodeProcess(this, reference.get());
}

void PdfStructTreeRoot::nodeProcess(PdfFrame* node, PdfRef* ref)
{
    // The document owns node from here on, whatever happens below; its number was
    // reserved when it was made, so the order of registration changes nothing.
    if (ref != nullptr) reader->AddToBody(node, ref);
    PdfArr* kids = dynamic_cast<PdfArr*>(node->Find(PdfIdentifier::K));
    if (kids == nullptr) return;
    // Child elements become references; marked-content identifiers stay as they are.
    for (int i = 0; i < kids->size(); ++i) {
        PdfStructElem* child = dynamic_cast<PdfStructElem*>((*kids)[i]);
        if (child == nullptr) continue;
        PdfEngineRef* childRef = child->getReference();
        (*kids)[i] = new PdfEngineRef(reader, childRef->getNumber(), 0);
        nodeProcess(child, childRef);
    }
}
