#include "Fonts/PdfDocFontInfo.h"

#include "Fonts/PdfEnc.h"
#include "Fonts/TTFUni.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/Utilities.h"

namespace {

const char* const ERR_CHARS_TO_BYTES
    = "PdfDocFontInfo::charsToBytes :::Error while converting txt to bytes seq";

// Two bytes per glyph id, high byte first: the codes of an Identity-H/V font.
void glyphBytes(const std::vector<int>& glyphs, std::vector<char>& out)
{
    out.clear();
    for (int g : glyphs) {
        out.push_back(static_cast<char>((g >> 8) & 0xFF));
        out.push_back(static_cast<char>(g & 0xFF));
    }
}

} // namespace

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
    else if (fontType == PdfBaseFont::FONT_TYPE_TTUNI) {
        uniFont = dynamic_cast<TTFUni*>(font);
        fontSpecific = font->isFontSpecific();
    }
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
    if (fontType != PdfBaseFont::FONT_TYPE_TTUNI || uniFont == nullptr) throw ERR_CHARS_TO_BYTES;
    try {
        std::vector<int> glyphs;
        // A glyph is recorded once, by its first use: {glyph, width, Unicode value}.
        auto use = [&](int character, int unicode) {
            // A character the font has no glyph for is dropped: some faces answer
            // glyph 0 (.notdef) for it, which shows a box and reads back as nothing.
            const SfntFace::Metrics m = uniFont->readCharTTMetrics(character);
            if (m.first == 0) return;
            usedGlyphs->emplace(m.first, std::vector<int32_t>{m.first, m.second, unicode});
            glyphs.push_back(m.first);
        };
        if (fontSpecific) {
            // Symbol codes: the low byte of U+0000-00FF and U+F000-F0FF.
            std::vector<char> codes;
            PdfEnc::charsToBytes(text, "symboltt", codes);
            for (char c : codes) {
                const int b = static_cast<unsigned char>(c);
                use(b, uniFont->readUniDiffs(b));
            }
        } else {
            for (int i = 0; i < static_cast<int>(text.size()); ++i) {
                int character = static_cast<int>(text[static_cast<size_t>(i)]);
                if (Utilities::IsSurrogatePair(text, i)) {
                    character = Utilities::ConvertToUtf32(text, i);
                    ++i;
                }
                use(character, character);
            }
        }
        glyphBytes(glyphs, out);
    } catch (...) {
        throw ERR_CHARS_TO_BYTES;
    }
}

void PdfDocFontInfo::glythsToBytes(const std::wstring& glyphIds, std::vector<char>& out)
{
    if (fontType != PdfBaseFont::FONT_TYPE_TTUNI || uniFont == nullptr) throw ERR_CHARS_TO_BYTES;
    std::vector<int> glyphs;
    for (wchar_t c : glyphIds) {
        const int g = static_cast<int>(c);
        int code = 0;
        const SfntFace::Metrics m = uniFont->readGlyphTTMetrics(g, code);
        if (m.first != 0 || m.second != 0) {
            usedGlyphs->emplace(m.first, std::vector<int32_t>{m.first, m.second, code});
        } else {
            // A glyph the font does not have: the whole font is embedded.
            usedGlyphs->emplace(g, std::vector<int32_t>{g, 0, 0});
            TurnSubSetting(false);
        }
        glyphs.push_back(g);
    }
    glyphBytes(glyphs, out);
}

void PdfDocFontInfo::TurnSubSetting(bool on)
{
    subset = on;
    baseFont->TurnSubSetting(on);
}

int PdfDocFontInfo::embedToPdfDoc(PdfDocumentContext* document)
{
    try {
        if (fontType == PdfBaseFont::FONT_TYPE_TTUNI)
            return baseFont->embedToPdfDoc(document, indirectReference, subset, &usedGlyphs);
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
            return baseFont->embedToPdfDoc(document, indirectReference, subset, first, last, &usedCodes);
        }
        return 0;
    } catch (...) {
        throw "PdfDocFontInfo::embedToPdfDoc :::Error while embedding font into doc";
    }
}
