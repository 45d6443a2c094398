// PdfDocFontInfo: one font resource of one document: the font, its resource name
// (/F1 ...), the object number reserved for its font dictionary, and what the
// document's text has used of it: the codes of a simple font (types 0 and 1) or the
// glyphs of a composite font (type 3). At the close, embedToPdfDoc asks the font to
// write its objects for exactly that usage.
//
// The record owns its name, its reference and its font. A font that the factory's
// cache held is taken out of the cache when it is handed to a record, so that it
// is deleted once.
#pragma once

#include "Fonts/PdfBaseFont.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PdfDocumentContext;
class PdfIdentifier;
class PdfRef;
class TTFUni;

class PdfDocFontInfo {
public:
    // Takes name, ref and font over (font must not be NULL).
    PdfDocFontInfo(PdfIdentifier* name, PdfRef* ref, PdfBaseFont* font);
    virtual ~PdfDocFontInfo();
    PdfDocFontInfo(const PdfDocFontInfo&) = delete;
    PdfDocFontInfo& operator=(const PdfDocFontInfo&) = delete;

    // The bytes that show text in the font (one byte per code of a simple font, two
    // bytes, high first, per glyph of a composite font), recording what is used;
    // characters the font cannot show are dropped.
    void charsToBytes(const std::wstring& text, std::vector<char>& out);
    // The bytes of a text of glyph ids of a composite font, recording them.
    void glythsToBytes(const std::wstring& glyphIds, std::vector<char>& out);
    // Embed a subset (the record's flag and the font's).
    void TurnSubSetting(bool on);
    // Writes the font's objects into the document; the font's result.
    int embedToPdfDoc(PdfDocumentContext* document);

    PdfRef* getIndirectReference() const { return indirectReference; }
    PdfIdentifier* getFontName() const { return fontName; }
    PdfBaseFont* getBaseFont() const { return baseFont; }
    bool isSubset() const { return subset; }
    // The codes used (256 flags; simple fonts) and the glyphs used (composite fonts).
    const std::vector<int32_t>& getUsedCodes() const { return usedCodes; }
    const std::shared_ptr<PdfBaseFont::UsedGlyphs>& getUsedGlyphs() const { return usedGlyphs; }

private:
    PdfRef* indirectReference = nullptr;
    PdfIdentifier* fontName = nullptr;
    PdfBaseFont* baseFont = nullptr;
    TTFUni* uniFont = nullptr;
    std::vector<int32_t> usedCodes;
    std::shared_ptr<PdfBaseFont::UsedGlyphs> usedGlyphs;
    int32_t fontType = 0;
    bool fontSpecific = false;
    bool subset = true;
};
