// The ToUnicode CMap of a composite font (ISO 32000-1, 9.10.3; Adobe Technical Note
// #5411): the two-byte CIDs (= glyph ids) mapped to their Unicode values, one bfchar
// line per CID, one bfrange line per run of consecutive CIDs with consecutive values
// within U+0000-00FF, in blocks of at most 100 lines.
#pragma once

#include <string>
#include <vector>

class PdfStream;

class ToUnicodeCMap {
public:
    // A new Flate-compressed stream for the glyph entries {glyph id, advance,
    // Unicode value} in list order; nullptr for an empty list. Entries without a
    // Unicode value, and glyph 0 (.notdef), are left out.
    static PdfStream* getToUnicode(const std::vector<std::vector<int>>& entries);
    // The CMap text of the same entries.
    static std::string cmapText(const std::vector<std::vector<int>>& entries);
    // "<hhhh>" up to 0xFFFF, else the UTF-16 surrogate pair "[<hhhhhhhh>]".
    static std::string toHex(int value);
    // The last four lower-case hexadecimal digits of value.
    static std::string toHex4(int value);
};
