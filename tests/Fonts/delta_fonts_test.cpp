// Delta fonts: small delta faces built byte by byte (the expansion of the compact
// tables, merging a later piece, damaged 'dttf' data refused by the parser, the
// subsetter and MergeDeltaFont), and two pieces of LiberationSans made with fontTools,
// merged and embedded as one font that renders like the whole face.
#include "Engine/PdfEngine.h"
#include "Fonts/MergeDeltaFont.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/PdfDocFontInfo.h"
#include "Fonts/SfntFace.h"
#include "Fonts/TTFSubSet.h"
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
#include "SfntBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

namespace {

using wyr_fonts::be16;
using wyr_fonts::be32;
using wyr_fonts::SfntBuilder;
using wyr_fonts::writeText;
using wyr_test::run;
using wyr_test::shellQuote;

// A piece of a face of 20 glyphs (unitsPerEm 1000): the listed glyphs with the
// outline sizes and advances given, in list order. Glyph g's outline is a simple
// glyph whose xMin is 10 * g, padded with zeros to its size. Every piece carries the
// same character maps: A-B -> 3-4, C -> 9, D -> 12, E -> 5, in a (3,1) format 4
// subtable and a (3,10) format 12 subtable.
struct Piece {
    std::vector<int> glyphs;
    int maxGlyphIndexUsed;
    std::vector<int> sizes;
    std::vector<int> advances;
};

std::string outline(int glyph, int size)
{
    std::string g = SfntBuilder::simpleGlyph(10 * glyph, 0, 10 * glyph + 100, 700);
    g.resize(static_cast<size_t>(size), '\0');
    return g;
}

std::string format12(const std::vector<std::pair<int, int>>& codes)
{
    std::string s;
    be16(s, 12);
    be16(s, 0);
    be32(s, 16 + 12 * static_cast<uint32_t>(codes.size()));
    be32(s, 0);
    be32(s, static_cast<uint32_t>(codes.size()));
    for (const auto& c : codes) {
        be32(s, c.first);
        be32(s, c.first);
        be32(s, c.second);
    }
    return s;
}

SfntBuilder deltaBuilder(const Piece& p)
{
    SfntBuilder b = SfntBuilder::face({SfntBuilder::simpleGlyph(0, 0, 1, 1)});
    std::string glyf, loca, hmtx, dttf;
    for (size_t i = 0; i < p.glyphs.size(); ++i) {
        be16(loca, static_cast<int>(glyf.size() / 2));
        glyf += outline(p.glyphs[i], p.sizes[i]);
        be16(hmtx, p.advances[i]);
        be16(hmtx, 0);
    }
    be32(dttf, 0x00010000);
    be32(dttf, 0x12345678); // checksum, never compared
    be16(dttf, 20);         // fullGlyphCount
    be16(dttf, p.maxGlyphIndexUsed);
    be16(dttf, 1); // format
    be16(dttf, 0); // flags
    be16(dttf, static_cast<int>(p.glyphs.size()));
    for (int g : p.glyphs)
        be16(dttf, g);
    b.tables["glyf"] = glyf;
    b.tables["loca"] = loca;
    b.tables["hmtx"] = hmtx;
    b.tables["dttf"] = dttf;
    wyr_fonts::put16(b.tables["maxp"], 4, 20);
    wyr_fonts::put16(b.tables["maxp"], 6, p.maxGlyphIndexUsed); // maxPoints, told apart by the merge
    wyr_fonts::put16(b.tables["hhea"], 34, static_cast<int>(p.glyphs.size()));
    b.tables["cmap"] = SfntBuilder::cmap(
        {{3, 1,
             SfntBuilder::format4({{'A', 'B', 3 - 'A', 0}, {'C', 'C', 9 - 'C', 0}, {'D', 'D', 12 - 'D', 0},
                 {'E', 'E', 5 - 'E', 0}, {0xFFFF, 0xFFFF, 1, 0}})},
            {3, 10, format12({{'A', 3}, {'B', 4}, {'C', 9}, {'D', 12}, {'E', 5}})}});
    return b;
}

// Glyphs 3, 4 and 9 of 40, 60 and 30 bytes: compact loca 0, 20, 50 (byte offsets 0,
// 40, 100) and a glyf of 130 bytes.
const Piece FIRST{{3, 4, 9}, 9, {40, 60, 30}, {300, 400, 900}};
// A later piece: glyph 4 again and glyph 12, whose 25 bytes (the last glyph runs to the
// end of 'glyf') leave the merged loca an odd end that the short form cannot hold.
const Piece LATER{{4, 12}, 12, {60, 25}, {400, 1200}};
// A piece with tables as long as the first's: glyphs 5 and 9.
const Piece SAME_LENGTH{{5, 9}, 9, {20, 30}, {500, 900}};

std::string tableOf(const std::string& font, const std::string& tag)
{
    auto u32 = [&](size_t at) {
        return (uint32_t(static_cast<unsigned char>(font[at])) << 24)
            | (uint32_t(static_cast<unsigned char>(font[at + 1])) << 16)
            | (uint32_t(static_cast<unsigned char>(font[at + 2])) << 8)
            | static_cast<unsigned char>(font[at + 3]);
    };
    const int n = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (int i = 0; i < n; ++i)
        if (font.compare(12 + 16 * i, 4, tag) == 0)
            return font.substr(u32(12 + 16 * i + 8), u32(12 + 16 * i + 12));
    return std::string();
}

std::string expand(const std::string& font, const SfntFace* merged = nullptr, bool extras = false)
{
    auto used = std::make_shared<UsedGlyphs>();
    (*used)[3] = {3, 300, 'A'};
    const SfntFace none;
    const SfntFace& lists = merged ? *merged : none;
    TTFSubSet s("d.ttf", font, 0, used, 0, extras, extras, lists.deltaGlyphMaps, lists.deltaDataList);
    return s.ParseFontInToTables();
}

// fontTools reads a font file with every table checksum checked and prints what the
// tests compare: the tables, the glyph count, the loca, the advances and the xMin of
// every glyph with an outline.
const char* const READ_FONT = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], checkChecksums=2)
order = f.getGlyphOrder()
glyf = f['glyf']
print('tables', ' '.join(sorted(f.reader.keys())))
print('numGlyphs', f['maxp'].numGlyphs, 'hmetrics', f['hhea'].numberOfHMetrics, 'maxPoints', f['maxp'].maxPoints)
print('locaFormat', f['head'].indexToLocFormat)
print('loca', ' '.join(str(v) for v in f['loca']))
print('advances', ' '.join(str(f['hmtx'][n][0]) for n in order))
print('outlines', ' '.join('%d:%d' % (i, glyf[n].xMin) for i, n in enumerate(order) if glyf[n].numberOfContours))
)";

std::string fontTools(const std::string& font)
{
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("f.ttf"), font);
    std::string out;
    EXPECT_EQ(wyr_fonts::python(READ_FONT, shellQuote(dir.file("f.ttf")), &out), 0) << out;
    return out;
}

std::unique_ptr<TTFUni> uniFont(const std::string& bytes)
{
    std::vector<unsigned char> v(bytes.begin(), bytes.end());
    PdfBaseFont* font = PdfBaseFont::Create("piece.ttf", "Identity-H", true, false, v, nullptr);
    EXPECT_NE(font, nullptr);
    return std::unique_ptr<TTFUni>(dynamic_cast<TTFUni*>(font));
}

TEST(DeltaFont, ParsedAndExpandedByTheSubsetter)
{
    const std::string font = deltaBuilder(FIRST).build();
    SfntFace face;
    face.ParseFontInToTables(wyr_fonts::toBytes(font));
    EXPECT_EQ(face.deltaGlyphs, (std::vector<int32_t>{3, 4, 9}));
    EXPECT_EQ(face.advanceWidths, (std::vector<int32_t>{0, 0, 0, 300, 400, 0, 0, 0, 0, 900}));
    EXPECT_EQ(face.readCharTTMetrics('C'), SfntFace::Metrics(9, 900));
    EXPECT_EQ(face.readCharTTMetrics('D'), SfntFace::Metrics(12, 0)); // not carried by this piece
    // A box for each glyph the piece carries, the last one included, and none for the others.
    ASSERT_EQ(face.glyphBoxes.size(), 10u);
    for (int g = 0; g < 10; ++g)
        EXPECT_EQ(face.glyphBoxes[g].empty(), g != 3 && g != 4 && g != 9) << g;
    EXPECT_EQ(face.glyphBoxes[9][0], 90);

    for (bool extras : {false, true}) {
        const std::string out = expand(font, nullptr, extras);
        EXPECT_EQ(tableOf(out, "dttf"), "");
        EXPECT_EQ(tableOf(out, "hmtx").size(), 40u);
        EXPECT_EQ(tableOf(out, "glyf"), tableOf(font, "glyf"));
        const std::string read = fontTools(out);
        EXPECT_NE(read.find("numGlyphs 10 hmetrics 10 maxPoints 9\n"), std::string::npos) << read;
        EXPECT_NE(read.find("locaFormat 0\nloca 0 0 0 0 40 100 100 100 100 100 130\n"), std::string::npos)
            << read;
        EXPECT_NE(read.find("advances 0 0 0 300 400 0 0 0 0 900\n"), std::string::npos) << read;
        EXPECT_NE(read.find("outlines 3:30 4:40 9:90\n"), std::string::npos) << read;
        EXPECT_NE(read.find(extras ? "tables cmap glyf head hhea hmtx loca maxp\n"
                                   : "tables glyf head hhea hmtx loca maxp\n"),
            std::string::npos)
            << read;
    }
}

TEST(DeltaFont, MergedPieceIsSplicedInAtEmbedding)
{
    std::unique_ptr<TTFUni> target = uniFont(deltaBuilder(FIRST).build());
    std::unique_ptr<TTFUni> later = uniFont(deltaBuilder(LATER).build());
    ASSERT_TRUE(target && later);
    const std::vector<int32_t> laterWidths = later->sfnt().advanceWidths;
    ASSERT_TRUE(MergeDeltaFont(target.get(), later.get()));
    const SfntFace& face = target->sfnt();
    // Glyph 4 is carried already: only glyph 12 is recorded.
    EXPECT_EQ(face.deltaGlyphs, (std::vector<int32_t>{3, 4, 9, 12}));
    ASSERT_EQ(face.deltaGlyphMaps.size(), 1u);
    ASSERT_EQ(face.deltaGlyphMaps.front()->size(), 1u);
    const std::vector<char>& data = face.deltaGlyphMaps.front()->begin()->second.data;
    EXPECT_EQ(std::string(data.begin(), data.end()), outline(12, 25));
    EXPECT_EQ(face.maxGlyphIndexUsed, 12);
    EXPECT_EQ(face.advanceWidths.size(), 13u);
    EXPECT_EQ(face.advanceWidths[12], 1200);
    // The later piece's codes reach glyph 12 with its advance, through both maps.
    EXPECT_EQ(target->readCharTTMetrics('D'), SfntFace::Metrics(12, 1200));
    EXPECT_EQ(face.winMap.at('D'), SfntFace::Metrics(12, 1200));
    EXPECT_EQ(face.glyphBoxes.size(), 13u);
    EXPECT_EQ(face.glyphBoxes[12].at(0), 120);
    EXPECT_EQ(later->sfnt().advanceWidths, laterWidths); // the delta is left as it was

    const std::string out = expand(face.getFullFont(), &face);
    const std::string read = fontTools(out);
    EXPECT_NE(read.find("numGlyphs 13 hmetrics 13 maxPoints 12\n"), std::string::npos) << read;
    // Entries 10 and 11 are empty glyphs, glyph 12's 25 bytes come last, in a long loca.
    EXPECT_NE(
        read.find("locaFormat 1\nloca 0 0 0 0 40 100 100 100 100 100 130 130 130 155\n"), std::string::npos)
        << read;
    EXPECT_NE(read.find("advances 0 0 0 300 400 0 0 0 0 900 0 0 1200\n"), std::string::npos) << read;
    EXPECT_NE(read.find("outlines 3:30 4:40 9:90 12:120\n"), std::string::npos) << read;
    EXPECT_EQ(tableOf(out, "glyf"), tableOf(deltaBuilder(FIRST).build(), "glyf") + outline(12, 25));

    // A second merge of the same piece records nothing more.
    ASSERT_TRUE(MergeDeltaFont(target.get(), later.get()));
    EXPECT_EQ(face.deltaGlyphMaps.size(), 1u);
    // An ordinary face holds every glyph already: nothing is recorded.
    std::unique_ptr<TTFUni> ordinary = uniFont(SfntBuilder::face({outline(0, 20), outline(1, 20)}).build());
    ASSERT_TRUE(ordinary);
    ASSERT_TRUE(MergeDeltaFont(ordinary.get(), later.get()));
    EXPECT_TRUE(ordinary->sfnt().deltaGlyphMaps.empty());
    EXPECT_TRUE(ordinary->sfnt().deltaGlyphs.empty());
}

TEST(DeltaFont, EqualLengthWidthTablesAreStillMerged)
{
    std::unique_ptr<TTFUni> target = uniFont(deltaBuilder(FIRST).build());
    std::unique_ptr<TTFUni> other = uniFont(deltaBuilder(SAME_LENGTH).build());
    ASSERT_TRUE(target && other);
    ASSERT_EQ(target->sfnt().advanceWidths.size(), other->sfnt().advanceWidths.size());
    ASSERT_TRUE(MergeDeltaFont(target.get(), other.get()));
    EXPECT_EQ(target->sfnt().advanceWidths, (std::vector<int32_t>{0, 0, 0, 300, 400, 500, 0, 0, 0, 900}));
    EXPECT_EQ(target->readCharTTMetrics('E'), SfntFace::Metrics(5, 500));
    const std::string read = fontTools(expand(target->sfnt().getFullFont(), &target->sfnt()));
    // Glyph 5 lands between glyphs 4 and 9: the offsets after it move by its 20 bytes.
    EXPECT_NE(read.find("loca 0 0 0 0 40 100 120 120 120 120 150\n"), std::string::npos) << read;
    EXPECT_NE(read.find("outlines 3:30 4:40 5:50 9:90\n"), std::string::npos) << read;
}

TEST(DeltaFont, MergeRefusesWhatIsNotATrueTypeDelta)
{
    WYR_REQUIRE_FILE("\\standartfonts\\Helvetica.afm", "python-matplotlib-data");
    std::vector<unsigned char> none;
    std::unique_ptr<PdfBaseFont> helvetica(
        PdfBaseFont::Create("Helvetica", "winansi", false, false, none, nullptr));
    ASSERT_TRUE(helvetica);
    std::unique_ptr<TTFUni> target = uniFont(deltaBuilder(FIRST).build());
    std::unique_ptr<TTFUni> later = uniFont(deltaBuilder(LATER).build());
    // CFF outlines cannot be expanded.
    SfntBuilder cff = deltaBuilder(LATER);
    cff.version = 0x4F54544F;
    cff.tables["CFF "] = std::string(8, '\0');
    std::vector<unsigned char> cffBytes = wyr_fonts::toBytes(cff.build());
    std::unique_ptr<PdfBaseFont> cffFont(
        PdfBaseFont::Create("piece.otf", "Identity-H", true, false, cffBytes, nullptr));
    ASSERT_TRUE(target && later && cffFont);

    const SfntFace& face = target->sfnt();
    const std::vector<int32_t> widths = face.advanceWidths;
    EXPECT_FALSE(MergeDeltaFont(target.get(), helvetica.get()));
    EXPECT_FALSE(MergeDeltaFont(helvetica.get(), later.get()));
    EXPECT_FALSE(MergeDeltaFont(nullptr, later.get()));
    EXPECT_FALSE(MergeDeltaFont(target.get(), cffFont.get()));
    EXPECT_EQ(face.advanceWidths, widths);
    EXPECT_EQ(face.deltaGlyphs, (std::vector<int32_t>{3, 4, 9}));
    EXPECT_TRUE(face.deltaGlyphMaps.empty());
    EXPECT_EQ(target->readCharTTMetrics('D'), SfntFace::Metrics(12, 0));
    EXPECT_EQ(later->sfnt().deltaGlyphs, (std::vector<int32_t>{4, 12}));
}

// Each count and offset of the 'dttf' data is checked against the table it indexes:
// the parser refuses the font, the subsetter names what is wrong.
TEST(DeltaFont, DamagedTablesAreRefusedNeverRead)
{
    struct Case {
        const char* what;
        std::function<void(SfntBuilder&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"glyph count beyond 'dttf'", [](SfntBuilder& b) { b.tables["dttf"].resize(22); },
            "TTFSubSet::readLoca ::: table 'dttf' is shorter than its glyph list"},
        {"'dttf' header cut", [](SfntBuilder& b) { b.tables["dttf"].resize(12); },
            "TTFSubSet::readLoca ::: table 'dttf' is too short"},
        {"glyph id above maxGlyphIndexUsed",
            [](SfntBuilder& b) { wyr_fonts::put16(b.tables["dttf"], 22, 10); },
            "TTFSubSet::readLoca ::: glyph id above maxGlyphIndexUsed in table 'dttf'"},
        {"glyph ids out of order", [](SfntBuilder& b) { wyr_fonts::put16(b.tables["dttf"], 20, 3); },
            "TTFSubSet::readLoca ::: glyph ids of table 'dttf' are not ascending"},
        {"'loca' shorter than the list", [](SfntBuilder& b) { b.tables["loca"].resize(4); },
            "TTFSubSet::readLoca ::: table 'loca' is shorter than the glyph list of 'dttf'"},
        {"offsets going back", [](SfntBuilder& b) { wyr_fonts::put16(b.tables["loca"], 4, 10); },
            "TTFSubSet::readLoca ::: glyph offsets of table 'loca' are not ascending"},
        {"glyph past 'glyf'", [](SfntBuilder& b) { b.tables["glyf"].resize(90); },
            "TTFSubSet::readLoca ::: glyph outside table 'glyf'"},
        {"'hmtx' shorter than the list", [](SfntBuilder& b) { b.tables["hmtx"].resize(8); },
            "TTFSubSet::gen_DttfHmtxTab ::: table 'hmtx' is shorter than the glyph list of 'dttf'"},
        {"maxGlyphIndexUsed 65535", [](SfntBuilder& b) { wyr_fonts::put16(b.tables["dttf"], 10, 0xFFFF); },
            "TTFSubSet::readLoca ::: maxGlyphIndexUsed of table 'dttf' is 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SfntBuilder b = deltaBuilder(FIRST);
        c.damage(b);
        const std::string font = b.build();
        SfntFace face;
        EXPECT_THROW(face.ParseFontInToTables(wyr_fonts::toBytes(font)), const char*);
        try {
            expand(font);
            ADD_FAILURE() << "subset made";
        } catch (const char* message) {
            EXPECT_STREQ(message, c.message);
        }
        std::vector<unsigned char> bytes = wyr_fonts::toBytes(font);
        EXPECT_EQ(PdfBaseFont::Create("piece.ttf", "Identity-H", true, false, bytes, nullptr), nullptr);
    }
}

// Two delta pieces of a face, made the way a producer sends a face piece by piece:
// each holds the glyphs of its text (and their components; the first also .notdef)
// in compact 'loca', 'glyf' and 'hmtx' tables listed by a 'dttf' table, beside the
// face's other tables. Prints each piece's glyph ids.
const char* const MAKE_PIECES = R"(
import sys, struct
from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import SFNTWriter
src = TTFont(sys.argv[1])
order = src.getGlyphOrder()
cmap = src.getBestCmap()
glyf = src['glyf']
loca = src['loca']
raw = src.reader['glyf']
def piece(path, text, extra):
    ids = set(extra) | {src.getGlyphID(cmap[ord(c)]) for c in text}
    todo = list(ids)
    while todo:
        g = glyf[order[todo.pop()]]
        if g.isComposite():
            for name in g.getComponentNames(glyf):
                c = src.getGlyphID(name)
                if c not in ids:
                    ids.add(c)
                    todo.append(c)
    ids = sorted(ids)
    data, offsets, metrics = b'', b'', b''
    for g in ids:
        outline = raw[loca[g]:loca[g + 1]]
        if len(outline) % 2:
            outline += b'\0'
        offsets += struct.pack('>H', len(data) // 2)
        data += outline
        metrics += struct.pack('>Hh', *src['hmtx'][order[g]])
    tables = {tag: src.reader[tag] for tag in ('head', 'hhea', 'maxp', 'OS/2', 'name', 'cmap', 'post', 'cvt ', 'fpgm', 'prep')}
    tables['glyf'], tables['loca'], tables['hmtx'] = data, offsets, metrics
    tables['dttf'] = struct.pack('>IIHHHHH', 0x00010000, 0, len(order), ids[-1], 1, 0, len(ids)) + b''.join(struct.pack('>H', g) for g in ids)
    with open(path, 'wb') as f:
        w = SFNTWriter(f, len(tables))
        for tag in sorted(tables):
            w[tag] = tables[tag]
        w.close()
    print(path, ' '.join(str(g) for g in ids))
piece(sys.argv[2], sys.argv[4], [0])
piece(sys.argv[3], sys.argv[5], [])
)";

// fontTools reads the font program of the document's font F1 (extracted with
// pikepdf, every checksum checked): it has no 'dttf', it has as many glyphs as the
// highest glyph listed, the listed glyphs have the outlines and advances of the
// source face, every other glyph is empty.
const char* const CHECK_PROGRAM = R"(
import sys, io, pikepdf
from fontTools.ttLib import TTFont
pdf = pikepdf.open(sys.argv[1])
font = pdf.pages[0].Resources.Font.F1
if '/DescendantFonts' in font:
    font = font.DescendantFonts[0]
program = TTFont(io.BytesIO(font.FontDescriptor.FontFile2.read_bytes()), checkChecksums=2)
src = TTFont(sys.argv[2])
listed = {int(g) for g in sys.argv[3].split(',')}
assert 'dttf' not in program.reader.keys()
assert program['maxp'].numGlyphs == max(listed) + 1, program['maxp'].numGlyphs
names, order = program.getGlyphOrder(), src.getGlyphOrder()
outlines = 0
for gid in range(program['maxp'].numGlyphs):
    got = program['glyf'][names[gid]]
    if gid not in listed:
        assert got.numberOfContours == 0, gid
        continue
    want = src['glyf'][order[gid]]
    assert got.numberOfContours == want.numberOfContours, gid
    if want.numberOfContours:
        assert list(got.getCoordinates(program['glyf'])[0]) == list(want.getCoordinates(src['glyf'])[0]), gid
        outlines += 1
    assert program['hmtx'][names[gid]] == src['hmtx'][order[gid]], gid
# Under PDF/A the CIDSet lists every glyph of the program.
if '/CIDSet' in font.FontDescriptor:
    bits = font.FontDescriptor.CIDSet.read_bytes()
    cids = {i * 8 + b for i, byte in enumerate(bits) for b in range(8) if byte & (0x80 >> b)}
    assert listed <= cids, sorted(listed - cids)
    print('cidset')
print('outlines', outlines)
)";

std::string output(const std::string& command)
{
    std::string out;
    EXPECT_EQ(run(command, &out), 0) << command << "\n" << out;
    return out;
}

class LiberationPieces : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!wyr_test::fileExists(wyr_fonts::LIBERATION))
            GTEST_SKIP() << wyr_fonts::LIBERATION << " is not installed (scripts/deps.sh)";
        if (!wyr_test::pythonModuleAvailable("fontTools", "python3-fonttools")
            || !wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf"))
            GTEST_SKIP();
        std::string out;
        ASSERT_EQ(wyr_fonts::python(MAKE_PIECES,
                      shellQuote(wyr_fonts::LIBERATION) + " " + shellQuote(dir.file("1.ttf")) + " "
                          + shellQuote(dir.file("2.ttf")) + " 'Hello ' 'World!lo'",
                      &out),
            0)
            << out;
        std::istringstream lines(out);
        std::string path, ids;
        while (lines >> path && std::getline(lines, ids)) {
            std::vector<int>& list = path == dir.file("1.ttf") ? first : second;
            std::istringstream numbers(ids);
            for (int g; numbers >> g;)
                list.push_back(g);
        }
        ASSERT_FALSE(first.empty() || second.empty()) << out;
    }

    std::string idList(std::vector<int> ids) const
    {
        std::string out;
        for (int g : ids)
            out += (out.empty() ? "" : ",") + std::to_string(g);
        return out;
    }
    // Returns what the check printed.
    std::string expectProgram(const std::string& pdf, const std::vector<int>& listed, size_t outlines)
    {
        std::string out;
        EXPECT_EQ(wyr_fonts::python(CHECK_PROGRAM,
                      shellQuote(pdf) + " " + shellQuote(wyr_fonts::LIBERATION) + " " + idList(listed), &out),
            0)
            << out;
        EXPECT_NE(out.find("outlines " + std::to_string(outlines) + "\n"), std::string::npos) << out;
        return out;
    }

    wyr_test::TempDir dir;
    std::vector<int> first, second;
};

TEST_F(LiberationPieces, MergedPiecesEmbedOneFontThatRendersLikeTheWholeFace)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdftoppm");
    WYR_REQUIRE_TOOL("compare");
    std::unique_ptr<TTFUni> target = uniFont(wyr_test::readFile(dir.file("1.ttf")));
    std::unique_ptr<TTFUni> later = uniFont(wyr_test::readFile(dir.file("2.ttf")));
    ASSERT_TRUE(target && later);
    ASSERT_TRUE(MergeDeltaFont(target.get(), later.get()));

    const std::wstring text = L"Hello World!";
    const std::string merged = dir.file("merged.pdf"), whole = dir.file("whole.pdf");
    writeText(merged, target.release(), text);
    std::vector<unsigned char> none;
    writeText(
        whole, PdfBaseFont::Create(wyr_fonts::LIBERATION, "Identity-H", true, false, none, nullptr), text);
    for (const std::string& pdf : {merged, whole}) {
        output("qpdf --check " + shellQuote(pdf));
        output("pdftoppm -r 100 -gray -singlefile " + shellQuote(pdf) + " " + shellQuote(pdf));
    }
    std::vector<int> both = first;
    both.insert(both.end(), second.begin(), second.end());
    // H e l o W r d ! have outlines; .notdef too; the space has none.
    expectProgram(merged, both, 9);
    // The page shows the text: rendered ink, the same pixels as the whole face gives.
    const std::string image = wyr_test::readFile(merged + ".pgm");
    EXPECT_GT(std::count_if(image.begin() + 15, image.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 128; }),
        500);
    std::string diff;
    run("compare -metric AE " + shellQuote(merged + ".pgm") + " " + shellQuote(whole + ".pgm")
            + " null: 2>&1",
        &diff);
    EXPECT_EQ(diff.substr(0, 1), "0") << diff;
}

// One piece embedded as it came, as a composite or a simple font, subset or whole
// (PDF/A), is a valid font.
TEST_F(LiberationPieces, OnePieceWithoutMergingIsAValidFont)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdffonts");
    for (const std::string encoding : {"Identity-H", "1252"}) {
        for (bool pdfa : {false, true}) {
            SCOPED_TRACE(encoding + (pdfa ? " whole" : " subset"));
            std::vector<unsigned char> bytes = wyr_fonts::bytesOf(dir.file("2.ttf"));
            PdfBaseFont* piece = PdfBaseFont::Create("piece.ttf", encoding, true, false, bytes, nullptr);
            ASSERT_NE(piece, nullptr);
            const std::string pdf = dir.file(encoding + (pdfa ? "whole.pdf" : "subset.pdf"));
            writeText(pdf, piece, L"World", pdfa); // "!" is in the piece, not in the text
            output("qpdf --check " + shellQuote(pdf));
            const std::string fonts = output("pdffonts " + shellQuote(pdf));
            EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
            EXPECT_NE(fonts.find(encoding == "1252" ? "TrueType " : "CID TrueType"), std::string::npos)
                << fonts;
            const std::string program = expectProgram(pdf, second, 6);
            EXPECT_EQ(program.find("cidset") != std::string::npos, pdfa && encoding == "Identity-H")
                << program;
        }
    }
}

} // namespace
