// PdfPageSet: the page list of a document read from a file.
//
// Walks the page tree (ISO 32000-1, 7.7.3) once, depth first, and lists the
// references of the leaf pages in document order. The walk normalises the tree in
// place: every node gets its /Type, kids that are not indirect references are cut
// off, pages inherit /Resources, /MediaBox, /CropBox and /Rotate from their
// ancestors (7.7.3.4), a page without a media box gets [0 0 612 792], and the
// root's /Count becomes the number of pages found.
//
// A tree that cannot be walked (a node that was not read or is not a dictionary, a
// node met twice, nesting deeper than MAX_TREE_DEPTH, a node stored in an object
// stream) stops the walk and marks the set as broken; the reader then refuses the
// file.
#pragma once

#include <map>
#include <set>
#include <vector>

class PdfEngine;
class PdfElem;
class PdfFrame;
class PdfRef;
class PdfEngineRef;

class PdfPageSet {
public:
    // Deepest page tree the walk follows.
    static const int MAX_TREE_DEPTH = 256;

    // Walks the tree of engine's catalog at once (readPages).
    explicit PdfPageSet(PdfEngine* engine);
    ~PdfPageSet();
    PdfPageSet(const PdfPageSet&) = delete;
    PdfPageSet& operator=(const PdfPageSet&) = delete;

    // Walks the tree; does nothing when pages are already listed.
    void readPages();
    // Empties the list and walks the tree again.
    void reReadPages();
    // Number of pages.
    int size();
    // Page n (from 1) as its dictionary, or null; never throws.
    PdfFrame* getPageN(int n);
    // Page n (from 1) as its reference, or null.
    PdfRef* getPageOrigRef(int n);
    // The reference of the page at index (from 0), found by descending the tree by
    // the /Count of its nodes.
    PdfElem* getSinglePage(int index);
    // Puts ref (not owned) before page n (from 1; beyond the end: appended).
    void insertPage(int n, PdfEngineRef* ref);
    // The recursive walk from node (an element that resolves to a tree node).
    void iteratePages(PdfElem* node);
    void pushPageAttributes(PdfFrame* node);
    void popPageAttributes();
    // True when the last walk met a node it could not read.
    bool isBroken() const { return broken; }

private:
    void walk(PdfElem* node, int depth);
    // The n-th page's element as listed (reference or direct dictionary).
    PdfElem* pageElement(int n);

    PdfEngine* engine;
    std::map<int, int> lazyPages;
    std::vector<PdfElem*> pages;
    std::vector<PdfFrame*> attributeStack;
    int lazyCount = 0;
    bool broken = false;
    std::set<const PdfElem*> visited;
};
