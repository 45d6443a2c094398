// The sfnt parser on small faces assembled byte by byte: collection faces and face
// numbers, sfnt versions, 'post' and 'OS/2' fields, name records, kern coverage,
// the cmap rules (symbol fonts, the Windows subtable chosen, format 4 and 12
// details) and the damaged files that must be refused, never read.
#include "Fonts/SfntFace.h"
#include "Fonts/SubsetRanges.h"
#include "Fonts/ToUnicodeCMap.h"

#include "SfntBuilder.h"

#include <gtest/gtest.h>

namespace {

using wyr_fonts::be16;
using wyr_fonts::be32;
using wyr_fonts::put16;
using wyr_fonts::Segment;
using wyr_fonts::SfntBuilder;

const std::string GLYPH = SfntBuilder::simpleGlyph(-100, -20, 500, 700);

SfntBuilder basic()
{
    return SfntBuilder::face({GLYPH, GLYPH, GLYPH, GLYPH}, 2048, {1229, 600, 700});
}

// Parses the bytes; true when the parse succeeded.
bool parse(SfntFace& face, const std::string& bytes, const std::string& collectionIndex = "")
{
    face.collectionIndex = collectionIndex;
    try {
        face.ParseFontInToTables(wyr_fonts::toBytes(bytes));
        return true;
    } catch (const char* message) {
        EXPECT_STREQ(message, "TTF::ParseFontInToTables ::: parsing error in TTF");
        return false;
    }
}

std::string cmapOf(const std::vector<std::tuple<int, int, std::string>>& records)
{
    return SfntBuilder::cmap(records);
}

TEST(SfntParse, ScalingWidthsAndBoxes)
{
    SfntFace face;
    ASSERT_TRUE(parse(face, basic().build()));
    EXPECT_EQ(face.parseGlyphWidth(0), 600);  // 1229 * 1000 / 2048 = 600.09
    EXPECT_EQ(face.parseGlyphWidth(2), 341);  // 700 * 1000 / 2048
    EXPECT_EQ(face.parseGlyphWidth(10), 341); // beyond numberOfHMetrics: the last advance
    ASSERT_EQ(face.glyphBoxes.size(), 4u);
    EXPECT_EQ(face.glyphBoxes[1], (std::vector<int>{-48, -9, 244, 341})); // truncated toward zero
    EXPECT_EQ(face.readWidthRaw(0x4E00), 600);                            // unmapped: glyph 0's advance
    EXPECT_EQ(face.readCharTTMetrics('A'), SfntFace::Metrics(1, 292));
}

TEST(SfntParse, CollectionFaces)
{
    SfntBuilder first = basic(), second = basic();
    second.tables["maxp"][5] = 7; // numGlyphs of the second face: 7
    const std::string ttc = SfntBuilder::collection({first, second});
    SfntFace face;
    ASSERT_TRUE(parse(face, ttc, "1"));
    EXPECT_EQ(face.numGlyphs(), 7);
    EXPECT_GT(face.sfntOffset, 0);
    for (const char* bad : {"2", "-1", "4294967297", "99999999999"}) {
        SfntFace f;
        EXPECT_FALSE(parse(f, ttc, bad)) << bad;
    }
    SfntFace plain; // a collection read without a face number
    EXPECT_FALSE(parse(plain, ttc));
    // A face table whose offset entry lies past the file.
    std::string cut = ttc.substr(0, 14);
    SfntFace f;
    EXPECT_FALSE(parse(f, cut, "1"));
}

TEST(SfntParse, VersionsPostAndOs2)
{
    struct Version {
        uint32_t tag;
        bool accepted;
    };
    for (Version v : {Version{0x00010000, true}, Version{0x4F54544F, true}, Version{0x74727565, false}}) {
        SfntBuilder b = basic();
        b.version = v.tag;
        SfntFace face;
        EXPECT_EQ(parse(face, b.build()), v.accepted) << std::hex << v.tag;
    }

    SfntBuilder b = basic();
    std::string post(32, '\0');
    post[4] = '\xFF'; // italicAngle FF F3 80 00 = -12.5
    post[5] = '\xF3';
    post[6] = '\x80';
    b.tables["post"] = post;
    std::string os2(96, '\0');
    put16(os2, 0, 1);    // version 1: cap height 0.7 em
    put16(os2, 70, 200); // sTypoDescender stored positive
    os2[81] = 3;         // ulCodePageRange1 = 3
    os2[82] = '\x80';    // ulCodePageRange2 = 0x80000000
    b.tables["OS/2"] = os2;
    SfntFace face;
    ASSERT_TRUE(parse(face, b.build()));
    EXPECT_DOUBLE_EQ(face.italicAngle, -12.5);
    EXPECT_EQ(face.os2.sTypoDescender, -200);
    EXPECT_EQ(face.os2.sCapHeight, 1433);
    std::vector<std::string> pages;
    face.enumSupportedCP(pages);
    EXPECT_EQ(pages, (std::vector<std::string>{"1252 Latin 1", "1250 Latin 2: Eastern Europe", "437 US"}));

    // Without 'post' the angle comes from the caret slope.
    SfntBuilder slope = basic();
    put16(slope.tables["hhea"], 18, 2048);
    put16(slope.tables["hhea"], 20, 427);
    SfntFace sloped;
    ASSERT_TRUE(parse(sloped, slope.build()));
    EXPECT_NEAR(sloped.italicAngle, -11.78, 0.01);
}

TEST(SfntParse, NamesAndKerning)
{
    SfntBuilder b = basic();
    // Records: (1,0,0) id 6 "Mac", (3,1,0x409) id 6 "Win", (3,1,0x409) id 4 "Full".
    std::string strings = "Mac";
    std::string win = std::string("\0W\0i\0n", 6), full = std::string("\0F\0u\0l\0l", 8);
    std::string name;
    be16(name, 0);
    be16(name, 3);
    be16(name, 6 + 3 * 12);
    auto record = [&](int p, int e, int l, int id, const std::string& text) {
        be16(name, p);
        be16(name, e);
        be16(name, l);
        be16(name, id);
        be16(name, static_cast<int>(text.size()));
        be16(name, static_cast<int>(strings.size() - (&text == &strings ? text.size() : 0)));
    };
    record(1, 0, 0, 6, strings);
    strings += win;
    be16(name, 3), be16(name, 1), be16(name, 0x409), be16(name, 6), be16(name, 6), be16(name, 3);
    be16(name, 3), be16(name, 1), be16(name, 0x409), be16(name, 4), be16(name, 8), be16(name, 9);
    strings += full;
    b.tables["name"] = name + strings;
    // kern: subtables with coverage 0x0003 (minimum, skipped), 0x0001 and 0x0009 (read).
    std::string kern;
    be16(kern, 0);
    be16(kern, 3);
    auto sub = [&](int coverage, int left, int right, int value) {
        be16(kern, 0);
        be16(kern, 14 + 6);
        be16(kern, coverage);
        be16(kern, 1);
        be16(kern, 0), be16(kern, 0), be16(kern, 0);
        be16(kern, left), be16(kern, right), be16(kern, value);
    };
    sub(0x0003, 1, 2, -100);
    sub(0x0001, 1, 3, -2048);
    sub(0x0009, 2, 1, 1024);
    b.tables["kern"] = kern;
    SfntFace face;
    ASSERT_TRUE(parse(face, b.build()));
    EXPECT_EQ(face.postScriptName, "Mac"); // the first nameID 6 record, whatever its platform
    ASSERT_EQ(face.fullNames.size(), 1u);
    EXPECT_EQ(face.fullNames[0], (std::vector<std::string>{"3", "1", "1033", "Full"}));
    EXPECT_EQ(face.allNames.size(), 3u);
    EXPECT_EQ(face.getKerning('A', 'C'), -1000); // glyphs 1, 3: -2048 at 2048 units per em
    EXPECT_EQ(face.getKerning('B', 'A'), 500);
    EXPECT_EQ(face.getKerning('A', 'B'), 0); // only in the skipped subtable
    EXPECT_FALSE(face.setKerning('A', 0x4E00, 5));

    // Without a nameID 6 record the PostScript name is the path, blanks as '-'.
    SfntBuilder familyOnly = basic();
    std::string family;
    be16(family, 0), be16(family, 1), be16(family, 18);
    be16(family, 1), be16(family, 0), be16(family, 0), be16(family, 1), be16(family, 1), be16(family, 0);
    familyOnly.tables["name"] = family + "F";
    SfntFace unnamed;
    unnamed.fileName = "/fonts/My Font.ttf";
    ASSERT_TRUE(parse(unnamed, familyOnly.build()));
    EXPECT_EQ(unnamed.familyNames.size(), 1u);
    SfntFace noNameTable;
    ASSERT_TRUE(parse(noNameTable, basic().build()));
    EXPECT_EQ(noNameTable.postScriptName, "");
    EXPECT_EQ(unnamed.postScriptName, "/fonts/My-Font.ttf");
}

TEST(SfntParse, CmapRules)
{
    struct Case {
        const char* what;
        std::string cmap;
        int code, glyph;
        bool symbolic;
    };
    const std::string a = SfntBuilder::format4({{0x41, 0x43, 1 - 0x41, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    const std::string b = SfntBuilder::format4({{0x41, 0x43, 2 - 0x41, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    std::string format2;
    be16(format2, 2);
    be16(format2, 6);
    be16(format2, 0);
    std::string f12;
    be16(f12, 12), be16(f12, 0), be32(f12, 28), be32(f12, 0), be32(f12, 1);
    be32(f12, 0x1F600), be32(f12, 0x1F601), be32(f12, 2);
    const std::vector<Case> cases = {
        {"symbol font",
            cmapOf({{3, 0, SfntBuilder::format4({{0xF041, 0xF043, 1 - 0xF041, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}),
            0x41, 1, true},
        {"later (3,3) replaces (3,1)", cmapOf({{3, 1, a}, {3, 3, b}}), 0x41, 2, false},
        {"(3,3) in format 2 keeps (3,1)", cmapOf({{3, 1, a}, {3, 3, format2}}), 0x41, 1, false},
        {"(3,10) format 12 above the BMP", cmapOf({{3, 1, a}, {3, 10, f12}}), 0x1F601, 3, false},
        {"UCS-4 lacks a code the Windows map has", cmapOf({{3, 1, a}, {3, 10, f12}}), 0x42, 2, false},
        {"(3,1) in format 12 ignored", cmapOf({{3, 1, f12}}), 0x1F600, 0, false},
        {"delta 65535: code - 1",
            cmapOf({{3, 1, SfntBuilder::format4({{0x41, 0x41, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}), 0x41,
            0x40, false},
        // glyph array: idRangeOffset points at the array; 0 there is glyph 0, other values get idDelta.
        {"glyph array 0 is glyph 0",
            cmapOf({{3, 1, SfntBuilder::format4({{0x41, 0x42, 5, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {0, 2})}}),
            0x41, 0, false},
        {"glyph array value plus idDelta",
            cmapOf({{3, 1, SfntBuilder::format4({{0x41, 0x42, 5, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {0, 2})}}),
            0x42, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SfntBuilder f = SfntBuilder::face({GLYPH, GLYPH, GLYPH, GLYPH});
        f.tables["cmap"] = c.cmap;
        SfntFace face;
        ASSERT_TRUE(parse(face, f.build()));
        EXPECT_EQ(face.symbolic, c.symbolic);
        EXPECT_EQ(face.readCharTTMetrics(c.code).first, c.glyph);
    }
    // (3,3) then (3,1): the Windows map is the (3,1) subtable's, the code page stays 936
    // (the one the map's hook is given), and the hook leaves the map as it was read.
    SfntBuilder f = SfntBuilder::face({GLYPH, GLYPH, GLYPH, GLYPH});
    f.tables["cmap"] = cmapOf({{3, 3, b}, {3, 1, a}});
    SfntFace face;
    ASSERT_TRUE(parse(face, f.build()));
    EXPECT_EQ(face.cmapCodePage, 936);
    EXPECT_EQ(face.readCharTTMetrics(0x41).first, 1);
    SfntFace::CharMap map = face.winMap;
    SfntFace::ConvertCMapToUnicode(&map, 936);
    EXPECT_EQ(map, face.winMap);
}

TEST(SfntParse, DamagedFilesAreRefused)
{
    std::vector<std::pair<const char*, std::string>> cases;
    auto add = [&](const char* what, SfntBuilder b) { cases.emplace_back(what, b.build()); };
    SfntBuilder b = basic();
    put16(b.tables["head"], 18, 0);
    add("unitsPerEm 0", b);
    for (const char* required : {"head", "hhea", "hmtx", "cmap"}) {
        SfntBuilder m = basic();
        m.tables.erase(required);
        add(required, m);
    }
    SfntBuilder noGlyf = basic();
    noGlyf.tables.erase("glyf");
    add("loca without glyf", noGlyf);
    SfntBuilder emptyLoca = basic();
    emptyLoca.tables["loca"].clear();
    add("empty loca", emptyLoca);
    SfntBuilder shortF4 = basic();
    std::string f4 = SfntBuilder::format4({{0x41, 0x42, 0, 0}});
    put16(f4, 2, 8);
    shortF4.tables["cmap"] = cmapOf({{3, 1, f4}});
    add("format 4 shorter than its segments", shortF4);
    SfntBuilder overlap = basic();
    overlap.tables["cmap"] = cmapOf(
        {{3, 1, SfntBuilder::format4({{0, 0xFFFE, 0, 0}, {0, 0xFFFE, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
    add("format 4 segments overlapping", overlap);
    auto f12 = [](uint32_t groups, uint32_t start, uint32_t end) {
        std::string s;
        be16(s, 12), be16(s, 0), be32(s, 16 + 12), be32(s, 0), be32(s, groups);
        be32(s, start), be32(s, end), be32(s, 1);
        return s;
    };
    SfntBuilder beyond = basic();
    beyond.tables["cmap"] = cmapOf({{3, 10, f12(1, 0x10FFF0, 0x110005)}});
    add("format 12 group beyond U+10FFFF", beyond);
    SfntBuilder tooMany = basic();
    tooMany.tables["cmap"] = cmapOf({{3, 10, f12(0x10000000, 0x41, 0x41)}});
    add("format 12 groups the table cannot hold", tooMany);
    SfntBuilder cff = basic();
    cff.tables["CFF "] = "x";
    cases.emplace_back("CFF table past the file", [&] {
        std::string s = cff.build();
        // the directory is sorted: "CFF " comes first; its length grows past the file
        s[12 + 12] = 0x7F;
        return s;
    }());
    cases.emplace_back("negative table offset", [&] {
        std::string s = basic().build();
        s[12 + 8] = '\x80'; // the first record's offset (cmap)
        return s;
    }());
    SfntBuilder glyphOut = basic();
    put16(glyphOut.tables["loca"], 2, 0x4000);
    add("glyph outside glyf", glyphOut);
    cases.emplace_back("truncated", basic().build().substr(0, 100));
    for (const auto& c : cases) {
        SfntFace face;
        EXPECT_FALSE(parse(face, c.second)) << c.first;
    }
    // With names only, a face whose cmap is missing still gives its names.
    SfntBuilder noCmap = basic();
    noCmap.tables.erase("cmap");
    SfntFace names;
    names.namesOnly = true;
    EXPECT_TRUE(parse(names, noCmap.build()));
}

// One code is a bfchar line, a run of consecutive codes and values a bfrange line
// when its values stay within U+0000-00FF and its codes and values within one last
// byte; blocks hold at most 100 lines; glyph 0 and glyphs without a value get none.
TEST(ToUnicode, LinesAndBlocks)
{
    const std::string header
        = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n"
          "<< /Registry (TTX+0)\n/Ordering (T42UV)\n/Supplement 0\n>> def\n/CMapName /TTX+0 "
          "def\n/CMapType 2 def\n1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    const std::string trailer = "endcmap\nCMapName currentdict/CMap defineresource pop\nend end\n";
    struct Case {
        const char* name;
        std::vector<std::vector<int>> entries;
        std::string lines; // between the header and the trailer
    };
    const Case cases[] = {
        {"one code", {{3, 500, 0x20}}, "1 beginbfchar\n<0003><0020>\nendbfchar\n"},
        {"a Latin run", {{0x24, 600, 0x41}, {0x25, 600, 0x42}, {0x26, 600, 0x43}},
            "1 beginbfrange\n<0024><0026><0041>\nendbfrange\n"},
        {"runs above U+00FF are single codes", {{0x34e, 500, 0x3b9}, {0x34f, 500, 0x3ba}},
            "2 beginbfchar\n<034e><03b9>\n<034f><03ba>\nendbfchar\n"},
        {"a run ends at the codes' last byte", {{0xff, 500, 0x41}, {0x100, 500, 0x42}},
            "2 beginbfchar\n<00ff><0041>\n<0100><0042>\nendbfchar\n"},
        {"and at the values' last byte", {{5, 500, 0xfe}, {6, 500, 0xff}, {7, 500, 0x100}},
            "1 beginbfchar\n<0007><0100>\nendbfchar\n1 beginbfrange\n<0005><0006><00fe>\nendbfrange\n"},
        {"a gap in the codes or the values", {{1, 500, 0x41}, {3, 500, 0x42}, {4, 500, 0x44}},
            "3 beginbfchar\n<0001><0041>\n<0003><0042>\n<0004><0044>\nendbfchar\n"},
        {"above U+FFFF: a surrogate pair", {{9, 500, 0x1D11E}},
            "1 beginbfchar\n<0009><d834dd1e>\nendbfchar\n"},
        {"glyph 0 and glyphs without a value", {{0, 500, 0x41}, {3, 500, 0}, {4, 500}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUnicodeCMap::cmapText(c.entries), header + c.lines + trailer);
    }
    // 250 single codes and 101 runs: blocks of 100, 100 and 50 bfchar lines, then 100
    // and 1 bfrange lines.
    std::vector<std::vector<int>> many;
    for (int g = 1; g <= 250; ++g)
        many.push_back({2 * g, 500, 0x400 + 2 * g});
    for (int r = 0; r < 101; ++r)
        for (int k = 0; k < 2; ++k)
            many.push_back({0x1000 + 4 * r + k, 500, 0x41 + k});
    const std::string blocks = ToUnicodeCMap::cmapText(many);
    std::vector<std::string> openings;
    for (size_t at = blocks.find(" beginbf"); at != std::string::npos; at = blocks.find(" beginbf", at + 1))
        openings.push_back(
            blocks.substr(blocks.rfind('\n', at) + 1, blocks.find('\n', at) - blocks.rfind('\n', at) - 1));
    EXPECT_EQ(openings,
        (std::vector<std::string>{
            "100 beginbfchar", "100 beginbfchar", "50 beginbfchar", "100 beginbfrange", "1 beginbfrange"}));
    EXPECT_EQ(ToUnicodeCMap::toHex(0x1D11E), "[<d834dd1e>]");
    EXPECT_EQ(ToUnicodeCMap::toHex(0x1F600), "[<d83dde00>]");
    EXPECT_EQ(ToUnicodeCMap::toHex4(0xFEFF), "feff");
    EXPECT_EQ(ToUnicodeCMap::getToUnicode({}), nullptr);
}

TEST(SubsetRanges, CompactAndAdd)
{
    EXPECT_EQ(SubsetRanges::compactRanges({{10, 5, 0x10000, 0xFFF0}, {-5, 3}}),
        (std::vector<int>{5, 10, 0xFFF0, 0xFFFF, 0, 3}));
    EXPECT_EQ(SubsetRanges::compactRanges({{0, 5}, {7, 9}, {4, 8}}), (std::vector<int>{0, 8, 7, 9}));
    EXPECT_EQ(SubsetRanges::compactRanges({{1, 2, 3}}), (std::vector<int>{1, 2}));

    SfntFace face;
    ASSERT_TRUE(parse(face, basic().build()));
    auto used = std::make_shared<UsedGlyphs>();
    SubsetRanges::addRangeUni(face, {{0x41, 0x42}}, false, used, false, true);
    EXPECT_TRUE(used->empty()); // subsetting: nothing added
    SubsetRanges::addRangeUni(face, {{0x41, 0x42}}, false, used, true, false);
    ASSERT_EQ(used->size(), 2u);
    EXPECT_EQ(used->at(1), (std::vector<int>{1, 292, 0x41}));
    EXPECT_EQ(used->count(3), 0u);
    auto none = std::make_shared<UsedGlyphs>();
    SubsetRanges::addRangeUni(face, {}, false, none, true, false);
    EXPECT_TRUE(none->empty()); // no ranges and not a collection face
}

} // namespace
