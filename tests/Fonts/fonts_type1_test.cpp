// Type 1 fonts from AFM metrics, the factory and its cache, per-document font usage
// and the embedding of a document's fonts at its close; checked against fontTools'
// afmLib, pdffonts and qpdf.
#include "FontData.h"
#include "Engine/PdfEngine.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/PdfDocFontInfo.h"
#include "Fonts/T1F.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include <memory>
#include <sstream>

using wyr_test::run;
using wyr_test::shellQuote;

namespace {

using Bytes = std::vector<unsigned char>;

std::string text(const PdfElem* e)
{
    std::string out;
    if (e != nullptr) e->producePdfCharacterSequence(&out, nullptr);
    return out;
}

// A font made through the factory without caching (the caller owns it).
std::unique_ptr<PdfBaseFont> make(const std::string& name, const std::string& encoding)
{
    std::vector<unsigned char> none;
    return std::unique_ptr<PdfBaseFont>(PdfBaseFont::Create(name, encoding, false, false, none, nullptr));
}

// A minimal AFM text with the given header lines, character lines and tail.
std::string afm(const std::string& header, const std::string& chars, const std::string& tail)
{
    return "StartFontMetrics 4.1\nFontName TestFont\n" + header + "StartCharMetrics 3\n" + chars
        + "EndCharMetrics\n" + tail;
}

const char* const PLAIN_CHARS = "C 32 ; WX 300 ; N space ; B 0 0 0 0 ;\n"
                                "C 65 ; WX 600 ; N A ; B 10 -20 590 700 ;\n"
                                "C -1 ; N Aring ;\n";

// One document written with fonts: records are added to the engine's font map the
// way the text writer does, and a page shows text in each of them.
struct FontDoc {
    PdfEngine engine{std::string()};
    std::string path;
    std::string content = "BT\n";
    PdfFrame* fontResources = new PdfFrame();
    int nextFont = 0;

    // encryptionMode: as PdfEngine::SetEncryption, -1 for none; passwords "usr"/"own".
    explicit FontDoc(const std::string& file, bool pdfa = false, int encryptionMode = -1) : path(file)
    {
        engine.CreatePdf("");
        if (pdfa) engine.PreparePDFA1();
        if (encryptionMode >= 0)
            engine.SetEncryption(encryptionMode, {'u', 's', 'r'}, {'o', 'w', 'n'}, "usr", "own");
        engine.StartToPDF(toWStr(path));
    }
    ~FontDoc()
    {
        delete fontResources;
        engine.Clear();
    }
    // Registers font (owned by its record from now on) and shows text with it.
    PdfDocFontInfo* show(PdfBaseFont* font, const std::wstring& line)
    {
        const std::string name = "F" + std::to_string(nextFont++);
        PdfEngineRef* ref = engine.getPdfIndirectReference();
        const int number = ref->getNumber();
        auto* record = new PdfDocFontInfo(new PdfIdentifier(name, true), ref, font);
        engine.documentFonts[font] = record;
        fontResources->Ins(PdfIdentifier(name, true), new PdfEngineRef(&engine, number, 0));
        std::vector<char> bytes;
        record->charsToBytes(line, bytes);
        PdfStr literal{std::string(bytes.begin(), bytes.end())};
        content += "/" + name + " 24 Tf 72 " + std::to_string(700 - 40 * nextFont) + " Td " + text(&literal)
            + " Tj\n";
        return record;
    }
    // Writes the page and closes the document; EndToPDF's result.
    int finish()
    {
        content += "ET\n";
        PdfEngineRef* contents = engine.AddToBody(new PdfStream(content));
        PdfFrame* resources = new PdfFrame();
        resources->Ins(PdfIdentifier::FONT, fontResources);
        fontResources = nullptr;
        PdfFrame* page = new PdfFrame(PdfIdentifier::PAGE);
        page->Ins(PdfIdentifier::CONTENTS, contents);
        page->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, 595, 842}));
        page->Ins(PdfIdentifier::RESOURCES, engine.AddToBody(resources));
        engine.RegisterPage(page);
        engine.CurrentPageToPDF();
        return engine.EndToPDF();
    }
};

// The font dictionary written for a T1F, for the codes in used (all 256 when empty).
std::string fontDict(T1F& font, std::vector<int> used, int first, int last)
{
    if (used.empty()) used.assign(256, 1);
    std::unique_ptr<PdfFrame> dict(font.getFontBaseType(nullptr, first, last, used));
    return text(dict.get());
}

} // namespace

TEST(T1F, HelveticaInWinAnsiIsTheBareStandardFontDictionary)
{
    WYR_REQUIRE_FILE("\\standartfonts\\Helvetica.afm", "python-matplotlib-data");
    std::vector<unsigned char> none;
    std::unique_ptr<PdfBaseFont> font(
        PdfBaseFont::Create("Helvetica", "winansi", true, false, none, nullptr));
    ASSERT_NE(font, nullptr);
    auto* t1 = dynamic_cast<T1F*>(font.get());
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(font->getFontType(), 0);
    EXPECT_FALSE(font->isEmbedded());
    EXPECT_FALSE(font->isFontSpecific());
    EXPECT_EQ(font->getEncoding(), "1252");
    EXPECT_TRUE(font->winAnsiWidths);
    EXPECT_EQ(fontDict(*t1, {}, 0, 255),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    std::unique_ptr<PdfFrame> descriptor(t1->genPdfFontDescriptor(nullptr));
    EXPECT_EQ(descriptor, nullptr);
    // Kerning pairs are found through the glyph list; the kerned width ignores them.
    EXPECT_EQ(font->getKerning('A', 'V'), -70);
    EXPECT_EQ(font->getKerning('A', 0x10000), 0);
    EXPECT_FALSE(font->hasKernPairs());
    EXPECT_EQ(font->readWidthActual(std::wstring(L"AV")), 667 + 667);
    EXPECT_FLOAT_EQ(font->getWidthPointKerned(L"AV", 10.0f), 0.001f * 1334 * 10.0f);
    // The space is "space" (278), not a zero-width Arabic name for the same value.
    EXPECT_EQ(font->readWidthActual(' '), 278);
    EXPECT_EQ(font->readWidthActual(0xA0), 278);
    EXPECT_EQ(font->readWidthActual(0xB7), 278); // "periodcentered" in the AFM
}

TEST(T1F, WidthsOfEveryCoreFontEqualAfmLib)
{
    WYR_REQUIRE_FILE(wyr_test::aglfnGlyphList(), "aglfn");
    WYR_REQUIRE_FILE(wyr_test::coreAfmPath("Helvetica"), "python-matplotlib-data");
    if (!wyr_test::pythonModuleAvailable("fontTools", "python3-fonttools")) return;
    // For every code of "1252": the character's glyph-list names in file order, the
    // first the AFM holds (a no-break space measures as the space); for the
    // symbolic fonts the width of the AFM's own code.
    const std::string script = "import sys\n"
                               "from fontTools import afmLib\n"
                               "names = {}\n"
                               "for line in open(sys.argv[2], encoding='latin-1').read().splitlines():\n"
                               "    if line.startswith('#') or ';' not in line: continue\n"
                               "    n, v = line.split(';', 1)\n"
                               "    names.setdefault(int(v.split()[0], 16), []).append(n)\n"
                               "afm = afmLib.AFM(sys.argv[1])\n"
                               "chars = dict(afm._chars)\n"
                               "if 'nonbreakingspace' not in chars and 'space' in chars:\n"
                               "    chars['nonbreakingspace'] = chars['space']\n"
                               "symbolic = afm._attrs.get('EncodingScheme', '').strip() not in "
                               "('AdobeStandardEncoding', 'StandardEncoding')\n"
                               "for k in range(256):\n"
                               "    if symbolic:\n"
                               "        w = [c[1] for c in chars.values() if c[0] == k]\n"
                               "        print(w[-1] if w else 0); continue\n"
                               "    try: u = ord(bytes([k]).decode('cp1252'))\n"
                               "    except UnicodeDecodeError: u = 0xFFFD\n"
                               "    found = [n for n in names.get(u, []) if n in chars]\n"
                               "    print(chars[found[0]][1] if found else 0)\n";
    for (const std::string& name : wyr_test::coreFontNames()) {
        SCOPED_TRACE(name);
        wyr_test::TempDir dir;
        // A copy under a path of its own: an AFM-described font, not a standard one.
        const std::string path = dir.file(name + ".afm");
        wyr_test::writeFile(path, wyr_test::readFile(wyr_test::coreAfmPath(name)));
        std::unique_ptr<PdfBaseFont> font = make(path, "1252");
        ASSERT_NE(font, nullptr);
        std::string output;
        ASSERT_EQ(run(std::string(wyr_test::debianPython()) + " -c " + shellQuote(script) + " "
                          + shellQuote(path) + " " + wyr_test::aglfnGlyphList(),
                      &output),
            0)
            << output;
        std::istringstream expected(output);
        std::vector<int> used(256, 1);
        std::unique_ptr<PdfFrame> dict(static_cast<T1F*>(font.get())->getFontBaseType(nullptr, 0, 255, used));
        auto* widths = dynamic_cast<PdfArr*>(dict->Find(PdfIdentifier::WIDTHS));
        ASSERT_NE(widths, nullptr);
        const int first = std::stoi(text(dict->Find(PdfIdentifier::FIRSTCHAR)));
        ASSERT_EQ(widths->size(), 256 - first);
        for (int k = 0; k < 256; ++k) {
            int w;
            expected >> w;
            if (k >= first) {
                EXPECT_EQ(text((*widths)[k - first]), std::to_string(w)) << "code " << k;
            }
        }
    }
}

TEST(T1F, AfmReaderEdgesAndFailures)
{
    wyr_test::TempDir dir;
    struct Case {
        const char* what;
        std::string afm;
        bool loads;
    } cases[] = {
        {"no kerning", afm("", PLAIN_CHARS, "EndFontMetrics\n"), true},
        {"kerning",
            afm("", PLAIN_CHARS, "StartKernData\nStartKernPairs 1\nKPX A A -5\nKPY A A 1\nEndKernPairs\n"),
            true},
        {"last line without line end", afm("", PLAIN_CHARS, "EndFontMetrics"), false},
        {"no StartCharMetrics", "StartFontMetrics 4.1\nFontName X\nEndFontMetrics\n", false},
        {"no EndCharMetrics", "StartFontMetrics 4.1\nStartCharMetrics 1\nC 32 ; WX 1 ; N space ;\n", false},
        {"kerning not ended", afm("", PLAIN_CHARS, "StartKernPairs 1\nKPX A A -5\n"), false},
        {"line too long", afm("Comment " + std::string(9000, 'x') + "\n", PLAIN_CHARS, "EndFontMetrics\n"),
            false},
        {"numbers out of range",
            afm("FontBBox 1e999 -1e999 99999999999 nan\nCapHeight 123456789012345\nItalicAngle -1e400\n",
                "C 99999999999 ; WX 1e300 ; N big ; B 99999999999 -99999999999 1 2 ;\nC 65 ; WX -7e20 ; N A "
                ";\n",
                "StartKernPairs 1\nKPX A A 1e50\nKPX A\nEndKernPairs\n"),
            true},
        {"key lines without values",
            afm("FontBBox 1 2\nCapHeight\nFontName\n", PLAIN_CHARS, "EndFontMetrics\n"), true},
        {"empty", "", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("f" + std::to_string(index++) + ".afm");
        wyr_test::writeFile(path, c.afm);
        std::unique_ptr<PdfBaseFont> font = make(path, "1252");
        EXPECT_EQ(font != nullptr, c.loads);
    }
    EXPECT_EQ(make(dir.file("absent.afm"), "1252"), nullptr);

    wyr_test::writeFile(dir.file("k.afm"), cases[1].afm);
    std::unique_ptr<PdfBaseFont> kerned = make(dir.file("k.afm"), "1252");
    ASSERT_NE(kerned, nullptr);
    EXPECT_EQ(kerned->getKerning('A', 'A'), -5);
    auto* t1 = static_cast<T1F*>(kerned.get());
    EXPECT_EQ(t1->readWidthRaw(0, "Aring"), 250); // no WX: 250, found by name only
    EXPECT_EQ(t1->metricsByCode.count(-1), 0u);
    EXPECT_EQ(t1->readWidthRaw(65, ""), 600);
    EXPECT_EQ(t1->readWidthRaw(0, ".notdef"), 0);
    EXPECT_EQ(t1->readWidthRaw(0, "nonbreakingspace"), 300);
    EXPECT_EQ(t1->fontName, "TestFont");

    wyr_test::writeFile(dir.file("big.afm"), cases[7].afm);
    std::unique_ptr<PdfBaseFont> big = make(dir.file("big.afm"), "1252");
    ASSERT_NE(big, nullptr);
    auto* b = static_cast<T1F*>(big.get());
    EXPECT_EQ(b->capHeight, 2147483647);
    // Overflowing values read as the largest of their sign, "nan" as no number.
    EXPECT_EQ(b->fontBBox[0], 2147483647);
    EXPECT_EQ(b->fontBBox[1], -2147483647 - 1);
    EXPECT_EQ(b->fontBBox[2], 2147483647);
    EXPECT_EQ(b->fontBBox[3], 0);
    EXPECT_EQ(b->metricsByCode.count(2147483647), 1u);
    EXPECT_EQ(b->readWidthRaw(0, "A"), -2147483647 - 1);
    EXPECT_EQ(big->getKerning('A', 'A'), 2147483647);
}

TEST(T1F, DescriptorFlagsOfAfmDescribedFonts)
{
    wyr_test::TempDir dir;
    struct Case {
        const char* header;
        int flags;
    } cases[] = {
        {"EncodingScheme AdobeStandardEncoding\n", 32},
        {"EncodingScheme FontSpecific\n", 4},
        {"EncodingScheme AdobeStandardEncoding\nItalicAngle -12\n", 32 + 64},
        {"EncodingScheme AdobeStandardEncoding\nWeight Bold\nIsFixedPitch true\n", 32 + 262144 + 1},
        {"EncodingScheme AdobeStandardEncoding\nFontName TestFontSC\n", 32 + 131072},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string path = dir.file("d" + std::to_string(index++) + ".afm");
        wyr_test::writeFile(path, afm(c.header, PLAIN_CHARS, "EndFontMetrics\n"));
        std::unique_ptr<PdfBaseFont> font = make(path, "1252");
        ASSERT_NE(font, nullptr);
        std::unique_ptr<PdfFrame> d(static_cast<T1F*>(font.get())->genPdfFontDescriptor(nullptr));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(text(d->Find(PdfIdentifier::FLAGS)), std::to_string(c.flags));
        EXPECT_EQ(d->Find(PdfIdentifier::FONTFILE), nullptr);
    }
}

TEST(T1F, EncodingAndWidthEntriesOfStandardFonts)
{
    WYR_REQUIRE_FILE("\\standartfonts\\Symbol.afm", "python-matplotlib-data");
    WYR_REQUIRE_FILE(wyr_test::aglfnGlyphList(), "aglfn");
    // A symbolic standard font: codes as they are, neither /Encoding nor /Widths.
    std::unique_ptr<PdfBaseFont> symbol = make("Symbol", "1252");
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->isFontSpecific());
    EXPECT_EQ(fontDict(*static_cast<T1F*>(symbol.get()), {}, 0, 255),
        "<</Type/Font/Subtype/Type1/BaseFont/Symbol>>");
    EXPECT_EQ(symbol->charWidths[0x61], 631); // alpha at code 97

    // Widths forced: every used code's width from the first named code.
    std::unique_ptr<PdfBaseFont> helvetica = make("Helvetica", "1252");
    ASSERT_NE(helvetica, nullptr);
    auto* h = static_cast<T1F*>(helvetica.get());
    h->setForceWidthsOutput(true);
    std::vector<int> used(256, 0);
    used[65] = used[66] = used[67] = 1;
    EXPECT_EQ(fontDict(*h, used, 65, 67),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding/FirstChar 65/LastChar 67"
        "/Widths[667 667 722]>>");
    // Code 0 has no glyph name: the range starts at code 1 (the list names controls).
    EXPECT_NE(fontDict(*h, {}, 0, 255).find("/FirstChar 1/LastChar 255"), std::string::npos)
        << fontDict(*h, {}, 0, 255);

    // A custom encoding: /Differences of the used codes in runs, and /Widths.
    std::unique_ptr<PdfBaseFont> custom = make("Helvetica", "#full 'A A A 'B B B 'D D D");
    ASSERT_NE(custom, nullptr);
    std::vector<int> someUsed(256, 0);
    someUsed['A'] = someUsed['B'] = someUsed['D'] = 1;
    EXPECT_EQ(fontDict(*static_cast<T1F*>(custom.get()), someUsed, 'A', 'D'),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding<</Type/Encoding/Differences[65/A/B 68/D]>>"
        "/FirstChar 65/LastChar 68/Widths[667 667 0 722]>>");
}

TEST(T1F, TypeOneArgumentCheck)
{
    std::vector<unsigned char> afmBytes{1, 2, 3};
    try {
        T1F font("Helvetica", "1252", true, afmBytes, nullptr);
        FAIL() << "two byte arrays were not asked for";
    } catch (const char* message) {
        EXPECT_STREQ(message, "T1F::T1F ::: 2 byte arrays should be specified in T1F");
    }
    // Through the factory: a standard font is never embedded, so no check applies;
    // an AFM-described font is refused.
    std::unique_ptr<PdfBaseFont> standard(
        PdfBaseFont::Create("Helvetica", "1252", true, false, afmBytes, nullptr));
    EXPECT_FALSE(standard != nullptr && standard->isEmbedded());
    EXPECT_EQ(PdfBaseFont::Create("/x/y.afm", "1252", true, false, afmBytes, nullptr), nullptr);
}

TEST(FontFactory, CacheKeysNormalisationAndFailures)
{
    WYR_REQUIRE_FILE("\\standartfonts\\Helvetica.afm", "python-matplotlib-data");
    PdfBaseFont::clearFontCache();
    PdfBaseFont* a = PdfBaseFont::Create("Helvetica", "winansi", true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(PdfBaseFont::fontCache.count("Helvetica\n1252\nFALSE"), 1u);
    EXPECT_EQ(PdfBaseFont::Create("Helvetica", "", false), a);
    EXPECT_EQ(PdfBaseFont::Create(), a);
    PdfBaseFont* mac = PdfBaseFont::Create("Helvetica", "macroman", false);
    ASSERT_NE(mac, nullptr);
    EXPECT_NE(mac, a);
    EXPECT_EQ(mac->getEncoding(), "MacRoman");
    EXPECT_FALSE(mac->winAnsiWidths);
    // Not a standard name: a style suffix, a mixed-case encoding name.
    // It is taken as a TrueType name, which (no ".ttf", ".otf" or ".ttc") is not parsed.
    PdfBaseFont* styled = PdfBaseFont::Create("Helvetica,Bold", "1252", false);
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->getFontType(), 1);
    EXPECT_EQ(styled->readFontPostScriptName(), "");
    EXPECT_EQ(PdfBaseFont::Create("Helvetica", "WinAnsi", false)->getEncoding(), "WinAnsi");

    // A failed font is stored as NULL and tried again.
    wyr_test::TempDir dir;
    const std::string path = dir.file("later.afm");
    EXPECT_EQ(PdfBaseFont::Create(path, "1252", false), nullptr);
    EXPECT_EQ(PdfBaseFont::fontCache.count(path + "\n1252\nFALSE"), 1u);
    wyr_test::writeFile(path, afm("", PLAIN_CHARS, "EndFontMetrics\n"));
    EXPECT_NE(PdfBaseFont::Create(path, "1252", false), nullptr);

    // A TrueType name with an Identity encoding is a composite font, always embedded.
    PdfBaseFont* composite
        = PdfBaseFont::Create("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "Identity-H", false);
    if (wyr_test::fileExists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(composite->getFontType(), 3);
        EXPECT_TRUE(composite->isEmbedded());
    }
    EXPECT_EQ(
        PdfBaseFont::fontCache.count("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\nIdentity-H\nTRUE"),
        1u);

    // A cached font handed to a document's record leaves the cache: it is deleted
    // once, by the record (the sanitizers check).
    {
        PdfDocFontInfo record(new PdfIdentifier("F1", true), new PdfRef(0, 5, 0), a);
        EXPECT_EQ(PdfBaseFont::fontCache.count("Helvetica\n1252\nFALSE"), 0u);
    }
    EXPECT_NE(PdfBaseFont::Create("Helvetica", "1252", false), nullptr);
    PdfBaseFont::clearFontCache();
    EXPECT_TRUE(PdfBaseFont::fontCache.empty());
}

TEST(PdfDocFontInfo, UsedCodesAndTheirRange)
{
    WYR_REQUIRE_FILE("\\standartfonts\\Helvetica.afm", "python-matplotlib-data");
    PdfDocFontInfo record(
        new PdfIdentifier("F1", true), new PdfRef(0, 3, 0), make("Helvetica", "1252").release());
    std::vector<char> out;
    record.charsToBytes(L"ABA\u0100", out);
    EXPECT_EQ(out, (std::vector<char>{'A', 'B', 'A'}));
    EXPECT_EQ(record.getUsedCodes()[65], 1);
    EXPECT_EQ(record.getUsedCodes()[66], 1);
    EXPECT_EQ(record.getUsedCodes()[0], 0);
    EXPECT_TRUE(record.isSubset());
    record.TurnSubSetting(false);
    EXPECT_FALSE(record.getBaseFont()->isSubset());
}

TEST(DocumentFonts, StandardAndAfmFontsReadBackWithPdffontsAndQpdf)
{
    WYR_REQUIRE_TOOL("pdffonts");
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_FILE("\\standartfonts\\Helvetica.afm", "python-matplotlib-data");
    wyr_test::TempDir dir;
    const std::string afmPath = dir.file("Custom.afm");
    wyr_test::writeFile(afmPath,
        afm("EncodingScheme AdobeStandardEncoding\nFontName CustomSC\nItalicAngle -12\n", PLAIN_CHARS,
            "EndFontMetrics\n"));
    const std::string unusedPath = dir.file("Unused.afm");
    wyr_test::writeFile(unusedPath,
        afm("EncodingScheme AdobeStandardEncoding\nFontName Unused\n", PLAIN_CHARS, "EndFontMetrics\n"));
    const std::string pdf = dir.file("fonts.pdf");
    {
        FontDoc doc(pdf);
        doc.show(make("Helvetica", "1252").release(), L"AVA Helvetica");
        doc.show(make("Times-Roman", "1252").release(), L"Times");
        doc.show(make("ZapfDingbats", "1252").release(), L"abc");
        doc.show(make(afmPath, "1252").release(), L"A A");
        doc.show(make(unusedPath, "1252").release(), L""); // no text
        ASSERT_EQ(doc.finish(), 1);
    }
    std::string out;
    EXPECT_EQ(run("qpdf --check " + shellQuote(pdf), &out), 0) << out;
    ASSERT_EQ(run("pdffonts " + shellQuote(pdf), &out), 0) << out;
    // Name, type, encoding, emb, sub, uni.
    std::map<std::string, std::string> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, word, row;
        words >> name;
        for (int i = 0; i < 6 && words >> word; ++i)
            row += (row.empty() ? "" : " ") + word;
        rows[name] = row;
    }
    EXPECT_EQ(rows["Helvetica"], "Type 1 WinAnsi no no no") << out;
    EXPECT_EQ(rows["Times-Roman"], "Type 1 WinAnsi no no no") << out;
    EXPECT_EQ(rows["ZapfDingbats"], "Type 1 ZapfDingbats no no no") << out;
    EXPECT_EQ(rows["CustomSC"], "Type 1 WinAnsi no no no") << out;
    EXPECT_EQ(rows["Unused"], "Type 1 WinAnsi no no no") << out;

    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + shellQuote(pdf) + " -", &out), 0);
    // The AFM font: the used range (space and A), its descriptor's flags
    // (nonsymbolic 32 + italic 64 + small caps 131072); the unused one: 255..255.
    EXPECT_NE(
        out.find("/BaseFont /CustomSC\n  /Encoding /WinAnsiEncoding\n  /FirstChar 32\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("/Flags 131168"), std::string::npos);
    EXPECT_NE(
        out.find("/BaseFont /Unused\n  /Encoding /WinAnsiEncoding\n  /FirstChar 255\n"), std::string::npos);
    EXPECT_NE(out.find("/LastChar 255\n  /Subtype /Type1\n  /Type /Font\n  /Widths [\n    0\n  ]"),
        std::string::npos);
}

TEST(DocumentFonts, PdfADocumentRefusesFontsThatAreNotEmbedded)
{
    WYR_REQUIRE_FILE("\\standartfonts\\Helvetica.afm", "python-matplotlib-data");
    wyr_test::TempDir dir;
    for (bool withFont : {false, true}) {
        SCOPED_TRACE(withFont ? "with a font" : "without fonts");
        FontDoc doc(dir.file(withFont ? "font.pdf" : "plain.pdf"), true);
        ASSERT_TRUE(doc.engine.getPDFXConformance() == 3 || doc.engine.getPDFXConformance() == 4);
        if (withFont) doc.show(make("Helvetica", "1252").release(), L"A");
        EXPECT_EQ(doc.finish(), withFont ? 0 : 1);
    }
}

TEST(DocumentFonts, EncryptedDocumentCarriesItsFonts)
{
    WYR_REQUIRE_TOOL("pdffonts");
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdftotext");
    WYR_REQUIRE_FILE("\\standartfonts\\Helvetica.afm", "python-matplotlib-data");
    wyr_test::TempDir dir;
    const std::string pdf = dir.file("encrypted.pdf");
    {
        FontDoc doc(pdf, false, 4);
        ASSERT_NE(doc.engine.getEncryption(), nullptr);
        doc.show(make("Helvetica", "#full 'A A A 'V V V 'W W W").release(), L"AVWx");
        ASSERT_EQ(doc.finish(), 1);
    }
    std::string out;
    EXPECT_EQ(run("qpdf --check --password=usr " + shellQuote(pdf), &out), 0) << out;
    ASSERT_EQ(run("pdffonts -upw usr " + shellQuote(pdf), &out), 0) << out;
    EXPECT_NE(out.find("Helvetica                            Type 1            Custom           no  no  no"),
        std::string::npos)
        << out;
    ASSERT_EQ(run("pdftotext -upw usr " + shellQuote(pdf) + " -", &out), 0) << out;
    EXPECT_EQ(out.substr(0, 3), "AVW") << out;
}
