// The JBIG2 segment writer (ITU-T T.88 clause 7): page information, symbol dictionary,
// immediate text region and end-of-stripe segments, byte for byte, into an output
// buffer. Every multi-byte field is big-endian.
#pragma once

#include "huffman.h"
#include "interface.h"
#include "symb.h"

#include <cstdint>

namespace jb2 {

// What every writer needs besides its own arguments.
struct SegmentContext {
    const HuffStandard* tables = nullptr;
    int arithmetic = 1;
    int refinement = 1;
    JB2_ENCODE_PARAMS* params = nullptr; // for the timing fields
};

// maxStripeRows: the height of the page's tallest stripe (at most 32767), or 0 for a
// page that is not striped.
void EncodePageInfoSegment(OutBuffer& out, uint32_t width, uint32_t height, int combinationOperator,
    uint32_t number, uint32_t maxStripeRows, uint32_t page);
// A symbol dictionary without referred segments that exports all its symbols.
void EncodeDictionary(OutBuffer& out, const SegmentContext& c, SymbolDict& dict, uint32_t number);
// A symbol dictionary referring to `referred` (which exported the cache): re-exports the
// K cached symbols whose export flag is set and exports every symbol of newDict.
void EncodeDynamicDict(OutBuffer& out, const SegmentContext& c, const SymbolCache& cache, SymbolDict& newDict,
    uint32_t number, uint32_t referred, int K);
// The immediate text region of a stripe (rows firstRow .. firstRow + height - 1 of the
// page), its symbols being those of the cache; slot selects the stripe's usage counters.
void EncodeText(OutBuffer& out, const SegmentContext& c, SymbolCache& cache, const TextList& text,
    uint32_t number, uint32_t referred, uint32_t width, uint32_t height, uint32_t firstRow, uint32_t page,
    int slot);
void EndOfStripe(OutBuffer& out, uint32_t endRow, uint32_t number, uint32_t page);

} // namespace jb2
