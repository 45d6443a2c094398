// The standard Huffman tables B.1 to B.15 of ITU-T T.88 Annex B, the canonical prefix
// codes of T.88 B.3, and code lengths built from symbol frequencies.
#pragma once

#include "huff.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace jb2 {

// A node of a code tree: a leaf stands for the code (table line) index; an inner node
// has a child for each next bit (0 and 1).
struct HuffNode {
    int leaf = 0;
    HuffNode* child[2] = {nullptr, nullptr};
    int index = -1;
};
// Releases a tree, each node's bit-1 subtree before its bit-0 subtree (null is ignored).
void FreeHuffTree(HuffNode* root);
struct HuffTreeFree {
    void operator()(HuffNode* root) const { FreeHuffTree(root); }
};
using HuffTree = std::unique_ptr<HuffNode, HuffTreeFree>;

struct HuffLine {
    int prefixLength;
    int rangeLength;
    int64_t rangeLow;
    uint32_t code;
};

// One table: the regular lines in table order, then the lower range line, the upper range
// line and, for a table with HTOOB, the out-of-band line (the order codes are assigned in).
struct HuffTable {
    bool htoob = false;
    int64_t htlow = 0;
    int64_t hthigh = 0;
    int regularLines = 0;
    std::vector<HuffLine> lines;
    // The decoding tree of the prefix codes, leaves carrying line indexes; built by
    // InitializeHuffStandard (the encoder does without).
    HuffTree tree;
};

// A table's definition as T.88 Annex B gives it: HTOOB, HTLOW, the prefix lengths of the
// lower range, upper range and out-of-band lines (0: no such line), the number of
// regular lines.
struct HuffTableDef {
    int htoob;
    int htlow;
    int lowerPrefix, upperPrefix, oobPrefix;
    int lines;
};

class HuffStandard {
public:
    // The 15 tables, without their trees.
    HuffStandard();
    // Table B.n, n from 1 to 15.
    const HuffTable& table(int n) const { return tables_[n - 1]; }
    HuffTable& table(int n) { return tables_[n - 1]; }

private:
    HuffTable tables_[15];
};

// ---- the tables under the names of the encoder's C interface ----
// Builds the 15 standard tables into *store, each with its tree; 0, or 1 without memory
// (the store is then empty of trees).
int InitializeHuffStandard(HuffStandard* store);
// Releases every table of the store (FreeHuffTable).
void FreeHuffStandard(HuffStandard* store);
// Releases a table's lines and tree; the record is empty afterwards.
void FreeHuffTable(HuffTable* table);
// Fills the table from its definition and the prefix and range lengths of its regular
// lines (lines[i][0] and lines[i][1]): range low values, the lower and upper range lines
// (range length 32), the out-of-band line, the canonical codes. No tree.
void BuildHUFFTABLE(HuffTable* table, const HuffTableDef& definition, const int (*lines)[2]);
// A tree for count codes (codes[i] right-aligned in lengths[i] bits, at most 32; length 0
// codes are left out), its leaves carrying i; *root receives it (a tree already there
// grows). Returns count, or -1 when the codes are no prefix code ("ERROR!   BuildHuffTree:
// Invalid Prefix Codes" on standard error) or memory runs out; the tree built so far
// stays for the caller to release.
int BuildHuffTree(HuffNode** root, const unsigned* codes, const unsigned* lengths, int count);
// *node becomes a new empty node; 0, or 1 without memory (*node null).
int NewHuffNode(HuffNode** node);
// The code of value in the table: its line's prefix code and length and the range value
// and length, which are sent in that order; returns the two lengths' sum. A value no
// line covers writes "ERROR!   EncodeHuffNum: Below HTLOW" (or "Above HTHIGH", "No
// Prefix Bits"), then "ERROR!   EncodeHuffNum: Length = 0", on standard error and gives
// 0 everywhere.
int EncodeHuffNum(
    const HuffTable* table, int value, int* prefixCode, int* prefixLength, int* rangeValue, int* rangeLength);
// The out-of-band code of a table with HTOOB; for another table "ERROR!   EncodeHuffOOB:
// Table Does Not Support OOB" on standard error and the outputs untouched.
void EncodeHuffOOB(const HuffTable* table, int* prefixCode, int* prefixLength);

// A node of the tree that code lengths are built from: the first count nodes of the
// array are the symbols, merged nodes follow.
struct FreqNode {
    uint64_t frequency = 0; // 0 once merged into a parent
    uint64_t frozen = 0;    // the frequency it had when merged
    int left = -1, right = -1;
};
struct HuffCodeRecord {
    unsigned code = 0;
    unsigned length = 0;
};
// Merges the two nodes of smallest non-zero frequency, again and again: among equal
// frequencies a merged node comes before a symbol and a lower index first, the smaller
// becomes the left child. nodes holds 2 x count records, the first count with the
// symbols' frequencies. Returns the root's index, or -1 with fewer than two non-zero
// frequencies (no tree).
int build_tree(FreqNode* nodes, int count);
// From node (called with code 0, depth 0 and the root): each symbol reached gets its
// code (the path's bits, 0 to the left; meaningful up to depth 32) and its depth.
void convert_tree_to_code(
    const FreqNode* nodes, HuffCodeRecord* codes, unsigned code, unsigned depth, int node, int count);

// Writes the code of value in the table: prefix bits, then range bits.
void AddHuffNumToBuffer(BitString& out, const HuffTable& table, int64_t value);
// Writes the out-of-band code of a table with HTOOB.
void AddHuffOOBToBuffer(BitString& out, const HuffTable& table);

// Canonical codes (T.88 B.3) for the code lengths; a length of 0 gets code 0 and no use.
std::vector<uint32_t> HuffGetPrefCodes(const std::vector<int>& lengths);

// Code lengths of a Huffman code for the frequencies (0: the symbol gets no code), none
// longer than maxLength (throws when more than 2^maxLength are used). Frequencies are merged two smallest first, an earlier node
// winning a tie; a single used symbol gets length 1.
std::vector<int> HuffCodeLengths(const std::vector<uint32_t>& frequencies, int maxLength);

} // namespace jb2
