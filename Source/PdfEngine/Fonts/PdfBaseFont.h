// PdfBaseFont: the font interface of the library.
//
// Every font that text is written with derives from it: T1F (a standard or
// AFM-described Type 1 font), TTF (a simple TrueType / OpenType / collection font)
// and TTFUni (the same faces as composite Identity-H/V fonts). The base holds the
// tables every simple font needs (per code: width in 1/1000 em, glyph name, Unicode
// value, box), the encoding name and the font's flags; it builds those tables from
// the encoding (genEnc, run at the end of every font constructor once the metrics
// are loaded) and turns text into the font's codes (charsToBytes).
//
// The virtual operations keep a fixed order (the class is exported to hosts that
// link the library): destructor, getKerning, setKerning, readWidthActual (code),
// readWidthActual (text), readWidthActualByGlyphID, charsToBytes (text),
// charsToBytes (character), embedToPdfDoc, genPdfFontDescriptor,
// readFontPostScriptName, setFontPostScriptName, readFontFullName,
// readFontAllNameEntries, readFontFamilyName, enumSupportedCP, hasKernPairs,
// isCharExistsInFont, setCharAdvance, readWidthRaw, readCharBBoxRaw,
// readCharBoundingBoxValues.
//
// Custom encodings: an encoding name beginning with "#" assigns the font's codes
// itself. After the "#", tokens are separated by blanks, commas, tabs, CR, LF and
// FF. "#full 'A A A 66 B B ..." lists triples of code ('c = the byte of c, or a
// decimal reduced modulo 256), glyph name and character; any other first word
// ("#simple 32 20 41 ...") is followed by the first code and hexadecimal Unicode
// values, named through the glyph list, for consecutive codes.
#pragma once

#include "Fonts/GlyphList.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PdfDocumentContext;
class PdfEngineRef;
class PdfFrame;
class PdfIdentifier;
class PdfRef;

class PdfBaseFont {
public:
    // Used-glyph map of a composite font in one document: glyph id -> {glyph id,
    // advance in 1/1000 em, Unicode value}; shared between the document's font
    // record, the font's embedding and the subsetter.
    typedef std::map<int32_t, std::vector<int32_t>> UsedGlyphs;

    // Font types (getFontType).
    static const int FONT_TYPE_T1 = 0;    // Type 1 from AFM metrics (T1F)
    static const int FONT_TYPE_TT = 1;    // simple TrueType (TTF)
    static const int FONT_TYPE_TTUNI = 3; // composite TrueType (TTFUni)

    // Names of the 14 standard fonts (their PostScript names).
    static const std::string COURIER, COURIER_BOLD, COURIER_OBLIQUE, COURIER_BOLDOBLIQUE;
    static const std::string HELVETICA, HELVETICA_BOLD, HELVETICA_OBLIQUE, HELVETICA_BOLDOBLIQUE;
    static const std::string SYMBOL;
    static const std::string TIMES_ROMAN, TIMES_BOLD, TIMES_ITALIC, TIMES_BOLDITALIC;
    static const std::string ZAPFDINGBATS;
    // Encoding names.
    static const std::string IDENTITY_H, IDENTITY_V;
    static const std::string CP1250, CP1252, CP1257;
    static const std::string WINANSI; // "1252"
    static const std::string MACROMAN;
    static const std::string notdef; // ".notdef"
    // The library's glyph-name list, read at load.
    static GlyphList glyphList;

    static const bool EMBEDDED = true;
    static const bool NOT_EMBEDDED = false;
    // Unicode ranges (first/last pairs) for addSubsetRange.
    static const std::vector<int> CHAR_RANGE_LATIN;
    static const std::vector<int> CHAR_RANGE_ARABIC;
    static const std::vector<int> CHAR_RANGE_HEBREW;
    static const std::vector<int> CHAR_RANGE_CYRILLIC;

    // ---- factory (PdfBaseFontFactory.cpp) ----
    // Makes the font of name (a standard font name, a path ending in ".afm", or a
    // TrueType / OpenType / collection path) in the encoding; NULL when it cannot be
    // made. fontBytes: the font file's bytes when the caller holds them (empty: the
    // file is read). pfb: a second byte block, taken only by T1F. With cached the
    // font belongs to the process-wide cache (never hand it to a PdfDocFontInfo);
    // otherwise to the caller. noThrow has no effect.
    static PdfBaseFont* Create(const std::string& name, const std::string& encoding, bool embedded,
        bool cached, std::vector<unsigned char>& fontBytes, char* pfb, bool noThrow);
    static PdfBaseFont* Create(const std::string& name, const std::string& encoding, bool embedded,
        bool cached, std::vector<unsigned char>& fontBytes, char* pfb);
    // Cached, no font bytes.
    static PdfBaseFont* Create(const std::string& name, const std::string& encoding, bool embedded);
    // A cached Helvetica in "1252".
    static PdfBaseFont* Create();
    // A bare font with the initial tables; the reference is not used.
    static PdfBaseFont* Create(PdfEngineRef* ref);
    // Fills the standard-font registry once.
    static void PdfBaseFontInit();
    // "winansi" and "" -> "1252", "macroman" -> "MacRoman"; other names unchanged.
    static std::string normalizeEncoding(const std::string& enc);
    // Deletes every font of the cache and empties it.
    static void clearFontCache();

    // Name queries on a font file (names of the TrueType name table); each answers
    // nothing when the file cannot be read as a TrueType font.
    static void readFontAllNameEntries(const std::string& name, const std::string& encoding,
        std::vector<unsigned char>& bytes, std::vector<std::vector<std::string>>& out);
    static void readFontFullName(const std::string& name, const std::string& encoding,
        std::vector<unsigned char>& bytes, std::vector<std::vector<std::string>>& out);
    static void readFontAllNames(const std::string& name, const std::string& encoding,
        std::vector<unsigned char>& bytes, std::vector<std::string>& out);

    // The process-wide cache of Create, by key (name, "\n", encoding, "\n", "TRUE"/"FALSE").
    static std::map<std::string, PdfBaseFont*> fontCache;
    // The 14 standard font names with their name constants; filled by PdfBaseFontInit.
    static std::map<std::string, const PdfIdentifier*> std14Fnt;
    static bool baseFontsInitialized;

    // ---- static helpers ----
    // name without a trailing ",Bold", ",Italic" or ",BoldItalic" (or the lower-case
    // forms); any other name unchanged.
    static std::string readRootName(std::string name);
    // A subset tag for /BaseFont and /FontName: "kw", five digits 1-9, "+". Within
    // one process no two of any 59049 consecutive tags are equal. Does not touch the
    // C library's rand().
    static std::string genSubSetNamePrefix();
    static void enumTTCNames(std::string file, std::vector<std::string>& out);
    static void enumTTCNames(char* bytes, std::vector<std::string>& out);

    // ---- fonts of a read document (PdfBaseFontScan.cpp) ----
    // Deepest level of the walk: a page is level 1, forms below it down to level 49.
    static const int MAX_SCAN_DEPTH = 50;
    // The Type 1 and TrueType fonts used by the pages of a document read from a file,
    // by decoded /BaseFont name; the map is the caller's, the references are the
    // reader's. A document without read pages gives an empty map.
    static std::map<std::string, PdfEngineRef*>* getDocumentFonts(PdfDocumentContext* reader);
    // The same for one page (counted from 1); an empty map for a page that is absent.
    static std::map<std::string, PdfEngineRef*>* getDocumentFonts(PdfDocumentContext* reader, int page);
    // The walk over one page or form: its /Resources' /Font entries, then its form
    // XObjects one level deeper. seen holds the object numbers of the fonts found
    // (value 1) and of the forms walked (the level they were walked at): a form is
    // walked again only from a level nearer to the page.
    static void recourseFonts(PdfDocumentContext* reader, PdfFrame* pageOrForm, std::map<int, int>& seen,
        std::map<std::string, PdfEngineRef*>& fonts, int depth);
    static void addFont(
        PdfEngineRef* fontRef, std::map<int, int>& seen, std::map<std::string, PdfEngineRef*>& fonts);

    PdfBaseFont();
    PdfBaseFont(const PdfBaseFont&) = delete;
    PdfBaseFont& operator=(const PdfBaseFont&) = delete;

    // ---- virtual operations, in their fixed order ----
    virtual ~PdfBaseFont();
    // Kerning of the pair of characters in 1/1000 em; 0 here.
    virtual int getKerning(int c1, int c2);
    // Stores a kerning value; false here (nothing stored).
    virtual bool setKerning(int c1, int c2, int value);
    // Width of a character / of a text in 1/1000 em.
    virtual int readWidthActual(int code);
    virtual int readWidthActual(const std::wstring& text);
    // Width of a text of glyph ids; 0 here.
    virtual int readWidthActualByGlyphID(const std::wstring& glyphIds);
    // Text to the font's codes: with directTextToByte the low byte of each
    // character; with a custom encoding the codes it assigns (other characters are
    // dropped); otherwise PdfEnc in the font's encoding.
    virtual void charsToBytes(const std::wstring& text, std::vector<char>& out);
    virtual void charsToBytes(int c, std::vector<char>& out);
    // Writes the font's objects, the font dictionary under the number of fontRef.
    // The tail is, for simple fonts (types 0 and 1), int first, int last and
    // std::vector<int>* used (256 flags); for composite fonts (type 3) one
    // std::shared_ptr<UsedGlyphs>* (the used-glyph map). Writes nothing here, 0.
    // subset is 0 or 1, passed as an int: va_start needs a last named parameter
    // whose type argument promotion leaves unchanged, which a bool is not.
    virtual int embedToPdfDoc(PdfDocumentContext* document, PdfRef* fontRef, int subset, ...);
    // A metric of the font at a size; 0 here.
    virtual double genPdfFontDescriptor(int key, double size);
    virtual std::string readFontPostScriptName();
    virtual void setFontPostScriptName(std::string name);
    // Name records: {platform, encoding, language, text}. Nothing here.
    virtual void readFontFullName(std::vector<std::vector<std::string>>& out);
    virtual void readFontAllNameEntries(std::vector<std::vector<std::string>>& out);
    virtual void readFontFamilyName(std::vector<std::vector<std::string>>& out);
    // Names of the code pages the font supports; nothing here.
    virtual void enumSupportedCP(std::vector<std::string>& out);
    virtual bool hasKernPairs();
    // True when the font has a code for the character (the encoding can map it).
    virtual bool isCharExistsInFont(int c);
    // Sets the width of the character's code; false when it has none.
    virtual bool setCharAdvance(int c, int advance);
    // Width / box of a character from the font's own metrics, used while the tables
    // are built: c is the Unicode value (the code itself for a symbolic font),
    // glyphName its name ("" when none is known). 0 / nothing here.
    virtual int readWidthRaw(int c, std::string glyphName);
    virtual void readCharBBoxRaw(int c, std::string glyphName, std::vector<int>& box);
    // The box of the character's code (left, bottom, right, top); empty when none.
    virtual void readCharBoundingBoxValues(int c, std::vector<int>& box);

    // ---- tables and widths ----
    // Builds the per-code tables from the encoding; run by every font constructor.
    void genEnc();
    float readPointWidthActual(int code, float size);
    double readPointWidthActual(const std::wstring& text, double size);
    double readPointWidthActualByGlyphID(const std::wstring& glyphIds, double size);
    // Width of a text at size, kerned when the font has kerning pairs.
    float getWidthPointKerned(const std::wstring& text, float size);
    // Highest top / lowest bottom of the boxes of the text's characters (never
    // below / above 0), in 1/1000 em, and the same at a size.
    int readAscentVal(std::string text);
    int readDescentVal(std::string text);
    float readAscentValueByPoint(std::string text, float size);
    float readDescentValueByPoint(std::string text, float size);
    // Zero advance for the Arabic combining marks.
    void correctArabicAdvance();

    // ---- accessors ----
    int getFontType() const { return fontType; }
    std::string getEncoding() const { return encoding; }
    bool isEmbedded() const { return embedded; }
    bool isFontSpecific() const { return fontSpecific; }
    bool isSubset() const { return subset; }
    void TurnSubSetting(bool on) { subset = on; }
    bool isForceWidthsOutput() const { return forceWidthsOutput; }
    void setForceWidthsOutput(bool on) { forceWidthsOutput = on; }
    bool isDirectTextToByte() const { return directTextToByte; }
    void setDirectTextToByte(bool on) { directTextToByte = on; }
    int readUniDiffs(int code) const;
    void readUniDiffs(std::vector<wchar_t>& out) const;
    void readDiffs(std::vector<std::string>& out) const;
    void readCharWidths(std::vector<int>& out) const;
    void addSubsetRange(std::vector<int>& range);

    // ---- fields ----
    std::list<std::vector<int>> subsetRanges;
    int32_t fontType = FONT_TYPE_T1;
    int32_t charWidths[256] = {};
    std::string diffs[256];
    int32_t uniDiffs[256] = {};
    std::vector<int> charBBoxes[256];
    std::string encoding;
    bool embedded = false;
    bool fontSpecific = true;
    bool forceWidthsOutput = false;
    bool directTextToByte = false;
    bool subset = true;
    bool winAnsiWidths = false;
    std::map<int32_t, unsigned char> codeMap;

protected:
    // The custom "#" encoding's tables.
    void genCustomEnc();
    // The first code the one character converts to, or -1 when it has none.
    int firstCodeOf(int c);
    // Stores code k's name, value, width and box.
    void setCode(int k, const std::string& glyphName, int unicode);
};
