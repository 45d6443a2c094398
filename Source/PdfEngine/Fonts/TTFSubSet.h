// TTFSubSet: cuts a TrueType face (a ".ttf" file or one face of a ".ttc"
// collection) down to a set of used glyphs. Glyph ids never change: every glyph
// keeps its index and the glyphs that are not needed get an empty outline, so the
// glyph ids and CIDs written in a document stay valid without a new cmap. Glyph 0
// and every component of a kept composite glyph, at any depth, are kept too and
// added to the caller's used-glyph map with empty entries.
//
// The new file holds 'glyf' and 'loca' rebuilt and, copied from the source, the
// tables of one of three lists (see generate); the table checksums and the 'head'
// checkSumAdjustment are those of the new file.
//
// A delta font (one with a 'dttf' table, see DeltaTables.h) is expanded on the way:
// its listed glyphs keep their ids in a 'glyf' and 'loca' of maxGlyphIndexUsed + 1
// glyphs, its 'hmtx' is rebuilt to one pair per glyph, 'maxp' numGlyphs and 'hhea'
// numberOfHMetrics follow. Glyphs merged from later delta fonts of the same face (the
// delta glyph maps, with the expanded tables of those fonts in the delta data list)
// are spliced in at their ids, their metrics filled into the glyphs this font lacks.
#pragma once

#include "Fonts/DeltaTables.h"
#include "Fonts/SfntReader.h"
#include "Fonts/SfntRecords.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TTFSubSet {
public:
    struct TableEntry {
        uint32_t checksum = 0;
        int32_t offset = 0;
        int32_t length = 0;
    };

    // The tables copied, each list in ascending tag order as the sfnt directory needs.
    static const std::vector<std::string> SimpleTableNames; // composite fonts
    static const std::vector<std::string> CmapTableNames;   // simple fonts, subset
    static const std::vector<std::string> ExtraTableNames;  // simple fonts, whole
    // floor(log2(n)) for n = 0 to 20 (0 for 0 and 1).
    static const int entryIndex[21];

    // fontBytes: the whole source file (for a collection the whole collection);
    // start: the first read position; used: the caller's used-glyph map, shared and
    // extended; sfntOffset: where the face's offset table starts.
    TTFSubSet(const std::string& fileName, std::string fontBytes, int start,
        const std::shared_ptr<UsedGlyphs>& used, int sfntOffset, bool includeCmap, bool includeExtras,
        const std::list<std::shared_ptr<std::map<int, _deltaLocaToGlyphdata>>>& deltaGlyphMaps,
        const std::list<_deltaData>& deltaDataList);
    TTFSubSet(const TTFSubSet&) = delete;
    TTFSubSet& operator=(const TTFSubSet&) = delete;

    // The new font file. Throws a C string when the source cannot be subset.
    std::string ParseFontInToTables();

    // The sfnt table checksum: the sum modulo 2^32 of the big-endian 32-bit words,
    // over whole words only.
    static uint32_t genOTSum(const std::vector<char>& bytes);
    static uint32_t genOTSum(const char* bytes, size_t n);

    // ---- readers over the source at the read cursor (big-endian) ----
    int read();
    int readU_Byte();
    int readU_Short();
    int readC() { return readU_Short(); }
    int read2Byte();
    int read4Byte();
    std::string readStandardString(int n);
    void skip(int n);
    void rfMoveTo(int p) { reader.rfMoveTo(p); }
    int getFilePointer() const { return reader.getFilePointer(); }

    // After ParseFontInToTables: the new loca (byte offsets, the closing entry
    // included), the new glyf bytes (newGlyfLength of them, then fill bytes) and the
    // new hmtx bytes.
    const std::vector<int64_t>& subsetLoca() const { return newLoca; }
    const std::vector<char>& subsetGlyf() const { return glyfBytes; }
    int64_t subsetGlyfLength() const { return newGlyfLength; }
    const std::vector<char>& subsetHmtx() const { return hmtxBytes; }
    bool isDeltaFont() const { return !delta.glyphs.empty(); }
    int maxGlyphIndexUsed() const { return delta.maxGlyphIndexUsed; }

private:
    void gen_subTabDir();
    void readLoca();
    void flatGlyphs();
    void checkGlyphComposite(int glyph);
    void gen_subGlyphTab();
    void appendSubSetDeltaData();
    void gen_DttfHmtxTab();
    void expandDeltaHmtx(const TableEntry& hmtx);
    void locaToBytes();
    std::string generate();
    // Sets the fields of a copied table (length bytes as in the source, then fill
    // bytes) that the new file changes.
    void patch(const std::string& tag, std::string& table, int64_t length) const;
    // The source table of tag, checked to lie inside the file; nullptr when absent.
    const TableEntry* source(const std::string& tag) const;
    void keep(int glyph);

    OTMaxp maxp;
    DeltaHeader delta;
    std::map<std::string, TableEntry> tables;
    std::string font;
    SfntReader reader; // over font

    std::string fileName;
    bool includeCmap, includeExtras;
    bool shortLoca = false;
    std::vector<int64_t> oldLoca;
    std::shared_ptr<UsedGlyphs> used;
    std::list<std::shared_ptr<std::map<int, _deltaLocaToGlyphdata>>> deltaGlyphMaps;
    std::list<_deltaData> deltaDataList;
    std::vector<int> glyphs; // kept glyph ids, in the order they were added
    int64_t glyfOffset = 0, glyfLength = 0;
    std::vector<int64_t> newLoca;
    std::vector<char> locaBytes, glyfBytes, hmtxBytes;
    int64_t newGlyfLength = 0, locaLength = 0;
    // The new loca is written in the long form although the source's is short (its
    // offsets do not fit 16 bits once merged glyphs are spliced in); 'head' follows.
    bool longLocaWritten = false;
    int sfntOffset;
};
