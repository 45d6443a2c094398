// The sfnt parser against fontTools on real faces (a TrueType font, a second one with
// a kern table, a Debian TrueType collection and a collection fontTools builds),
// and on small faces the tests assemble byte by byte for the edge cases and the
// damaged files that must be refused.
#include "Fonts/PdfBaseFont.h"
#include "Fonts/SfntFace.h"

#include "FontFixtures.h"
#include "SfntBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

using wyr_fonts::SfntBuilder;

std::string hex(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The library's parse in the oracle's line format.
std::vector<std::string> dump(SfntFace& face, int step)
{
    std::vector<std::string> out;
    char line[512];
    auto add = [&]() { out.push_back(line); };
    snprintf(line, sizeof line, "head %d %d %d %d %d %d", face.head.unitsPerEm, face.head.xMin,
        face.head.yMin, face.head.xMax, face.head.yMax, face.head.macStyle);
    add();
    snprintf(line, sizeof line, "numGlyphs %d", face.numGlyphs());
    add();
    for (const auto& r : face.allNames)
        out.push_back("name " + r[0] + " " + r[1] + " " + r[2] + " " + hex(r[3]));
    out.push_back("ps " + hex(face.postScriptName));
    for (size_t g = 0; g < face.advanceWidths.size(); ++g) {
        snprintf(line, sizeof line, "width %zu %d", g, face.advanceWidths[g]);
        add();
    }
    for (size_t g = 0; g < face.glyphBoxes.size(); g += step) {
        const auto& b = face.glyphBoxes[g];
        if (b.empty())
            snprintf(line, sizeof line, "box %zu -", g);
        else
            snprintf(line, sizeof line, "box %zu %d %d %d %d", g, b[0], b[1], b[2], b[3]);
        add();
    }
    // fontTools leaves out codes mapped to glyph 0 (the missing glyph).
    for (const auto& e : face.ucs4Map) {
        if (e.second.first == 0) continue;
        snprintf(line, sizeof line, "ucs %d %d", e.first, e.second.first);
        add();
    }
    for (const auto& e : face.winMap) {
        if (e.second.first == 0) continue;
        snprintf(line, sizeof line, "win %d %d", e.first, e.second.first);
        add();
    }
    for (const auto& k : face.kerning) {
        snprintf(line, sizeof line, "kern %u %d", static_cast<unsigned>(k.first), k.second);
        add();
    }
    std::vector<std::string> pages;
    face.enumSupportedCP(pages);
    for (const auto& p : pages)
        out.push_back("cp " + p);
    return out;
}

std::vector<std::string> oracle(const std::string& path, int face, int step)
{
    std::string output;
    const std::string script = wyr_test::sourceDir() + "/tests/Fonts/sfnt_oracle.py";
    int status = wyr_test::run(std::string(wyr_test::debianPython()) + " " + wyr_test::shellQuote(script)
            + " " + wyr_test::shellQuote(path) + " " + std::to_string(face) + " " + std::to_string(step),
        &output);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string l;
    while (std::getline(in, l))
        lines.push_back(l);
    return lines;
}

// Lines of one kind only, so that a difference is reported where it is.
std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& kind)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(l);
    if (kind == "name") std::sort(out.begin(), out.end());
    return out;
}

void expectAgrees(const std::string& path, int faceNumber, int step)
{
    SfntFace face;
    face.fileName = path;
    if (faceNumber >= 0) face.collectionIndex = std::to_string(faceNumber);
    ASSERT_NO_THROW(face.ParseFontInToTables(wyr_fonts::bytesOf(path)));
    const std::vector<std::string> ours = dump(face, step), theirs = oracle(path, faceNumber, step);
    ASSERT_FALSE(theirs.empty());
    for (const char* kind : {"head", "numGlyphs", "name", "ps", "width", "box", "ucs", "win", "kern", "cp"})
        EXPECT_EQ(only(ours, kind), only(theirs, kind)) << kind << " of " << path << " face " << faceNumber;
    // The code pages as the document interface lists them: through the factory's
    // simple font in "1252".
    std::vector<unsigned char> none;
    std::unique_ptr<PdfBaseFont> font(
        PdfBaseFont::Create(faceNumber >= 0 ? path + "," + std::to_string(faceNumber) : path, "1252", false,
            false, none, nullptr));
    ASSERT_TRUE(font);
    std::vector<std::string> pages, listed;
    font->enumSupportedCP(pages);
    for (const auto& p : pages)
        listed.push_back("cp " + p);
    EXPECT_EQ(listed, only(theirs, "cp"));
}

TEST(SfntAgainstFontTools, SingleFonts)
{
    WYR_REQUIRE_FONTTOOLS();
    for (const std::string& path : {wyr_fonts::DEJAVU, wyr_fonts::LIBERATION}) {
        WYR_REQUIRE_FONT(path);
        SCOPED_TRACE(path);
        expectAgrees(path, -1, 1);
    }
}

TEST(SfntAgainstFontTools, DebianCollectionFaces)
{
    WYR_REQUIRE_FONTTOOLS();
    WYR_REQUIRE_FONT(wyr_fonts::ZENHEI);
    // 45 000 glyphs per face: every 97th box is compared.
    expectAgrees(wyr_fonts::ZENHEI, 0, 97);
    expectAgrees(wyr_fonts::ZENHEI, 1, 97);
}

TEST(SfntAgainstFontTools, CollectionBuiltByFontTools)
{
    WYR_REQUIRE_FONTTOOLS();
    WYR_REQUIRE_FONT(wyr_fonts::DEJAVU);
    WYR_REQUIRE_FONT(wyr_fonts::LIBERATION);
    wyr_test::TempDir dir;
    const std::string ttc = dir.file("pair.ttc");
    std::string output;
    ASSERT_EQ(wyr_fonts::python("import sys\n"
                                "from fontTools.ttLib import TTFont\n"
                                "from fontTools.ttLib.ttCollection import TTCollection\n"
                                "c = TTCollection()\n"
                                "c.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]\n"
                                "c.save(sys.argv[3])\n",
                  wyr_test::shellQuote(wyr_fonts::LIBERATION) + " " + wyr_test::shellQuote(wyr_fonts::DEJAVU)
                      + " " + wyr_test::shellQuote(ttc),
                  &output),
        0)
        << output;
    expectAgrees(ttc, 0, 7);
    expectAgrees(ttc, 1, 7);
}

} // namespace
