// The JBIG2 segment writer (ITU-T T.88 clause 7): page information, symbol dictionary,
// immediate text region and end-of-stripe segments, byte for byte, into an output
// buffer. Every multi-byte field is big-endian.
#pragma once

#include "arithmetic.h"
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

// The parts of the segments, for writers of their own.
// Symbol data of a dictionary whose deltas are set (Arrange_Dictionary): per height class
// the height delta (IADH), per symbol its width delta (IADW) and bitmap (generic region,
// template 0, contexts running on through the segment), the class's end (IADW OOB).
void WriteDictDataARITH(ArithCoder& coder, const SymbolDict& dict);
// The same in Huffman mode: height delta (B.4), width deltas (B.2) ended by B.2's OOB,
// then the class's collective bitmap as MMR preceded by its byte count (B.1).
void WriteDictDataMMR(BitString& bits, const HuffStandard& tables, const SymbolDict& dict);
// Export flags (T.88 6.5.10) as run lengths, alternately not exported and exported, from
// a not-exported one: over the cache's symbols by their export flags, then newSymbols
// exported ones; with a null cache the runs 0 and newSymbols. Coded with IAEX, then the
// coder is flushed and its bytes written to out; or with Table B.1, then the bit string
// is filled to a byte boundary and written to out.
void Encode_Export(OutBuffer& out, ArithCoder& coder, const SymbolCache* cache, int newSymbols);
void Encode_Export(
    OutBuffer& out, BitString& bits, const HuffStandard& tables, const SymbolCache* cache, int newSymbols);
// The instance data of a text region (T.88 6.4.5 inverted) over the cache's symbols,
// numbered in cache order: one MQ code stream, or in Huffman mode the symbol ID table
// (from the usage counters of slot) and the instances, byte-aligned.
void EncodeTextData(OutBuffer& out, const SegmentContext& c, SymbolCache& cache, const TextList& text,
    int dsOffset, int slot);
// Appends the low n bits of value, most significant first.
void dec2bin(BitString& bits, uint32_t value, int n);
// The byte of 8 bit values (0 or not 0), the first the most significant.
unsigned char bin2decbyte(const int* bits);
// Writes the byte of 8 bit values to the page buffer of the output layer (JB2_DATA_OUT);
// returns 1, or 0 when it is full.
size_t empty_buffer(const int* bits);

} // namespace jb2
