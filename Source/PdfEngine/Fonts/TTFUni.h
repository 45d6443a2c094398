// TTFUni: one face of a TrueType, OpenType or collection file as a composite font
// (Type 0) with the encoding Identity-H or Identity-V, always embedded. Text is
// written as two-byte glyph ids (the CID of a glyph is its glyph id), so every
// glyph of the face can be shown. At the close of a document it writes the CIDSet
// (PDF/A), the font program (a subset keeping glyph ids, the whole font, or the
// CFF table), the font descriptor, the CIDFont with /W, the ToUnicode CMap and the
// Type 0 dictionary.
#pragma once

#include "Fonts/TTF.h"

#include <memory>
#include <string>
#include <vector>

class PdfStream;

class TTFUni : public TTF {
public:
    // CIDSet bit of a glyph g: rotbits[g % 8] in byte g / 8 (most significant first).
    static const unsigned char rotbits[8];

    // Refuses ("TTFUni::TTFUni ::: wrong TTFU") a name without a ".ttf", ".otf" or
    // ".ttc" file, an encoding other than Identity-H/V, or a font not embedded.
    TTFUni(const std::string& name, const std::string& encoding, bool embedded,
        std::vector<unsigned char>& fontBytes);
    ~TTFUni() override;

    // The character's glyph and advance: the UCS-4 map alone when the face has one;
    // for a symbolic face the Macintosh map's entry of the low byte of U+0000-00FF
    // and U+F000-F0FF; otherwise the Windows map's entry, or glyph 0 with its advance.
    SfntFace::Metrics& readCharTTMetrics(int code);
    SfntFace::Metrics& readGlyphTTMetrics(int glyph, int& code);

    int readWidthActual(int code) override;
    int readWidthActual(const std::wstring& text) override;
    int readWidthActualByGlyphID(const std::wstring& glyphIds) override;
    bool isCharExistsInFont(int c) override;
    bool setCharAdvance(int c, int advance) override;
    void readCharBoundingBoxValues(int c, std::vector<int>& box) override;
    // Tail: one std::shared_ptr<UsedGlyphs>* (the used-glyph map). The font's own
    // subset flag decides; the bool argument is not read.
    int embedToPdfDoc(PdfDocumentContext* document, PdfRef* fontRef, int subset, ...) override;

    PdfElem* getFontBaseType(PdfRef* cidFont, const std::string& prefix, PdfRef* toUnicode);
    PdfElem* getCIDFontType2(
        PdfRef* descriptor, const std::string& prefix, std::vector<std::vector<int>>& entries);
    // The /W text of the entries ({cid, advance, ...}, advances other than 1000), "" when none.
    static std::string widthsText(const std::vector<std::vector<int>>& entries);
    PdfStream* getToUnicode(std::vector<std::vector<int>>& entries);
    static std::string toHex(int value);
    static std::string toHex4(int value);
    // Ordering hook for the glyph entry list: leaves it as it is.
    static void Sort(std::vector<std::vector<int>>& entries) {}
    // The CIDSet bytes of the glyphs (empty list: the one byte 0x80).
    static std::string cidSetBytes(const std::vector<int>& glyphs);

    bool isVertical() const { return vertical; }

protected:
    // The CIDFont's /BaseFont and its descriptor's /FontName: prefix + PostScript name.
    std::string baseFontName(const std::string& prefix) const override;

private:
    int advanceOf(int code);
    // The Type 0 font's /BaseFont.
    std::string baseName(const std::string& prefix) const;
    bool vertical = false;
};
