// The font factory, its cache, the standard-font registry and the name queries.
#include "Fonts/PdfBaseFont.h"

#include "Fonts/T1F.h"
#include "Fonts/TTF.h"
#include "Fonts/TTFUni.h"

#include "ObjectModel/ObjInitOrder.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/StringFunctions.h"

#include <memory>

std::map<std::string, PdfBaseFont*> PdfBaseFont::fontCache WYR_INIT_FONTS;
std::map<std::string, const PdfIdentifier*> PdfBaseFont::std14Fnt WYR_INIT_FONTS;
bool PdfBaseFont::baseFontsInitialized = false;

namespace {

// Deletes the cached fonts when the process ends (after the last call), so that a
// cached font is freed exactly once; built after the cache, destroyed before it.
struct FontCacheRelease {
    ~FontCacheRelease() { PdfBaseFont::clearFontCache(); }
} fontCacheRelease WYR_INIT_FONTS;

// The font of one factory request; a C-string exception of its constructor gives
// NULL (the partly built font is released by its constructor's unwinding).
PdfBaseFont* makeFont(const std::string& name, const std::string& enc, bool embedded, bool base14,
    std::vector<unsigned char>& fontBytes, char* pfb)
{
    try {
        if (base14 || endsWith(name, ".afm")) {
            PdfBaseFont* font = new T1F(name, enc, embedded, fontBytes, pfb);
            font->winAnsiWidths = enc == PdfBaseFont::CP1252;
            return font;
        }
        // Every other name is a TrueType name; the classes decide what they can load.
        if (enc == PdfBaseFont::IDENTITY_H || enc == PdfBaseFont::IDENTITY_V)
            return new TTFUni(name, enc, embedded, fontBytes);
        PdfBaseFont* font = new TTF(name, enc, embedded, fontBytes, false);
        font->winAnsiWidths = enc == PdfBaseFont::CP1252;
        return font;
    } catch (const char*) {
        return nullptr;
    }
}

// A font read for its names only; null when the file is no TrueType font.
std::unique_ptr<TTF> namesOf(const std::string& name, std::vector<unsigned char>& bytes)
{
    try {
        return std::unique_ptr<TTF>(new TTF(name, PdfBaseFont::CP1252, false, bytes, true));
    } catch (const char*) {
        return nullptr;
    }
}

} // namespace

void PdfBaseFont::PdfBaseFontInit()
{
    if (baseFontsInitialized) return;
    std14Fnt[COURIER] = &PdfIdentifier::COURIER;
    std14Fnt[COURIER_BOLD] = &PdfIdentifier::COURIER_BOLD;
    std14Fnt[COURIER_BOLDOBLIQUE] = &PdfIdentifier::COURIER_BOLDOBLIQUE;
    std14Fnt[COURIER_OBLIQUE] = &PdfIdentifier::COURIER_OBLIQUE;
    std14Fnt[HELVETICA] = &PdfIdentifier::HELVETICA;
    std14Fnt[HELVETICA_BOLD] = &PdfIdentifier::HELVETICA_BOLD;
    std14Fnt[HELVETICA_BOLDOBLIQUE] = &PdfIdentifier::HELVETICA_BOLDOBLIQUE;
    std14Fnt[HELVETICA_OBLIQUE] = &PdfIdentifier::HELVETICA_OBLIQUE;
    std14Fnt[SYMBOL] = &PdfIdentifier::SYMBOL;
    std14Fnt[TIMES_ROMAN] = &PdfIdentifier::TIMES_ROMAN;
    std14Fnt[TIMES_BOLD] = &PdfIdentifier::TIMES_BOLD;
    std14Fnt[TIMES_BOLDITALIC] = &PdfIdentifier::TIMES_BOLDITALIC;
    std14Fnt[TIMES_ITALIC] = &PdfIdentifier::TIMES_ITALIC;
    std14Fnt[ZAPFDINGBATS] = &PdfIdentifier::ZAPFDINGBATS;
    baseFontsInitialized = true;
    GlyphList::initlist();
}

std::string PdfBaseFont::normalizeEncoding(const std::string& enc)
{
    if (enc == "winansi" || enc.empty()) return CP1252;
    if (enc == "macroman") return MACROMAN;
    return enc;
}

void PdfBaseFont::clearFontCache()
{
    // Each entry leaves the cache before its font is deleted.
    while (!fontCache.empty()) {
        auto first = fontCache.begin();
        PdfBaseFont* font = first->second;
        fontCache.erase(first);
        delete font;
    }
}

PdfBaseFont* PdfBaseFont::Create(const std::string& name, const std::string& encoding, bool embedded,
    bool cached, std::vector<unsigned char>& fontBytes, char* pfb, bool /*noThrow*/)
{
    PdfBaseFontInit();
    const std::string enc = normalizeEncoding(encoding);
    const bool base14 = std14Fnt.count(name) != 0;
    if (base14)
        embedded = false; // a standard font is never embedded
    else if (enc == IDENTITY_H || enc == IDENTITY_V)
        embedded = true; // a composite font always carries its program
    const std::string key = name + "\n" + enc + "\n" + (embedded ? "TRUE" : "FALSE");
    if (cached) {
        auto it = fontCache.find(key);
        if (it != fontCache.end() && it->second != nullptr) return it->second;
    }
    PdfBaseFont* font = makeFont(name, enc, embedded, base14, fontBytes, pfb);
    // A failed request is stored as NULL too, and tried again next time.
    if (cached) fontCache[key] = font;
    return font;
}

PdfBaseFont* PdfBaseFont::Create(const std::string& name, const std::string& encoding, bool embedded,
    bool cached, std::vector<unsigned char>& fontBytes, char* pfb)
{
    return Create(name, encoding, embedded, cached, fontBytes, pfb, false);
}

PdfBaseFont* PdfBaseFont::Create(const std::string& name, const std::string& encoding, bool embedded)
{
    std::vector<unsigned char> noBytes;
    return Create(name, encoding, embedded, true, noBytes, nullptr, false);
}

PdfBaseFont* PdfBaseFont::Create()
{
    return Create(HELVETICA, WINANSI, false);
}

PdfBaseFont* PdfBaseFont::Create(PdfEngineRef* /*ref*/)
{
    return new PdfBaseFont();
}

// The name queries read the TrueType name table; a file that is no TrueType font
// answers nothing.
void PdfBaseFont::readFontAllNameEntries(const std::string& name, const std::string&,
    std::vector<unsigned char>& bytes, std::vector<std::vector<std::string>>& out)
{
    if (std::unique_ptr<TTF> font = namesOf(name, bytes)) font->readFontAllNameEntries(out);
}

void PdfBaseFont::readFontFullName(const std::string& name, const std::string&,
    std::vector<unsigned char>& bytes, std::vector<std::vector<std::string>>& out)
{
    if (std::unique_ptr<TTF> font = namesOf(name, bytes)) font->readFontFullName(out);
}

void PdfBaseFont::readFontAllNames(const std::string& name, const std::string&,
    std::vector<unsigned char>& bytes, std::vector<std::string>& out)
{
    out.clear();
    std::unique_ptr<TTF> font = namesOf(name, bytes);
    if (!font) return;
    out.push_back(font->readFontPostScriptName());
    std::vector<std::vector<std::string>> records;
    font->readFontFamilyName(records);
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
    font->readFontFullName(records);
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
}
