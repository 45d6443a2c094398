#include "Fonts/PdfDocFontInfo.h"

#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"

PdfDocFontInfo::PdfDocFontInfo(PdfIdentifier* name, PdfRef* ref, PdfBaseFont* font)
    : indirectReference(ref), fontName(name), baseFont(font),
      usedGlyphs(std::make_shared<PdfBaseFont::UsedGlyphs>())
{
    if (font == nullptr) {
        delete name;
        delete ref;
        throw "PdfDocFontInfo::PdfDocFontInfo ::: no font";
    }
    // The record deletes its font: the cache must no longer hand it out.
    for (auto it = PdfBaseFont::fontCache.begin(); it != PdfBaseFont::fontCache.end();) {
        if (it->second == font)
            it = PdfBaseFont::fontCache.erase(it);
        else
            ++it;
    }
    fontType = font->getFontType();
    if (fontType == PdfBaseFont::FONT_TYPE_T1 || fontType == PdfBaseFont::FONT_TYPE_TT)
        usedCodes.assign(256, 0);
    else if (fontType == PdfBaseFont::FONT_TYPE_TTUNI)
        fontSpecific = font->isFontSpecific();
}

PdfDocFontInfo::~PdfDocFontInfo()
{
    delete fontName;
    delete indirectReference;
    delete baseFont;
}

void PdfDocFontInfo::charsToBytes(const std::wstring& text, std::vector<char>& out)
{
    if (fontType == PdfBaseFont::FONT_TYPE_T1 || fontType == PdfBaseFont::FONT_TYPE_TT) {
        baseFont->charsToBytes(text, out);
        for (char b : out)
            usedCodes[static_cast<unsigned char>(b)] = 1;
        return;
    }
    // Composite fonts come with the TrueType classes.
    throw "PdfDocFontInfo::charsToBytes :::Error while converting txt to bytes seq";
}

void PdfDocFontInfo::glythsToBytes(const std::wstring&, std::vector<char>&)
{
    throw "PdfDocFontInfo::charsToBytes :::Error while converting txt to bytes seq";
}

void PdfDocFontInfo::TurnSubSetting(bool on)
{
    subset = on;
    baseFont->TurnSubSetting(on);
}

int PdfDocFontInfo::embedToPdfDoc(PdfEngine* engine)
{
    try {
        if (fontType == PdfBaseFont::FONT_TYPE_TTUNI)
            return baseFont->embedToPdfDoc(engine, indirectReference, subset, &usedGlyphs);
        if (fontType == PdfBaseFont::FONT_TYPE_T1 || fontType == PdfBaseFont::FONT_TYPE_TT) {
            int first = 255, last = 255;
            for (int k = 0; k < 256; ++k)
                if (usedCodes[static_cast<size_t>(k)] != 0) {
                    first = k;
                    break;
                }
            for (int k = 255; k >= 0; --k)
                if (usedCodes[static_cast<size_t>(k)] != 0) {
                    last = k;
                    break;
                }
            return baseFont->embedToPdfDoc(engine, indirectReference, subset, first, last, &usedCodes);
        }
        return 0;
    } catch (...) {
        throw "PdfDocFontInfo::embedToPdfDoc :::Error while embedding font into doc";
    }
}
