// DeltaTables: the 'dttf' table of a delta font and the compact tables it indexes.
//
// A delta font carries only some glyphs of a complete TrueType face. Its 'dttf'
// table lists them (big-endian, offsets from the start of the table):
//   0 version (32 bits, ignored), 4 checksum (32), 8 fullGlyphCount (16),
//   10 maxGlyphIndexUsed (16), 12 format (16), 14 flags (16), 16 glyph count n (16),
//   18 n glyph ids (16 each), in the order of their data.
// Its other tables are compact: 'loca' holds n 16-bit entries (the glyph's offset into
// 'glyf' divided by 2) without a closing entry, whatever 'head' says of the loca
// format; 'glyf' holds the data of the listed glyphs back to back, the last one running
// to the end of the table; 'hmtx' holds n (advance, left side bearing) pairs.
//
// Every count and offset is checked against the table it indexes before anything is
// read through it: a list longer than 'dttf', a 'loca' or 'hmtx' shorter than the list,
// glyph ids that are not strictly ascending or lie above maxGlyphIndexUsed, and glyph
// offsets that go backwards or past the end of 'glyf' are refused with a C string.
#pragma once

#include "Fonts/SfntReader.h"

#include <cstdint>
#include <vector>

struct DeltaHeader {
    int32_t checksum = 0, fullGlyphCount = 0, maxGlyphIndexUsed = 0, format = 0, flags = 0, glyphCount = 0;
    std::vector<int32_t> glyphs; // ascending
};

class DeltaTables {
public:
    // The header and glyph list of the 'dttf' table at offset for length bytes.
    static DeltaHeader readHeader(SfntReader& reader, int64_t offset, int64_t length);
    // The loca of the expanded face, maxGlyphIndexUsed + 2 byte offsets into the
    // compact 'glyf' (glyfLength bytes): each listed glyph at its own id, every other
    // glyph empty (its entry repeats the next listed glyph's), the closing entry the
    // end of 'glyf'. Reads the compact 'loca' at locaOffset.
    static std::vector<int64_t> expandLoca(SfntReader& reader, const DeltaHeader& header, int64_t locaOffset,
        int64_t locaLength, int64_t glyfLength);
    // Refuses an 'hmtx' of hmtxLength bytes that cannot hold a pair per listed glyph.
    static void checkHmtx(const DeltaHeader& header, int64_t hmtxLength);
};
