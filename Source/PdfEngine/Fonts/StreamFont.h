// StreamFont: the stream of an embedded font program (/FontFile2, /FontFile3),
// Flate-compressed when it is built.
#pragma once

#include "ObjectModel/PdfStream.h"

#include <string>
#include <vector>

class StreamFont : public PdfStream {
public:
    // The program bytes, with /Subtype subType when subType is not empty (/Type1C,
    // /CIDFontType0C, /OpenType).
    StreamFont(const std::string& bytes, const std::string& subType);
    // The program bytes with /Length1 ... /LengthN, one per element of lengths (for
    // a TrueType program, /Length1 is its uncompressed length).
    StreamFont(const std::string& bytes, const std::vector<int>& lengths);
    ~StreamFont() override;
};
