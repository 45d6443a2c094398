// TTF: a TrueType font, an OpenType font with CFF outlines, or one face of a
// TrueType collection, used as a simple font (one byte per character). Its name is
// the font file's path, optionally followed by a face number (fonts.ttc,1) and a
// style suffix (",Bold", ",Italic", ",BoldItalic"). The face is read by its SfntFace;
// at the close of a document the font becomes the font program (the whole font, a
// subset keeping glyph ids, or the CFF table), a /FontDescriptor and a /Font
// dictionary with /Subtype /TrueType (/Type1 for CFF outlines), its encoding,
// /FirstChar, /LastChar and /Widths.
#pragma once

#include "Fonts/MergeDeltaFont.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/SfntFace.h"

#include <memory>
#include <string>
#include <vector>

class PdfElem;

class TTF : public PdfBaseFont {
public:
    // Reads the face named by name (a ".ttf", ".otf" or ".ttc" path; any other name
    // leaves the font unparsed). fontBytes: the file's bytes, or empty to read the
    // file. namesOnly: read the name table only. Throws SfntFace::PARSE_ERROR.
    TTF(const std::string& name, const std::string& encoding, bool embedded,
        std::vector<unsigned char>& fontBytes, bool namesOnly);
    // An empty, unparsed font (font type 0); TTFUni starts from it.
    TTF();
    ~TTF() override;

    // The names of the 64 code-page bits of the OS/2 table (ulCodePageRange1, then
    // ulCodePageRange2), in bit order, "" for a reserved bit.
    static const std::vector<std::string>& CP;
    // Nothing to fill: CP is a constant table, built on first use.
    static void TTFInit() {}
    static std::string readTTCName(const std::string& name) { return SfntFace::readTTCName(name); }

    // ---- metrics (1/1000 em) ----
    int getKerning(int c1, int c2) override { return face.getKerning(c1, c2); }
    bool setKerning(int c1, int c2, int value) override { return face.setKerning(c1, c2, value); }
    bool hasKernPairs() override { return face.hasKernPairs(); }
    void enumSupportedCP(std::vector<std::string>& out) override { face.enumSupportedCP(out); }
    int readWidthRaw(int c, std::string glyphName) override { return face.readWidthRaw(c); }
    void readCharBBoxRaw(int c, std::string glyphName, std::vector<int>& box) override
    {
        face.readCharBBoxRaw(c, glyphName, box);
    }
    int readWidthRawByGlyphID(int glyph, const std::string& glyphName)
    {
        return face.readWidthRawByGlyphID(glyph);
    }
    SfntFace::Metrics& readCharTTMetrics(int code) { return face.readCharTTMetrics(code); }
    SfntFace::Metrics& readGlyphTTMetrics(int glyph, int& code)
    {
        return face.readGlyphTTMetrics(glyph, code);
    }
    // One metric in font units scaled to size / unitsPerEm: 1 ascent, 2 cap height,
    // 3 descent, 4 italic angle (unscaled), 5-8 the font box, 13 underline position
    // (centre of the line), 14 underline thickness, 15 strikeout position, 16
    // strikeout size, 17/18 subscript size/offset (offset negated), 19/20
    // superscript size/offset; 0 for any other key.
    double genPdfFontDescriptor(int key, double size) override;

    // ---- names ----
    std::string readFontPostScriptName() override { return face.postScriptName; }
    void setFontPostScriptName(std::string name) override { face.postScriptName = name; }
    void readFontFullName(std::vector<std::vector<std::string>>& out) override { out = face.fullNames; }
    void readFontAllNameEntries(std::vector<std::vector<std::string>>& out) override { out = face.allNames; }
    void readFontFamilyName(std::vector<std::vector<std::string>>& out) override { out = face.familyNames; }

    // ---- PDF objects ----
    // Tail: int first, int last, std::vector<int>* used (256 flags). Returns the
    // font dictionary's reference (under fontRef's number).
    int embedToPdfDoc(PdfDocumentContext* document, PdfRef* fontRef, int subset, ...) override;
    // A new /FontDescriptor; fontFile and cidSet may be null.
    PdfElem* genPdfFontDescriptor(PdfRef* fontFile, const std::string& subsetPrefix, PdfRef* cidSet);
    // A new simple /Font dictionary for the codes first..last; descriptor may be null.
    PdfElem* getFontBaseType(
        PdfRef* descriptor, const std::string& subsetPrefix, int first, int last, std::vector<int> used);

    // ---- ranges ----
    static std::vector<int> compactRanges(std::vector<std::vector<int>>& ranges);
    void addRangeUni(const std::shared_ptr<UsedGlyphs>& used, bool includeMetrics, bool subsetting);

    std::string getFullFont() const { return face.getFullFont(); }
    int getFilePointer() const { return face.reader.getFilePointer(); }
    const SfntFace& sfnt() const { return face; }

protected:
    friend bool MergeDeltaFont(PdfBaseFont* target, PdfBaseFont* delta) noexcept;

    // The subset tag of /BaseFont and /FontName: six upper-case letters and "+"
    // (ISO 32000-1, 9.6.4; readers tell a subset by it), "K" and the five digits
    // 1-9 of genSubSetNamePrefix as the letters A-I.
    static std::string subsetTag();
    // Sets the file name, face number and style suffix from a font name.
    void setNames(const std::string& name);
    // The font-unit value scaled to 1/1000 em; 0 for a face without unitsPerEm.
    int per1000(int v) const { return face.head.unitsPerEm == 0 ? 0 : face.scale(v); }
    // The bytes of the "CFF " table.
    std::string cffTable() const;
    // The font's name with prefix, the simple font's /BaseFont and every descriptor's
    // /FontName: prefix + PostScript name + style suffix.
    virtual std::string baseFontName(const std::string& prefix) const;

    SfntFace face;
    std::string styleSuffix;
};
