// The subsetter: real faces cut down and read back by fontTools (checksums, glyph
// count, the transitive closure of composite glyphs, outlines byte for byte), a CJK
// collection face, and small faces for the table lists, loops of composites and
// damaged glyph data.
#include "Fonts/SfntFace.h"
#include "Fonts/TTFSubSet.h"

#include "FontFixtures.h"
#include "SfntBuilder.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using wyr_fonts::SfntBuilder;

std::string subset(const std::string& font, const std::vector<int>& glyphs, int sfntOffset = 0,
    bool cmap = false, bool extras = false, std::shared_ptr<UsedGlyphs> used = nullptr)
{
    if (!used) used = std::make_shared<UsedGlyphs>();
    for (int g : glyphs)
        (*used)[g] = {g, 0, 0};
    TTFSubSet s("f.ttf", font, 0, used, sfntOffset, cmap, extras, {}, {});
    return s.ParseFontInToTables();
}

int u16(const std::string& s, size_t at)
{
    return (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
}

// fontTools reads the subset with every checksum checked and compares it with the
// source: same glyph count, and exactly the transitive closure of the used glyphs
// (with glyph 0) has outlines, each byte for byte the source's.
const char* const CHECK_SUBSET = R"(
import sys
from fontTools.ttLib import TTFont
src = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True)
sub = TTFont(sys.argv[3], checkChecksums=2)
used = [int(g) for g in sys.argv[4].split(',')]
order = src.getGlyphOrder()
glyf = src['glyf']
closure, todo = set(), [0] + used
while todo:
    g = todo.pop()
    if g in closure: continue
    closure.add(g)
    gl = glyf[order[g]]
    if gl.isComposite():
        todo.extend(src.getGlyphID(n) for n in gl.getComponentNames(glyf))
assert sub['maxp'].numGlyphs == src['maxp'].numGlyphs, 'numGlyphs'
def raw(font, gid):
    loca = font['loca']
    data = font.reader['glyf']
    return data[loca[gid]:loca[gid + 1]]
for gid in range(len(order)):
    want = raw(src, gid) if gid in closure else b''
    assert raw(sub, gid) == want, 'glyph %d' % gid
assert sub.reader.tables['head'].checkSum is not None
print('closure', len(closure))
)";

void expectFontToolsAccepts(const std::string& source, int face, const std::string& subsetBytes,
    const std::vector<int>& used, std::string* report = nullptr)
{
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("sub.ttf"), subsetBytes);
    std::string list, output;
    for (int g : used)
        list += (list.empty() ? "" : ",") + std::to_string(g);
    EXPECT_EQ(wyr_fonts::python(CHECK_SUBSET,
                  wyr_test::shellQuote(source) + " " + std::to_string(std::max(face, 0)) + " "
                      + wyr_test::shellQuote(dir.file("sub.ttf")) + " " + list,
                  &output),
        0)
        << output;
    if (report) *report = output;
}

std::vector<int> glyphsOf(SfntFace& face, const std::u32string& text)
{
    std::vector<int> out;
    for (char32_t c : text)
        out.push_back(face.readCharTTMetrics(static_cast<int>(c)).first);
    return out;
}

TEST(SubsetAgainstFontTools, NestedCompositesKeepEveryLevel)
{
    WYR_REQUIRE_FONTTOOLS();
    // U+01D6 and U+0400 are composites whose components are composites again in
    // DejaVuSans; LiberationSans adds a second hinted face.
    for (const std::string& path : {wyr_fonts::DEJAVU, wyr_fonts::LIBERATION}) {
        WYR_REQUIRE_FONT(path);
        SCOPED_TRACE(path);
        SfntFace face;
        face.fileName = path;
        face.ParseFontInToTables(wyr_fonts::bytesOf(path));
        const std::vector<int> used = glyphsOf(face, U"ABA \u01D6\u0400");
        auto map = std::make_shared<UsedGlyphs>();
        const std::string bytes = subset(face.getFullFont(), used, 0, false, false, map);
        std::string report;
        expectFontToolsAccepts(path, -1, bytes, used, &report);
        // The used-glyph map learnt glyph 0 and every component, as fontTools counts them.
        EXPECT_NE(report.find("closure " + std::to_string(map->size())), std::string::npos) << report;
        EXPECT_LT(bytes.size(), face.getFullFont().size() / 4);
    }
}

TEST(SubsetAgainstFontTools, SimpleFontListsKeepCmapAndExtras)
{
    WYR_REQUIRE_FONTTOOLS();
    WYR_REQUIRE_FONT(wyr_fonts::LIBERATION);
    const std::string font = wyr_test::readFile(wyr_fonts::LIBERATION);
    const std::string withCmap = subset(font, {36, 37}, 0, true, false);
    const std::string withExtras = subset(font, {36, 37}, 0, true, true);
    expectFontToolsAccepts(wyr_fonts::LIBERATION, -1, withCmap, {36, 37});
    expectFontToolsAccepts(wyr_fonts::LIBERATION, -1, withExtras, {36, 37});
    EXPECT_EQ(u16(withCmap, 4), 10);   // cmap, cvt, fpgm, glyf, head, hhea, hmtx, loca, maxp, prep
    EXPECT_EQ(u16(withExtras, 4), 12); // and OS/2, name
    EXPECT_EQ(u16(subset(font, {36}), 4), 9);
}

TEST(SubsetAgainstFontTools, CollectionFaceOfFiftyGlyphsIsTiny)
{
    WYR_REQUIRE_FONTTOOLS();
    WYR_REQUIRE_FONT(wyr_fonts::ZENHEI);
    SfntFace face;
    face.fileName = wyr_fonts::ZENHEI;
    face.collectionIndex = "1";
    face.ParseFontInToTables(wyr_fonts::bytesOf(wyr_fonts::ZENHEI));
    std::vector<int> used;
    for (int c = 0x4E00; used.size() < 50; c += 331)
        used.push_back(face.readCharTTMetrics(c).first);
    const std::string bytes = subset(face.getFullFont(), used, face.sfntOffset);
    // A single font again: TrueType version, offsets after its own directory.
    EXPECT_EQ(u16(bytes, 0), 1);
    expectFontToolsAccepts(wyr_fonts::ZENHEI, 1, bytes, used);
    // As a PDF font stream carries it: Flate-compressed.
    uLongf packed = compressBound(bytes.size());
    std::vector<Bytef> out(packed);
    ASSERT_EQ(
        compress(out.data(), &packed, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()), Z_OK);
    EXPECT_LT(packed, face.getFullFont().size() / 100) << "subset " << bytes.size() << " bytes";
}

TEST(Subset, SmallFaces)
{
    // Glyph 1 is a composite of 2 and 3; 2 is a composite of 4 (two levels); 5 is a
    // composite of itself and 6 of 7, 7 of 6 (loops end).
    const std::string s = SfntBuilder::simpleGlyph(0, 0, 10, 10);
    SfntBuilder b = SfntBuilder::face({s, SfntBuilder::compositeGlyph({2, 3}),
        SfntBuilder::compositeGlyph({4}), s, s, SfntBuilder::compositeGlyph({5}),
        SfntBuilder::compositeGlyph({7}), SfntBuilder::compositeGlyph({6}), s});
    auto map = std::make_shared<UsedGlyphs>();
    const std::string out = subset(b.build(), {1, 5, 6}, 0, false, false, map);
    std::vector<int> kept;
    for (const auto& e : *map)
        kept.push_back(e.first);
    EXPECT_EQ(kept, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // head, hhea, hmtx, maxp + glyf, loca: 6 tables, searchRange 64, entrySelector 2, rangeShift 32.
    EXPECT_EQ(u16(out, 4), 6);
    EXPECT_EQ(u16(out, 6), 64);
    EXPECT_EQ(u16(out, 8), 2);
    EXPECT_EQ(u16(out, 10), 32);

    SfntFace parsed;
    ASSERT_NO_THROW(parsed.ParseFontInToTables(wyr_fonts::toBytes(subset(b.build(), {1, 5, 6}, 0, true))));
    ASSERT_EQ(parsed.glyphBoxes.size(), 9u); // every glyph keeps its id
    EXPECT_TRUE(parsed.glyphBoxes[8].empty());
    EXPECT_FALSE(parsed.glyphBoxes[4].empty());

    // A long loca stays long.
    SfntBuilder l = SfntBuilder::face({s, s}, 1000, {}, true);
    const std::string longOut = subset(l.build(), {1}, 0, true);
    SfntFace longParsed;
    ASSERT_NO_THROW(longParsed.ParseFontInToTables(wyr_fonts::toBytes(longOut)));
    EXPECT_EQ(longParsed.glyphBoxes.size(), 2u);
}

TEST(Subset, RefusesWhatItCannotCut)
{
    const std::string s = SfntBuilder::simpleGlyph(0, 0, 10, 10);
    struct Case {
        const char* what;
        std::string font;
        const char* message;
    };
    std::vector<Case> cases;
    SfntBuilder otto = SfntBuilder::face({s, s});
    otto.version = 0x4F54544F;
    cases.push_back({"CFF outlines", otto.build(), "TTFSubSet::gen_subTabDir ::: wrong true type file"});
    SfntBuilder noGlyf = SfntBuilder::face({s, s});
    noGlyf.tables.erase("glyf");
    cases.push_back(
        {"no glyf", noGlyf.build(), "TTFSubSet::flatGlyphs ::: table 'glyf' should exist in TTF"});
    SfntBuilder noHmtx = SfntBuilder::face({s, s});
    noHmtx.tables.erase("hmtx");
    cases.push_back(
        {"no hmtx", noHmtx.build(), "TTFSubSet::gen_DttfHmtxTab ::: table 'hmtx' should exist in TTF"});
    SfntBuilder noLoca = SfntBuilder::face({s, s});
    noLoca.tables.erase("loca");
    cases.push_back({"no loca", noLoca.build(), "TTFSubSet::readLoca ::: table 'loca' should exist in TTF"});
    // loca pointing past the end of glyf: the copy would read another table.
    SfntBuilder pastGlyf = SfntBuilder::face({s, s});
    wyr_fonts::put16(pastGlyf.tables["loca"], 4, 0x4000);
    cases.push_back({"glyph past glyf", pastGlyf.build(),
        "TTFSubSet::checkGlyphComposite ::: glyph outside table 'glyf'"});
    // A composite whose component records run out of its glyph.
    std::string cut = SfntBuilder::compositeGlyph({1, 1});
    cut.resize(14);
    SfntBuilder shortComposite = SfntBuilder::face({s, cut});
    cases.push_back({"component past its glyph", shortComposite.build(),
        "TTFSubSet::checkGlyphComposite ::: glyph outside table 'glyf'"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            subset(c.font, {1});
            ADD_FAILURE() << "accepted";
        } catch (const char* message) {
            EXPECT_STREQ(message, c.message);
        }
    }
}

} // namespace
