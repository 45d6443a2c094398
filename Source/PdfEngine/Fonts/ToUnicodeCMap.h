// The ToUnicode CMap of a composite font (ISO 32000-1, 9.10.3; Adobe Technical Note
// #5411): one bfrange line per glyph, mapping the two-byte CID (= glyph id) to its
// Unicode value, in blocks of at most 100 lines.
#pragma once

#include <string>
#include <vector>

class PdfStream;

class ToUnicodeCMap {
public:
    // A new Flate-compressed stream for the glyph entries {glyph id, advance,
    // Unicode value} in list order; nullptr for an empty list. Entries without a
    // Unicode value are left out.
    static PdfStream* getToUnicode(const std::vector<std::vector<int>>& entries);
    // The CMap text of the same entries.
    static std::string cmapText(const std::vector<std::vector<int>>& entries);
    // "<hhhh>" up to 0xFFFF, else the UTF-16 surrogate pair "[<hhhhhhhh>]".
    static std::string toHex(int value);
    // The last four lower-case hexadecimal digits of value.
    static std::string toHex4(int value);
};
