#include "Fonts/DeltaTables.h"

namespace {

const int64_t HEADER_SIZE = 18; // the fields before the glyph ids

} // namespace

DeltaHeader DeltaTables::readHeader(SfntReader& reader, int64_t offset, int64_t length)
{
    if (length < HEADER_SIZE) throw "TTFSubSet::readLoca ::: table 'dttf' is too short";
    DeltaHeader h;
    reader.rfMoveTo(static_cast<int>(offset + 4));
    h.checksum = reader.read4Byte();
    h.fullGlyphCount = reader.readU_Short();
    h.maxGlyphIndexUsed = reader.readU_Short();
    h.format = reader.readU_Short();
    h.flags = reader.readU_Short();
    h.glyphCount = reader.readU_Short();
    // numGlyphs (16 bits) of the expanded face is maxGlyphIndexUsed + 1.
    if (h.maxGlyphIndexUsed == 0xFFFF)
        throw "TTFSubSet::readLoca ::: maxGlyphIndexUsed of table 'dttf' is 65535";
    if (HEADER_SIZE + 2 * static_cast<int64_t>(h.glyphCount) > length)
        throw "TTFSubSet::readLoca ::: table 'dttf' is shorter than its glyph list";
    h.glyphs.reserve(static_cast<size_t>(h.glyphCount));
    for (int i = 0; i < h.glyphCount; ++i) {
        const int g = reader.readU_Short();
        // The list sizes the expanded tables and orders the compact ones: an id above
        // maxGlyphIndexUsed has no place in them, and an id out of order (or listed
        // twice) would give its neighbours' data a wrong or negative length.
        if (g > h.maxGlyphIndexUsed)
            throw "TTFSubSet::readLoca ::: glyph id above maxGlyphIndexUsed in table 'dttf'";
        if (!h.glyphs.empty() && g <= h.glyphs.back())
            throw "TTFSubSet::readLoca ::: glyph ids of table 'dttf' are not ascending";
        h.glyphs.push_back(g);
    }
    return h;
}

std::vector<int64_t> DeltaTables::expandLoca(
    SfntReader& reader, const DeltaHeader& header, int64_t locaOffset, int64_t locaLength, int64_t glyfLength)
{
    const size_t n = header.glyphs.size();
    if (2 * static_cast<int64_t>(n) > locaLength)
        throw "TTFSubSet::readLoca ::: table 'loca' is shorter than the glyph list of 'dttf'";
    std::vector<int64_t> compact(n);
    reader.rfMoveTo(static_cast<int>(locaOffset));
    for (size_t i = 0; i < n; ++i) {
        compact[i] = int64_t(reader.readU_Short()) * 2;
        if (i > 0 && compact[i] < compact[i - 1])
            throw "TTFSubSet::readLoca ::: glyph offsets of table 'loca' are not ascending";
    }
    if (n > 0 && compact.back() > glyfLength) throw "TTFSubSet::readLoca ::: glyph outside table 'glyf'";

    std::vector<int64_t> loca(static_cast<size_t>(header.maxGlyphIndexUsed) + 2, 0);
    int64_t next = glyfLength;
    size_t i = n;
    for (size_t g = loca.size(); g-- > 0;) {
        if (g + 1 < loca.size() && i > 0 && static_cast<size_t>(header.glyphs[i - 1]) == g)
            next = compact[--i];
        loca[g] = next;
    }
    return loca;
}

void DeltaTables::checkHmtx(const DeltaHeader& header, int64_t hmtxLength)
{
    if (4 * static_cast<int64_t>(header.glyphs.size()) > hmtxLength)
        throw "TTFSubSet::gen_DttfHmtxTab ::: table 'hmtx' is shorter than the glyph list of 'dttf'";
}
