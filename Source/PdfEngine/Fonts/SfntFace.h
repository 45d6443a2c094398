// SfntFace: one face of a TrueType, OpenType (TrueType or CFF outlines) or
// TrueType-collection file, read into its tables: the table directory, the 'head',
// 'hhea', 'OS/2', 'post' and 'maxp' records, the names, the 'kern' pairs, the 'dttf'
// header of delta fonts, the advance widths, the character maps and the glyph boxes,
// with the queries built on them. The font classes keep one and answer through it.
//
// Metric values are in 1/1000 em (a font-unit value v becomes v * 1000 / unitsPerEm,
// truncated toward zero) unless marked as font units.
#pragma once

#include "Fonts/DeltaTables.h"
#include "Fonts/SfntReader.h"
#include "Fonts/SfntRecords.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class SfntFace {
public:
    // The one message every parse failure is reported with.
    static const char* const PARSE_ERROR;
    // Names of the 64 code-page bits of OS/2 ulCodePageRange1 (bits 0-31) and 2
    // (32-63); empty for unassigned bits.
    static const std::vector<std::string>& codePageNames();

    // Code -> (glyph id, advance).
    using CharMap = std::map<int, std::pair<int, int>>;
    using Metrics = std::pair<int, int>;
    // A name record: platform, encoding and language in decimal, then the text.
    using NameRecord = std::vector<std::string>;

    SfntFace() : reader(fontData) {}
    SfntFace(const SfntFace&) = delete;
    SfntFace& operator=(const SfntFace&) = delete;

    // For a name containing ".ttc,", the part up to and including ".ttc".
    static std::string readTTCName(const std::string& name);

    // Reads the face. fontBytes: the file's bytes, or empty to read fileName.
    // collectionIndex: the face number of a collection ("" for a single font).
    // namesOnly stops after the name table. Throws PARSE_ERROR.
    void ParseFontInToTables(const std::vector<unsigned char>& fontBytes);

    // ---- queries (never throw) ----
    // The code's glyph and advance: the UCS-4 map first, then the Windows map (the
    // Macintosh map for a symbolic font; the other when the chosen one is empty);
    // (0, 0) when unmapped.
    Metrics& readCharTTMetrics(int code);
    // A code reaching the glyph, and the glyph's metrics (cached for glyphs no code
    // reaches); (0, 0) for a glyph outside the font. code is unchanged without a hit.
    Metrics& readGlyphTTMetrics(int glyph, int& code);
    int parseGlyphWidth(int glyph) const;
    // The advance of the code's glyph; glyph 0's advance for an unmapped code.
    int readWidthRaw(int code);
    int readWidthRawByGlyphID(int glyph);
    // The box of the code's glyph through the Macintosh map (glyphName empty or no
    // Windows map) or the Windows map; empty when none.
    void readCharBBoxRaw(int code, const std::string& glyphName, std::vector<int>& box);
    int getKerning(int c1, int c2);
    bool setKerning(int c1, int c2, int value);
    bool hasKernPairs() const { return !kerning.empty(); }
    // The hook of the parse for a Windows map read from a (3,2)-(3,6) subtable, with its
    // code page: it leaves the map as it is, so that its codes stay in the subtable's
    // own encoding (the code page says which).
    static void ConvertCMapToUnicode(CharMap* map, int codePage);
    // The names of the code pages the OS/2 table claims, in bit order.
    void enumSupportedCP(std::vector<std::string>& out) const;
    // The whole font data.
    const std::string& getFullFont() const { return fontData; }
    // Font-unit value scaled to 1/1000 em.
    int scale(int v) const { return static_cast<int>(static_cast<int64_t>(v) * 1000 / head.unitsPerEm); }
    bool isDeltaFont() const { return !deltaGlyphs.empty(); }
    int numGlyphs() const;

    // ---- what the parse fills ----
    std::vector<std::vector<int>> glyphBoxes; // per glyph: xMin, yMin, xMax, yMax, or empty
    bool namesOnly = false;
    std::map<std::string, std::pair<int32_t, int32_t>> tables; // tag -> (offset, length)
    std::string fontData;
    SfntReader reader;
    std::string fileName;
    bool cff = false;
    int32_t cffOffset = 0, cffLength = 0;
    int32_t sfntOffset = 0;
    std::string collectionIndex;
    OTHead head;
    OTMaxp maxp;
    OTHhea hhea;
    OTOsdiv2 os2;
    std::vector<int32_t> advanceWidths;
    CharMap macMap, winMap, ucs4Map;
    std::map<int32_t, int32_t> kerning; // (left glyph << 16) + right glyph -> value
    std::string postScriptName;
    std::vector<NameRecord> fullNames, allNames, familyNames;
    double italicAngle = 0;
    bool fixedPitch = false;
    int32_t underlinePosition = 0, underlineThickness = 0; // font units
    // 'dttf': checksum, fullGlyphCount, maxGlyphIndexUsed, format, flags, glyph count.
    int32_t deltaChecksum = 0, fullGlyphCount = 0, maxGlyphIndexUsed = 0, deltaFormat = 0, deltaFlags = 0,
            deltaGlyphCount = 0;
    std::vector<int32_t> deltaGlyphs;
    std::list<std::shared_ptr<std::map<int, _deltaLocaToGlyphdata>>> deltaGlyphMaps;
    std::list<_deltaData> deltaDataList;
    std::unordered_map<int, Metrics> metricsCache{10};
    // A (3,0) cmap record: codes are symbol codes, 0xF0xx stored under 0xxx.
    bool symbolic = false;
    // The code page of a (3,2)-(3,6) subtable, 0 for (3,1).
    int cmapCodePage = 0;

private:
    void parse(const std::vector<unsigned char>& fontBytes);
    // The directory entry of tag after checking that the table lies inside the
    // data; nullptr when absent.
    const std::pair<int32_t, int32_t>* table(const char* tag) const;
    const std::pair<int32_t, int32_t>& required(const char* tag) const;
    void fillTables();
    void isCFF();
    void parseDeltaTTF();
    // The 'dttf' header and list read by parseDeltaTTF.
    DeltaHeader deltaHeader() const;
    void parseKerning();
    std::string getBaseFont();
    void getNames(int nameId, std::vector<NameRecord>& out);
    void getAllNames(std::vector<NameRecord>& out);
    std::string readNameText(int platform, int encoding, int length, bool utf16);
    // One record of the name table; text(utf16) reads its string.
    struct NameEntry {
        int platform = 0, encoding = 0, language = 0, nameId = 0;
        std::function<std::string(bool)> text;
    };
    // Calls visit for each record in table order while it returns true; false when
    // the face has no name table.
    template <typename Visit>
    bool walkNames(Visit visit);
    void parseGlyphWidths();
    void parseCMaps();
    void parseF_0(CharMap& map);
    void parseF_4(CharMap& map, int end);
    void parseF_6(CharMap& map);
    void parseF_12(CharMap& map, int end);
    void store(CharMap& map, int code, int glyph) { map[code] = Metrics(glyph, parseGlyphWidth(glyph)); }
    void parseBoundingBoxes();
    Metrics zero{0, 0};
};
