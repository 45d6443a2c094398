// TrueType font objects built into documents: composite Identity-H fonts (content
// bytes, /W, ToUnicode, CIDSet under PDF/A, collection faces, characters above
// U+FFFF) and simple TrueType fonts (descriptor, /Widths, encodings), checked with
// qpdf, pdffonts, pdftotext, pdftoppm and fontTools.
#include "Engine/PdfEngine.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/PdfDocFontInfo.h"
#include "Fonts/TTF.h"
#include "Fonts/TTFUni.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include "FontData.h"
#include "FontDocument.h"
#include "FontFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using wyr_fonts::FontDoc;
using wyr_fonts::writeText;
using wyr_test::run;
using wyr_test::shellQuote;

std::unique_ptr<TTFUni> composite(const std::string& path)
{
    std::vector<unsigned char> none;
    PdfBaseFont* font = PdfBaseFont::Create(path, "Identity-H", false, false, none, nullptr);
    EXPECT_NE(font, nullptr) << path;
    EXPECT_EQ(font ? font->getFontType() : -1, 3);
    return std::unique_ptr<TTFUni>(static_cast<TTFUni*>(font));
}

// The glyph ids of the text, recorded in the used-glyph map as a document records
// them: {glyph, advance, character}.
std::vector<char> glyphCodes(TTFUni& font, const std::u32string& text, UsedGlyphs& used)
{
    std::vector<char> out;
    for (char32_t c : text) {
        const SfntFace::Metrics m = font.readCharTTMetrics(static_cast<int>(c));
        if (m == SfntFace::Metrics(0, 0)) continue;
        used.emplace(m.first, std::vector<int>{m.first, m.second, static_cast<int>(c)});
        out.push_back(static_cast<char>(m.first >> 8));
        out.push_back(static_cast<char>(m.first & 0xFF));
    }
    return out;
}

// Writes a one-page document of the text in the composite font; returns the codes.
std::vector<char> writeComposite(
    const std::string& pdf, TTFUni& font, const std::u32string& text, bool pdfa = false)
{
    auto used = std::make_shared<UsedGlyphs>();
    const std::vector<char> codes = glyphCodes(font, text, *used);
    FontDoc doc(pdf, pdfa);
    doc.page(codes);
    font.embedToPdfDoc(&doc.engine, doc.fontRef.get(), font.isSubset(), &used);
    doc.finish();
    return codes;
}

std::string output(const std::string& command)
{
    std::string out;
    EXPECT_EQ(run(command, &out), 0) << command << "\n" << out;
    return out;
}

void expectQpdfClean(const std::string& pdf)
{
    std::string out;
    EXPECT_EQ(run("qpdf --check " + shellQuote(pdf), &out), 0) << out;
}

TEST(CompositeFont, LiberationTextReadsBack)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdffonts");
    WYR_REQUIRE_TOOL("pdftotext");
    WYR_REQUIRE_FONT(wyr_fonts::LIBERATION);
    wyr_test::TempDir dir;
    const std::string pdf = dir.file("aba.pdf");
    std::unique_ptr<TTFUni> font = composite(wyr_fonts::LIBERATION);
    ASSERT_TRUE(font);
    const std::vector<char> codes = writeText(pdf, font.release(), L"ABA");
    EXPECT_EQ(codes, (std::vector<char>{0, 0x24, 0, 0x25, 0, 0x24}));
    expectQpdfClean(pdf);
    EXPECT_NE(wyr_test::readFile(pdf).find("/W [36[666 666]]"), std::string::npos);
    const std::string fonts = output("pdffonts " + shellQuote(pdf));
    EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Identity-H"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts; // embedded, subset, ToUnicode
    EXPECT_NE(fonts.find("+LiberationSans"), std::string::npos) << fonts;
    EXPECT_EQ(output("pdftotext " + shellQuote(pdf) + " -").substr(0, 3), "ABA");
}

TEST(CompositeFont, CharacterAboveBmpReadsBack)
{
    WYR_REQUIRE_TOOL("pdftotext");
    WYR_REQUIRE_FONT(wyr_fonts::DEJAVU);
    wyr_test::TempDir dir;
    const std::string pdf = dir.file("old-italic.pdf");
    std::unique_ptr<TTFUni> font = composite(wyr_fonts::DEJAVU);
    ASSERT_TRUE(font);
    // U+10300 once as one character and once as its UTF-16 surrogate pair.
    const std::vector<char> codes = writeText(pdf, font.release(), L"A\U00010300B\xD800\xDF00");
    ASSERT_EQ(codes.size(), 8u);
    EXPECT_EQ(std::string(codes.begin() + 2, codes.begin() + 4), std::string(codes.begin() + 6, codes.end()));
    expectQpdfClean(pdf);
    EXPECT_EQ(output("pdftotext " + shellQuote(pdf) + " -").substr(0, 10),
        "A\xF0\x90\x8C\x80"
        "B\xF0\x90\x8C\x80");
}

TEST(CompositeFont, NestedCompositesRenderLikeTheWholeFont)
{
    WYR_REQUIRE_TOOL("pdftoppm");
    WYR_REQUIRE_TOOL("compare");
    WYR_REQUIRE_FONT(wyr_fonts::DEJAVU);
    wyr_test::TempDir dir;
    // A PDF/A document embeds the whole font, any other a subset.
    for (bool subset : {true, false}) {
        std::unique_ptr<TTFUni> font = composite(wyr_fonts::DEJAVU);
        ASSERT_TRUE(font);
        const std::string pdf = dir.file(subset ? "subset.pdf" : "whole.pdf");
        writeText(pdf, font.release(), L"\u01D6\u0400\u01DB A", !subset);
        expectQpdfClean(pdf);
        output("pdftoppm -r 100 -gray -singlefile " + shellQuote(pdf) + " "
            + shellQuote(dir.file(subset ? "s" : "w")));
    }
    EXPECT_LT(wyr_test::readFile(dir.file("subset.pdf")).size(),
        wyr_test::readFile(dir.file("whole.pdf")).size() / 4);
    std::string diff;
    run("compare -metric AE " + shellQuote(dir.file("s.pgm")) + " " + shellQuote(dir.file("w.pgm"))
            + " null: 2>&1",
        &diff);
    EXPECT_EQ(diff.substr(0, 1), "0") << diff;
}

// A CFF face is embedded whole (a CIDFontType0C program): never tagged as a subset,
// also when subsetting is on; a face named with a style keeps one name for its
// CIDFont and descriptor (FontDoc checks the names of every document).
TEST(CompositeFont, CffFaceWholeAndStyledNames)
{
    WYR_REQUIRE_TOOL("pdffonts");
    WYR_REQUIRE_TOOL("pdftotext");
    WYR_REQUIRE_FONT(wyr_fonts::NIMBUS);
    WYR_REQUIRE_FONT(wyr_fonts::DEJAVU);
    struct Case {
        std::string font;
        bool subset;
        const char* listed; // pdffonts' name and type
    };
    const Case cases[] = {
        {wyr_fonts::NIMBUS, true, "NimbusSans-Regular-Identity-H        CID Type 0C"},
        {wyr_fonts::NIMBUS, false, "NimbusSans-Regular-Identity-H        CID Type 0C"},
        {wyr_fonts::DEJAVU + ",Bold", true, "+DejaVuSans "},
    };
    wyr_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + (c.subset ? " subset" : " whole"));
        std::unique_ptr<TTFUni> font = composite(c.font);
        ASSERT_TRUE(font);
        font->TurnSubSetting(c.subset);
        const std::string pdf = dir.file("f.pdf");
        writeComposite(pdf, *font, U"Stra\u00dfe \u03a9");
        expectQpdfClean(pdf);
        const std::string fonts = output("pdffonts " + shellQuote(pdf));
        EXPECT_NE(fonts.find(c.listed), std::string::npos) << fonts;
        EXPECT_EQ(fonts.find("+NimbusSans"), std::string::npos) << fonts;
        EXPECT_EQ(output("pdftotext " + shellQuote(pdf) + " -").substr(0, 10), "Stra\u00dfe \u03a9");
    }
}

// The CIDSet of a PDF/A document lists exactly the glyphs of the embedded program:
// fontTools reads the program and pikepdf the CIDSet.
const char* const CIDSET_CHECK = R"(
import sys, io, pikepdf
from fontTools.ttLib import TTFont
pdf = pikepdf.open(sys.argv[1])
font = pdf.pages[0].Resources.Font.F1.DescendantFonts[0]
bits = font.FontDescriptor.CIDSet.read_bytes()
cids = {i * 8 + b for i, byte in enumerate(bits) for b in range(8) if byte & (0x80 >> b)}
program = TTFont(io.BytesIO(font.FontDescriptor.FontFile2.read_bytes()))
loca = program['loca']
held = {g for g in range(program['maxp'].numGlyphs) if loca[g + 1] > loca[g]}
assert held <= cids, sorted(held - cids)
extra = cids - held
# glyphs kept without an outline (a space) are in the program too, as empty glyphs
assert all(program['glyf'][program.getGlyphOrder()[g]].numberOfContours == 0 for g in extra), sorted(extra)
print(len(cids), len(held), program['maxp'].numGlyphs)
)";

TEST(CompositeFont, CidSetListsTheGlyphsOfTheProgram)
{
    WYR_REQUIRE_FONTTOOLS();
    if (!wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) return;
    WYR_REQUIRE_FONT(wyr_fonts::DEJAVU);
    wyr_test::TempDir dir;
    for (bool subset : {true, false}) {
        SCOPED_TRACE(subset ? "subset" : "whole font");
        std::unique_ptr<TTFUni> font = composite(wyr_fonts::DEJAVU);
        ASSERT_TRUE(font);
        font->TurnSubSetting(subset);
        const std::string pdf = dir.file("a.pdf");
        writeComposite(pdf, *font, U"\u01D6 A", true);
        std::string out;
        EXPECT_EQ(wyr_fonts::python(CIDSET_CHECK, shellQuote(pdf), &out), 0) << out;
        if (!subset) {
            // Every glyph of the whole font.
            EXPECT_NE(out.find("6253 "), std::string::npos) << out;
        }
    }
    EXPECT_EQ(TTFUni::cidSetBytes({0, 7, 9}), std::string("\x81\x40", 2));
    EXPECT_EQ(TTFUni::cidSetBytes({}), std::string("\x80", 1));
}

TEST(CompositeFont, CollectionFaceSubset)
{
    WYR_REQUIRE_TOOL("pdffonts");
    WYR_REQUIRE_TOOL("pdftotext");
    WYR_REQUIRE_FONT(wyr_fonts::ZENHEI);
    wyr_test::TempDir dir;
    const std::string pdf = dir.file("cjk.pdf");
    std::unique_ptr<TTFUni> font = composite(wyr_fonts::ZENHEI + ",1");
    ASSERT_TRUE(font);
    writeComposite(pdf, *font, U"\u4E2D\u6587A");
    expectQpdfClean(pdf);
    EXPECT_LT(wyr_test::readFile(pdf).size(), 100000u);
    EXPECT_EQ(output("pdftotext " + shellQuote(pdf) + " -").substr(0, 7),
        "\xE4\xB8\xAD\xE6\x96\x87"
        "A");
    EXPECT_NE(output("pdffonts " + shellQuote(pdf)).find("CID TrueType"), std::string::npos);
}

TEST(CompositeFont, WidthsAndVerticalFonts)
{
    std::vector<std::vector<int>> entries = {{3, 500, 0}, {4, 600, 0}, {5, 1000, 0}, {6, 700, 0}};
    EXPECT_EQ(TTFUni::widthsText(entries), "[3[500 600]6[700]]");
    entries = {{3, 1000, 0}};
    EXPECT_EQ(TTFUni::widthsText(entries), "");

    WYR_REQUIRE_FONT(wyr_fonts::LIBERATION);
    std::vector<unsigned char> none;
    std::unique_ptr<PdfBaseFont> vertical(
        PdfBaseFont::Create(wyr_fonts::LIBERATION, "Identity-V", false, false, none, nullptr));
    ASSERT_TRUE(vertical);
    EXPECT_EQ(vertical->readWidthActual(L"AB"), 2000);
    EXPECT_EQ(vertical->isEmbedded(), true);
    std::unique_ptr<PdfBaseFont> horizontal(
        PdfBaseFont::Create(wyr_fonts::LIBERATION, "Identity-H", false, false, none, nullptr));
    EXPECT_EQ(horizontal->readWidthActual(L"AB"), 1332); // 666 each
    EXPECT_TRUE(horizontal->isCharExistsInFont('A'));
    EXPECT_FALSE(horizontal->isCharExistsInFont(0x4E2D)); // glyph 0 is not the character

    // Refusals: an encoding that is not an Identity one, and a file that is not a font.
    try {
        TTFUni wrong(wyr_fonts::LIBERATION, "1252", true, none);
        ADD_FAILURE() << "accepted";
    } catch (const char* message) {
        EXPECT_STREQ(message, "TTFUni::TTFUni ::: wrong TTFU");
    }
    EXPECT_EQ(
        PdfBaseFont::Create("/nonexistent/font.ttf", "Identity-H", false, false, none, nullptr), nullptr);
}

TEST(CompositeFont, RecordOfGlyphIds)
{
    WYR_REQUIRE_FONT(wyr_fonts::LIBERATION);
    PdfEngine engine{std::string()};
    PdfDocFontInfo record(new PdfIdentifier("F1", false), new PdfEngineRef(&engine, 5, 0),
        composite(wyr_fonts::LIBERATION).release());
    std::vector<char> out;
    record.glythsToBytes(std::wstring{36, 37}, out);
    EXPECT_EQ(out, (std::vector<char>{0, 36, 0, 37}));
    EXPECT_EQ(record.getUsedGlyphs()->at(36), (std::vector<int32_t>{36, 666, 'A'}));
    EXPECT_TRUE(record.isSubset());
    // An id beyond the font: recorded without metrics, the font embedded whole.
    record.glythsToBytes(std::wstring{60000}, out);
    EXPECT_EQ(out, (std::vector<char>{static_cast<char>(0xEA), 0x60}));
    EXPECT_EQ(record.getUsedGlyphs()->at(60000), (std::vector<int32_t>{60000, 0, 0}));
    EXPECT_FALSE(record.isSubset());
}

TEST(SimpleTrueType, WinAnsiSubsetAndWholeFont)
{
    WYR_REQUIRE_TOOL("pdffonts");
    WYR_REQUIRE_TOOL("pdftotext");
    WYR_REQUIRE_FONT(wyr_fonts::LIBERATION);
    wyr_test::TempDir dir;
    for (bool subset : {true, false}) {
        SCOPED_TRACE(subset ? "subset" : "whole");
        std::vector<unsigned char> none;
        PdfBaseFont* font = PdfBaseFont::Create(wyr_fonts::LIBERATION, "1252", true, false, none, nullptr);
        ASSERT_TRUE(font);
        ASSERT_EQ(font->getFontType(), 1);
        // A PDF/A document embeds the whole font, any other a subset.
        const std::string pdf = dir.file("simple.pdf");
        const std::vector<char> codes = writeText(pdf, font, L"AB\u00e9", !subset);
        EXPECT_EQ(codes, (std::vector<char>{'A', 'B', static_cast<char>(0xE9)}));
        expectQpdfClean(pdf);
        const std::string bytes = wyr_test::readFile(pdf);
        EXPECT_NE(bytes.find("/Encoding/WinAnsiEncoding"), std::string::npos);
        if (subset) {
            EXPECT_NE(bytes.find("/FirstChar 65"), std::string::npos);
            EXPECT_NE(bytes.find("/LastChar 233"), std::string::npos);
        } else {
            // the first code the glyph list names (the control names of this list come first)
            const size_t at = bytes.find("/FirstChar ");
            ASSERT_NE(at, std::string::npos);
            EXPECT_LE(atoi(bytes.c_str() + at + 11), 32);
            EXPECT_NE(bytes.find("/LastChar 255"), std::string::npos);
        }
        const std::string fonts = output("pdffonts " + shellQuote(pdf));
        EXPECT_NE(fonts.find("TrueType"), std::string::npos) << fonts;
        EXPECT_NE(fonts.find(subset ? "yes yes no" : "yes no  no"), std::string::npos) << fonts;
        EXPECT_EQ(output("pdftotext " + shellQuote(pdf) + " -").substr(0, 4), "AB\xC3\xA9");
    }
}

TEST(SimpleTrueType, DescriptorAndMetrics)
{
    WYR_REQUIRE_FONT(wyr_fonts::DEJAVU);
    std::vector<unsigned char> none;
    TTF font(wyr_fonts::DEJAVU + ",BoldItalic", "1252", true, none, false);
    EXPECT_EQ(font.readFontPostScriptName(), "DejaVuSans");
    std::unique_ptr<PdfElem> d(font.genPdfFontDescriptor(nullptr, "KABCDE+", nullptr));
    std::string text;
    d->producePdfCharacterSequence(&text, nullptr);
    EXPECT_NE(text.find("/FontName/KABCDE+DejaVuSans,BoldItalic"), std::string::npos) << text;
    EXPECT_NE(text.find("/Flags 32"), std::string::npos) << text;
    // ascender 1556 at 2048 units per em
    EXPECT_DOUBLE_EQ(font.genPdfFontDescriptor(1, 12.0), font.sfnt().os2.sTypoAscender * 12.0 / 2048);
    EXPECT_EQ(font.genPdfFontDescriptor(9, 12.0), 0.0);
    std::vector<std::string> pages;
    font.enumSupportedCP(pages);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages[0], "1252 Latin 1");
    EXPECT_TRUE(font.hasKernPairs());

    std::vector<std::vector<std::string>> names;
    PdfBaseFont::readFontFullName(wyr_fonts::DEJAVU, "1252", none, names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0][3], "DejaVu Sans");
}

} // namespace
