// Header records of the sfnt tables a font object keeps (OpenType 1.9, the 'head',
// 'hhea', 'maxp' and 'OS/2' tables), the records of glyph data merged from delta
// fonts, and the used-glyph map of a composite font.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Glyph id -> {glyph id, advance in 1/1000 em, Unicode value}; an entry may be empty
// for a glyph kept only for its outline (glyph 0, components of composite glyphs).
using UsedGlyphs = std::map<int, std::vector<int>>;

// 'head': the fields after version, fontRevision, checkSumAdjustment and magicNumber.
struct OTHead {
    int32_t flags = 0;
    int32_t unitsPerEm = 0;
    std::string dates;                              // created and modified, 16 raw bytes
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0; // font units
    int32_t macStyle = 0;
};

// 'hhea', in font units as stored.
struct OTHhea {
    int32_t ascender = 0, descender = 0, lineGap = 0;
    int32_t advanceWidthMax = 0;
    int32_t minLeftSideBearing = 0, minRightSideBearing = 0, xMaxExtent = 0;
    int32_t caretSlopeRise = 0, caretSlopeRun = 0;
    int32_t numberOfHMetrics = 0;
};

// 'maxp': the fourteen 16-bit fields after the version, in table order (a version 0.5
// table holds numGlyphs only).
struct OTMaxp {
    int32_t numGlyphs = 0, maxPoints = 0, maxContours = 0, maxCompositePoints = 0, maxCompositeContours = 0,
            maxZones = 0, maxTwilightPoints = 0, maxStorage = 0, maxFunctionDefs = 0, maxInstructionDefs = 0,
            maxStackElements = 0, maxSizeOfInstructions = 0, maxComponentElements = 0, maxComponentDepth = 0;
    static const int FIELDS = 14;
    int32_t* field(int i) { return &numGlyphs + i; }
};

// 'OS/2', in font units as stored.
struct OTOsdiv2 {
    int32_t xAvgCharWidth = 0;
    int32_t usWeightClass = 0, usWidthClass = 0;
    int32_t fsType = 0, ySubscriptXSize = 0, ySubscriptYSize = 0, ySubscriptXOffset = 0,
            ySubscriptYOffset = 0, ySuperscriptXSize = 0, ySuperscriptYSize = 0, ySuperscriptXOffset = 0,
            ySuperscriptYOffset = 0, yStrikeoutSize = 0, yStrikeoutPosition = 0, sFamilyClass = 0;
    std::vector<int> panose = std::vector<int>(10, 0);
    std::vector<int> achVendID = std::vector<int>(4, 0);
    int32_t fsSelection = 0, usFirstCharIndex = 0, usLastCharIndex = 0;
    int32_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
    int32_t usWinAscent = 0, usWinDescent = 0;
    uint32_t ulCodePageRange1 = 0, ulCodePageRange2 = 0;
    int32_t sCapHeight = 0;
};

// The expanded tables of one delta font merged into a font object.
struct _deltaData {
    std::vector<int32_t> loca; // byte offsets, one per glyph id plus the closing entry
    OTMaxp maxp;               // numGlyphs holds that font's highest glyph id
    std::vector<char> hmtx;
};

// The outline bytes of one glyph taken from a delta font.
struct _deltaLocaToGlyphdata {
    int32_t glyph = 0;
    std::vector<char> data;
};
