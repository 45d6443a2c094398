// Whole Unicode ranges embedded beside the glyphs a text used: the ranges a font was
// given (pairs of first and last code) merged into one list, and the glyphs of their
// codes added to a used-glyph map.
#pragma once

#include "Fonts/SfntRecords.h"

#include <list>
#include <memory>
#include <vector>

class SfntFace;

class SubsetRanges {
public:
    // The pairs of every vector as closed ranges clipped to 0..0xFFFF, ranges that
    // share a code merged; flat: first, last, first, last, ...
    static std::vector<int> compactRanges(const std::list<std::vector<int>>& ranges);
    // When not subsetting: adds to used every glyph that a code of the ranges
    // reaches (all codes for a face inside a collection without ranges), through the
    // Windows map (the Macintosh map for a symbolic font or when there is no Windows
    // map). New entries are {glyph, advance, lowest code} with metrics, else empty.
    static void addRangeUni(SfntFace& face, const std::list<std::vector<int>>& ranges, bool fontSpecific,
        const std::shared_ptr<UsedGlyphs>& used, bool includeMetrics, bool subsetting);
};
