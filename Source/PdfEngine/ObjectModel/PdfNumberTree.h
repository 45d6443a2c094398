// Number trees (ISO 32000-1, 7.9.7): read into an ordered map, written from one as
// a balanced tree of at most 64 entries or kids per node.
#pragma once

#include <cstdint>
#include <map>

class PdfElem;
class PdfDocumentContext;
class PdfFrame;

class PdfNumberTree {
public:
    // Key to value, in ascending key order. Read maps hold the value elements of
    // the tree (not owned); a map given to writeTree hands its values to the tree.
    typedef std::map<int32_t, PdfElem*> Items;

    // Deepest nesting of /Kids accepted when reading (a balanced tree of 64 kids
    // per node holds every 32-bit key within 6 levels).
    static const int MAX_DEPTH = 64;

    // Nothing for a null root; otherwise iterateItems(root, out).
    static void readTree(PdfFrame* root, Items& out);
    // Adds every pair of the subtree under node to out: the pairs of a node's
    // /Nums in array order (a later pair replaces an earlier one with the same key;
    // the /Kids of such a node are not visited), else those of each of its /Kids
    // in order. A /Nums of odd length, a key that is not a number, /Nums or /Kids
    // that are not arrays, a kid that is not a dictionary, a node met twice and a
    // tree deeper than MAX_DEPTH throw, and out is then left unchanged.
    static void iterateItems(PdfFrame* node, Items& out);
    // Builds the tree of items, registering every node but the root with engine;
    // returns the root (not registered, the caller's), or null for no items. The
    // values move into the tree: items is emptied.
    static PdfElem* writeTree(Items& items, PdfDocumentContext* engine);
};
