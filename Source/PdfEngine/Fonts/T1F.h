// T1F: a Type 1 font described by Adobe Font Metrics: one of the 14 standard fonts
// (metrics from "\standartfonts\<name>.afm" in the current directory, the
// backslashes part of the file name) or a font named by the path of its ".afm"
// file. Only metrics are written: a /Type1 font dictionary with /Encoding and
// /Widths and, for a font that is not a standard one, a /FontDescriptor; no font
// program is embedded.
#pragma once

#include "Fonts/PdfBaseFont.h"

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class T1F : public PdfBaseFont {
public:
    // One character's metrics: name, code (-1 when the AFM gives none), width (250
    // when it gives none) and box (the four values of B, or empty).
    struct Metric {
        std::string name;
        int code = -1;
        int width = 250;
        std::vector<int> box;
    };

    // Longest AFM line read (without its line end); a longer line makes the file
    // unreadable.
    static const size_t MAX_AFM_LINE = 8191;

    // Loads the metrics (from the standard metrics file, or from the file name when
    // name ends in ".afm") and builds the encoding tables. afmBytes only takes part
    // in the argument check: with embedded set and afmBytes not empty, pfb must be
    // given. Throws "T1F::T1F ::: error while creating std T1F" when the metrics
    // cannot be read.
    T1F(std::string name, std::string encoding, bool embedded, std::vector<unsigned char>& afmBytes,
        char* pfb);
    ~T1F() override;

    // The AFM reader over afmData (throws a C string when a section end is missing).
    void ParseFontInToTables();
    // The path of a standard font's metrics file.
    static std::string standardMetricsPath(const std::string& fontName);

    int getKerning(int c1, int c2) override;
    // Tail: int first, int last, std::vector<int>* used (256 flags, set to 1 for
    // every code when the font is not subsetted). Returns fontRef's number's slot.
    int embedToPdfDoc(PdfDocumentContext* document, PdfRef* fontRef, int subset, ...) override;
    int readWidthRaw(int c, std::string glyphName) override;

    // The glyph name under which this font's metrics know the character: the first
    // of its glyph-list names that the metrics hold, else its first name ("" when
    // the list has none). The list may name one character several ways (U+00B7 is
    // "middot" and "periodcentered"), and fonts keep only one of them.
    std::string metricsName(int unicode) const;
    // The font dictionary for the codes first..last whose flag is set in used.
    PdfFrame* getFontBaseType(PdfRef* descriptorRef, int first, int last, std::vector<int> used);
    // The /FontDescriptor dictionary, or NULL for a standard font.
    PdfFrame* genPdfFontDescriptor(PdfRef* fontFile);
    using PdfBaseFont::genPdfFontDescriptor;

    char* pfb = nullptr; // kept, never read
    std::string fontName;
    std::string fullName;
    std::string familyName;
    std::string weight;
    float italicAngle = 0;
    bool isFixedPitch = false;
    std::string characterSet;
    int32_t fontBBox[4] = {-50, -200, 1000, 900};
    int32_t underlinePosition = -100;
    int32_t underlineThickness = 50;
    std::string encodingScheme = "FontSpecific";
    int32_t capHeight = 700;
    int32_t xHeight = 480;
    int32_t ascender = 0;
    int32_t descender = -200;
    int32_t stdHW = 0;
    int32_t stdVW = 80;
    std::map<int, Metric> metricsByCode;
    std::map<std::string, Metric> metricsByName;
    std::map<std::string, std::list<std::pair<std::string, int>>> kernPairs;
    std::string fileName;
    bool isStd14 = false;
    std::string afmData;
};
