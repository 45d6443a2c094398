// The standard Huffman tables B.1 to B.15 of ITU-T T.88 Annex B, the canonical prefix
// codes of T.88 B.3, and code lengths built from symbol frequencies.
#pragma once

#include "huff.h"

#include <cstdint>
#include <vector>

namespace jb2 {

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
};

class HuffStandard {
public:
    HuffStandard();
    // Table B.n, n from 1 to 15.
    const HuffTable& table(int n) const { return tables_[n - 1]; }

private:
    HuffTable tables_[15];
};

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
