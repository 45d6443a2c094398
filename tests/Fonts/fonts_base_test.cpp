// The glyph list, font streams and the tables of the font base class: custom
// encodings, widths, conversions, subset tags and the name helpers.
#include "FontData.h"
#include "Fonts/GlyphList.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/StreamFont.h"
#include "ObjectModel/PdfNumber.h"

#include <zlib.h>

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

using Bytes = std::vector<unsigned char>;

// A font whose raw metrics are made up from the character: width 1000 + c, box
// {0, -c, c, 2c}, so that every table entry shows which character it was built for.
class MadeUpFont : public PdfBaseFont {
public:
    MadeUpFont(const std::string& enc, bool symbolic)
    {
        encoding = enc;
        fontSpecific = symbolic;
        genEnc();
    }
    int readWidthRaw(int c, std::string glyphName) override
    {
        names.push_back(glyphName);
        return 1000 + c;
    }
    void readCharBBoxRaw(int c, std::string, std::vector<int>& box) override { box = {0, -c, c, 2 * c}; }
    std::vector<std::string> names;
};

Bytes codes(PdfBaseFont& font, const std::wstring& text)
{
    std::vector<char> out;
    font.charsToBytes(text, out);
    return Bytes(out.begin(), out.end());
}

} // namespace

TEST(GlyphList, FileLinesCommentsLineEndsAndSharedValues)
{
    wyr_test::TempDir dir;
    const std::string path = dir.file("list.txt");
    wyr_test::writeFile(path,
        "# comment;0042\r\nA;0041\r\n\r\nAlpha;0391\nAacute;00C1 0301\rspace;0020\nspacehackarabic;0020\n"
        "broken\n;0043\nnohex;zz\n");
    GlyphList list(path);
    EXPECT_EQ(list.NameToUnicode("Alpha"), 0x391);
    EXPECT_EQ(list.NameToUnicode("Aacute"), 0xC1);
    EXPECT_EQ(list.UnicodeToName(0xC1), "Aacute");
    EXPECT_EQ(list.UnicodeToName(0x41), "A");
    // The first name of a shared value names it; both names are known.
    EXPECT_EQ(list.UnicodeToName(0x20), "space");
    EXPECT_EQ(list.NameToUnicode("spacehackarabic"), 0x20);
    // Comments and lines without a name or value carry nothing.
    EXPECT_EQ(list.UnicodeToName(0x42), "");
    EXPECT_EQ(list.UnicodeToName(0x43), "");
    EXPECT_EQ(list.NameToUnicode("nohex"), 0);
    EXPECT_EQ(list.size(), 5u);

    GlyphList missing(dir.file("absent.txt"));
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(missing.NameToUnicode("A"), 0);
    EXPECT_EQ(missing.UnicodeToName(0x41), "");
}

TEST(GlyphList, LoadedListEqualsPythonReadingWithFirstNameRule)
{
    WYR_REQUIRE_FILE(wyr_test::aglfnGlyphList(), "aglfn");
    ASSERT_GT(PdfBaseFont::glyphList.size(), 4000u) << "the list was not read at load";
    const std::string script = "import sys\n"
                               "n2u = {}\nu2n = {}\n"
                               "for line in open(sys.argv[1], encoding='latin-1').read().splitlines():\n"
                               "    if not line or line.startswith('#') or ';' not in line: continue\n"
                               "    name, rest = line.split(';', 1)\n"
                               "    v = int(rest.split()[0], 16)\n"
                               "    n2u[name] = v\n"
                               "    u2n.setdefault(v, name)\n"
                               "for k, v in n2u.items(): print('N', k, v)\n"
                               "for k, v in u2n.items(): print('U', k, v)\n";
    std::string output;
    ASSERT_EQ(wyr_test::run(std::string(wyr_test::debianPython()) + " -c " + wyr_test::shellQuote(script)
                      + " " + wyr_test::aglfnGlyphList(),
                  &output),
        0)
        << output;
    std::istringstream lines(output);
    std::string kind;
    size_t names = 0, values = 0;
    while (lines >> kind) {
        if (kind == "N") {
            std::string name;
            int value;
            lines >> name >> value;
            ++names;
            EXPECT_EQ(PdfBaseFont::glyphList.NameToUnicode(name), value) << name;
        } else {
            int value;
            std::string name;
            lines >> value >> name;
            ++values;
            EXPECT_EQ(PdfBaseFont::glyphList.UnicodeToName(value), name) << value;
        }
    }
    EXPECT_EQ(PdfBaseFont::glyphList.size(), names);
    EXPECT_GT(values, 3000u);
    EXPECT_EQ(PdfBaseFont::glyphList.UnicodeToName(0x20), "space");
}

TEST(StreamFont, LengthsSubtypeAndCompressedData)
{
    std::string program;
    for (int i = 0; i < 1000; ++i)
        program += static_cast<char>(i % 7);
    StreamFont withLengths(program, std::vector<int>{1000});
    std::string pdf;
    withLengths.producePdfCharacterSequence(&pdf, nullptr);
    EXPECT_NE(pdf.find("/Length1 1000"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("/Filter/FlateDecode"), std::string::npos) << pdf;
    EXPECT_EQ(pdf.find("/Subtype"), std::string::npos);
    const size_t start = pdf.find("stream\n") + 7;
    const size_t end = pdf.rfind("\nendstream");
    const std::string data = pdf.substr(start, end - start);
    auto* length = dynamic_cast<PdfNumber*>(withLengths.Find(PdfIdentifier::LENGTH));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->IntValue(), static_cast<int>(data.size()));
    std::string plain(2000, '\0');
    uLongf plainSize = plain.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&plain[0]), &plainSize,
                  reinterpret_cast<const Bytef*>(data.data()), data.size()),
        Z_OK);
    EXPECT_EQ(plain.substr(0, plainSize), program);

    StreamFont typed(program, "Type1C");
    pdf.clear();
    typed.producePdfCharacterSequence(&pdf, nullptr);
    EXPECT_NE(pdf.find("/Subtype/Type1C"), std::string::npos) << pdf;
    StreamFont untyped(program, "");
    pdf.clear();
    untyped.producePdfCharacterSequence(&pdf, nullptr);
    EXPECT_EQ(pdf.find("/Subtype"), std::string::npos);

    try {
        StreamFont tooLong(program, std::string(200, 'x'));
        FAIL() << "a subtype name longer than 127 bytes was accepted";
    } catch (const char* message) {
        EXPECT_STREQ(message,
            "StreamFont::StreamFont ::: Error while constructing StreamFont(string charSeq, string subType)");
    }
}

TEST(PdfBaseFont, WinAnsiTablesNameCodesThroughTheGlyphList)
{
    WYR_REQUIRE_FILE(wyr_test::aglfnGlyphList(), "aglfn");
    MadeUpFont font("1252", false);
    EXPECT_EQ(font.diffs[0x41], "A");
    EXPECT_EQ(font.uniDiffs[0x80], 0x20AC);
    EXPECT_EQ(font.diffs[0x80], "Euro");
    EXPECT_EQ(font.diffs[0x20], "space");
    EXPECT_EQ(font.charWidths[0x80], 1000 + 0x20AC);
    EXPECT_EQ(font.charBBoxes[0x41], (std::vector<int>{0, -0x41, 0x41, 0x82}));
    // The undefined byte 0x81 decodes to U+FFFD, which has no glyph name.
    EXPECT_EQ(font.diffs[0x81], ".notdef");
    EXPECT_EQ(font.uniDiffs[0x81], 0xFFFD);
}

TEST(PdfBaseFont, SymbolicFontTakesCodesAsTheyAre)
{
    MadeUpFont font("1252", true);
    EXPECT_EQ(font.charWidths[0x41], 1000 + 0x41);
    EXPECT_EQ(font.diffs[0x41], "");
    EXPECT_EQ(font.uniDiffs[0x41], 0);
    for (const std::string& name : font.names)
        EXPECT_EQ(name, "");
}

TEST(PdfBaseFont, FullCustomEncoding)
{
    // 323 is reduced modulo 256 to 67; the trailing incomplete triple is ignored;
    // the last triple gives U+0042 the code 70 in place of 66.
    MadeUpFont font("#full 'A Aglyph A, 66 Bglyph B\t323 Cglyph C\n70 B2glyph B 68 incomplete", false);
    EXPECT_EQ(font.codeMap.size(), 3u);
    EXPECT_EQ(font.diffs[65], "Aglyph");
    EXPECT_EQ(font.diffs[66], "Bglyph");
    EXPECT_EQ(font.diffs[67], "Cglyph");
    EXPECT_EQ(font.diffs[70], "B2glyph");
    EXPECT_EQ(font.diffs[68], ".notdef");
    EXPECT_EQ(font.codeMap.at('B'), 70);
    EXPECT_EQ(font.uniDiffs[65], 'A');
    EXPECT_EQ(font.charWidths[65], 1000 + 'A');
    EXPECT_EQ(codes(font, L"ABxCA"), (Bytes{65, 70, 67, 65}));
    EXPECT_FALSE(font.isCharExistsInFont('x'));
    EXPECT_TRUE(font.isCharExistsInFont('A'));
    EXPECT_EQ(font.readWidthActual(std::wstring(L"x")), 0);
    EXPECT_EQ(font.readWidthActual(std::wstring(L"AA")), 2 * (1000 + 'A'));
}

TEST(PdfBaseFont, SimpleCustomEncodingSkipsValuesWithoutName)
{
    WYR_REQUIRE_FILE(wyr_test::aglfnGlyphList(), "aglfn");
    MadeUpFont font("#simple 32 20 41 E000 42", false);
    EXPECT_EQ(font.diffs[32], "space");
    EXPECT_EQ(font.diffs[33], "A");
    EXPECT_EQ(font.diffs[34], "B");
    EXPECT_EQ(font.diffs[35], ".notdef");
    EXPECT_EQ(codes(font, L"A B"), (Bytes{33, 32, 34}));
    // A first code outside 0-255 assigns nothing.
    MadeUpFont outside("#simple 300 41", false);
    EXPECT_TRUE(outside.codeMap.empty());
    EXPECT_EQ(outside.diffs[44], ".notdef");
}

TEST(PdfBaseFont, CharacterExistsOnlyWhenTheEncodingMapsIt)
{
    MadeUpFont font("1252", false);
    EXPECT_TRUE(font.isCharExistsInFont('A'));
    EXPECT_TRUE(font.isCharExistsInFont(0x20AC));
    // U+0100 has no WinAnsi code; the one-character conversion would give a zero byte.
    EXPECT_FALSE(font.isCharExistsInFont(0x100));
    EXPECT_FALSE(font.setCharAdvance(0x100, 5));
    EXPECT_NE(font.charWidths[0], 5);
    EXPECT_TRUE(font.setCharAdvance(0x20AC, 5));
    EXPECT_EQ(font.charWidths[0x80], 5);
    std::vector<int> box{1, 2};
    font.readCharBoundingBoxValues(0x100, box);
    EXPECT_TRUE(box.empty());
    font.readCharBoundingBoxValues('A', box);
    EXPECT_EQ(box, (std::vector<int>{0, -65, 65, 130}));
}

TEST(PdfBaseFont, WidthsAndFastWinAnsiPath)
{
    MadeUpFont font("1252", false);
    EXPECT_EQ(font.readWidthActual(std::wstring(L"A\u20ACB")), 3 * 1000 + 0x41 + 0x20AC + 0x42);
    font.winAnsiWidths = true;
    EXPECT_EQ(font.readWidthActual(0x80), 0);
    EXPECT_EQ(font.readWidthActual(0x41), 1000 + 0x41);
    EXPECT_EQ(font.readWidthActual(std::wstring(L"\u20AC")), font.charWidths[0x80]);
    EXPECT_EQ(font.readWidthActual(std::wstring(L"\u0100")), font.charWidths[0]);
    EXPECT_FLOAT_EQ(font.readPointWidthActual(0x41, 10.0f), 0.001f * (1000 + 0x41) * 10.0f);
    EXPECT_EQ(font.readAscentVal("AB"), 2 * 0x42);
    EXPECT_EQ(font.readDescentVal("AB"), -0x42);
    font.correctArabicAdvance(); // no Arabic code in 1252: nothing changes
    EXPECT_EQ(font.charWidths[0x41], 1000 + 0x41);
}

TEST(PdfBaseFont, DirectTextToByteTakesLowBytes)
{
    MadeUpFont font("1252", false);
    font.setDirectTextToByte(true);
    EXPECT_EQ(codes(font, std::wstring(L"\u0141A")), (Bytes{0x41, 0x41}));
}

TEST(PdfBaseFont, SubsetTagsAreWellFormedUniqueAndLeaveRandAlone)
{
    std::set<std::string> tags;
    srand(12345);
    const int expected = rand();
    srand(12345);
    for (int i = 0; i < 59049; ++i) {
        const std::string tag = PdfBaseFont::genSubSetNamePrefix();
        ASSERT_EQ(tag.size(), 8u);
        ASSERT_EQ(tag.substr(0, 2), "kw");
        ASSERT_EQ(tag[7], '+');
        for (int d = 2; d < 7; ++d)
            ASSERT_TRUE(tag[d] >= '1' && tag[d] <= '9') << tag;
        tags.insert(tag);
    }
    EXPECT_EQ(tags.size(), 59049u);
    EXPECT_EQ(rand(), expected);
}

TEST(PdfBaseFont, RootNamesAndEncodingNames)
{
    struct {
        const char* name;
        const char* root;
    } cases[] = {{"Arial,BoldItalic", "Arial"}, {"Arial,bold", "Arial"}, {"Arial,Italic", "Arial"},
        {"Arial,Oblique", "Arial,Oblique"}, {"x.ttc,1,Bold", "x.ttc,1"}, {",Bold", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PdfBaseFont::readRootName(c.name), c.root) << c.name;
    EXPECT_EQ(PdfBaseFont::normalizeEncoding("winansi"), "1252");
    EXPECT_EQ(PdfBaseFont::normalizeEncoding(""), "1252");
    EXPECT_EQ(PdfBaseFont::normalizeEncoding("macroman"), "MacRoman");
    EXPECT_EQ(PdfBaseFont::normalizeEncoding("WinAnsi"), "WinAnsi");
}

TEST(PdfBaseFont, BareFontAnswersTheBaseValues)
{
    std::unique_ptr<PdfBaseFont> font(PdfBaseFont::Create(static_cast<PdfEngineRef*>(nullptr)));
    EXPECT_EQ(font->getFontType(), 0);
    EXPECT_TRUE(font->isFontSpecific());
    EXPECT_TRUE(font->isSubset());
    EXPECT_EQ(font->getKerning('A', 'V'), 0);
    EXPECT_FALSE(font->setKerning('A', 'V', 5));
    EXPECT_FALSE(font->hasKernPairs());
    EXPECT_EQ(font->readFontPostScriptName(), "");
    EXPECT_EQ(font->embedToPdfDoc(nullptr, nullptr, true, 0, 255, nullptr), 0);
    std::vector<std::string> pages{"x"};
    font->enumSupportedCP(pages);
    EXPECT_EQ(pages.size(), 1u);
}
