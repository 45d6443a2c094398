// G4Recoder and T6Coder: a bilevel TIFF held in memory coded again as one Group 4
// strip, the same bytes as tiffcp -c g4 writes, ending with its end-of-block code;
// damaged bytes fail without harm.
#include "Engine/G4Recoder.h"

#include "ImageFixtures.h"
#include "TestSupport.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using fixtures::TiffSpec;
using wyr_test::TempDir;

std::string stripOf(const std::vector<unsigned char>& v)
{
    return std::string(v.begin(), v.end());
}

// The one raw strip of a TIFF file, as libtiff reads it.
std::string rawStrip(const std::string& path)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (t == nullptr) return "cannot open " + path;
    std::string bytes = "more than one strip";
    uint64_t* counts = nullptr;
    if (TIFFNumberOfStrips(t) == 1 && TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1) {
        bytes.assign(static_cast<size_t>(counts[0]), '\0');
        if (TIFFReadRawStrip(t, 0, &bytes[0], static_cast<tmsize_t>(bytes.size())) < 0) bytes = "unreadable";
    }
    TIFFClose(t);
    return bytes;
}

// libtiff's own recoding of the file's first image: tiffcp -c g4 into one strip, bits
// most significant first.
std::string tiffcpStrip(const TempDir& dir, const std::string& path, uint32_t height)
{
    const std::string out = dir.file("tiffcp.tif");
    const std::string command = "tiffcp -c g4 -f msb2lsb -r " + std::to_string(height) + " "
        + wyr_test::shellQuote(path + ",0") + " " + wyr_test::shellQuote(out);
    if (wyr_test::run(command) != 0) return "tiffcp failed";
    return rawStrip(out);
}

// T.6 2.4: the data ends with EOFB (two EOL codes, 000000000001 twice) and then
// fewer than 8 zero bits to the byte boundary.
bool endsWithEofb(const std::string& data)
{
    if (data.size() < 3) return false;
    uint32_t last = 0;
    for (size_t i = data.size() >= 4 ? data.size() - 4 : 0; i < data.size(); ++i)
        last = (last << 8) | static_cast<unsigned char>(data[i]);
    int fill = 0;
    while (fill < 8 && (last & 1) == 0) {
        last >>= 1;
        ++fill;
    }
    return fill < 8 && (last & 0xFFFFFF) == 0x001001;
}

std::string recoded(const std::string& file)
{
    G4Recoder recoder(file);
    std::vector<unsigned char> strip;
    if (!recoder.recode(strip)) return "(refused)";
    return stripOf(strip);
}

TEST(G4Recoder, StripIsTiffcpsGroup4StripByteForByte)
{
    WYR_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    TiffSpec palette;
    palette.photometric = PHOTOMETRIC_PALETTE;
    TiffSpec pages;
    pages.pages = 3;
    struct Case {
        const char* what;
        TiffSpec spec;
    } cases[] = {
        {"G4, one strip", {}},
        {"G4, black is zero", {201, 77, 1, 1, PHOTOMETRIC_MINISBLACK}},
        {"palette", palette},
        {"uncompressed, strips of 7 rows", {333, 100, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 7}},
        {"G3, strips of 16 rows", {64, 50, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 16}},
        {"packbits, width not a multiple of 8", {13, 9, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS}},
        {"LZW, one pixel", {1, 1, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW}},
        {"three pages: the first", pages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("t.tif");
        fixtures::writeTiff(path, c.spec);
        const std::string ours = recoded(wyr_test::readFile(path));
        EXPECT_TRUE(endsWithEofb(ours));
        const std::string theirs = tiffcpStrip(dir, path, c.spec.height);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs) << "the strips differ";
    }
    // Bits stored least significant first (FillOrder 2): libtiff reverses a copy of
    // the strip, never the caller's bytes, so a second recoding gives the same strip.
    TiffSpec spec;
    fixtures::writeTiff(dir.file("msb.tif"), spec);
    ASSERT_EQ(wyr_test::run("tiffcp -f lsb2msb " + wyr_test::shellQuote(dir.file("msb.tif")) + " "
                  + wyr_test::shellQuote(dir.file("lsb.tif"))),
        0);
    const std::string file = wyr_test::readFile(dir.file("lsb.tif"));
    G4Recoder recoder(file);
    std::vector<unsigned char> first, second;
    ASSERT_TRUE(recoder.recode(first));
    ASSERT_TRUE(recoder.recode(second));
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(stripOf(first) == tiffcpStrip(dir, dir.file("msb.tif"), spec.height));
    EXPECT_EQ(file, wyr_test::readFile(dir.file("lsb.tif")));
}

// An uncompressed bilevel TIFF of width x height whose pixel (x, y) is black when
// black(x, y); the bits past the width in each row's last byte are set, as a careless
// writer may leave them (a coder must not read them as pixels).
template <typename Black>
void writePattern(const std::string& path, uint32_t width, uint32_t height, Black black)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> row((width + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < row.size() * 8; ++x)
            if (x >= width || black(x, y)) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
    }
    TIFFClose(t);
}

// The cases where coders go wrong: run lengths at the edges of the code tables
// (63, 64, 1728, 1792, 2560, 2624 and every length up to 2700), widths around the
// 64-bit words the changing elements are found in, pixels at both ends of a row,
// every mode (pass, vertical, horizontal) and dense noise.
TEST(G4Recoder, EdgePatternsGiveTiffcpsStrip)
{
    WYR_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    std::mt19937 rng(16);
    std::vector<unsigned char> noise(401 * 300);
    for (auto& n : noise)
        n = static_cast<unsigned char>(rng() & 1);
    auto runs = [](uint32_t L) {
        return [L](uint32_t x, uint32_t y) { return ((x + y * (L / 3 + 5)) / L) % 2 == 1; };
    };
    struct Case {
        const char* what;
        uint32_t width, height;
        std::function<bool(uint32_t, uint32_t)> black;
    } cases[] = {
        {"all white", 64, 16, [](uint32_t, uint32_t) { return false; }},
        {"all black", 100, 16, [](uint32_t, uint32_t) { return true; }},
        {"all black, 3 wide", 3, 5, [](uint32_t, uint32_t) { return true; }},
        {"width 1", 1, 40, [](uint32_t, uint32_t y) { return (y / 3) % 2 == 1; }},
        {"first and last pixel black", 130, 6,
            [](uint32_t x, uint32_t y) { return x == 0 || x == 129 || y == 3; }},
        {"width 63", 63, 9, [](uint32_t x, uint32_t y) { return (x + y) % 7 < 3 || x == 62; }},
        {"width 64", 64, 9, [](uint32_t x, uint32_t y) { return (x * 3 + y) % 11 < 4 || x == 63; }},
        {"width 65", 65, 9, [](uint32_t x, uint32_t y) { return (x + 2 * y) % 5 == 0 || x == 64; }},
        {"width 8192", 8192, 6, [](uint32_t x, uint32_t y) { return x >= 8190 || (x + y) % 3000 < 9; }},
        {"width 9921, runs longer than 2560", 9921, 8,
            [](uint32_t x, uint32_t y) {
                return y % 3 == 0 ? x < 6000 : (y % 3 == 1 ? x > 5183 : (x % 2624) < 64);
            }},
        {"runs of 63", 4 * 63 + 5, 6, runs(63)},
        {"runs of 64", 4 * 64 + 5, 6, runs(64)},
        {"runs of 1728", 4 * 1728 + 5, 6, runs(1728)},
        {"runs of 1792", 4 * 1792 + 5, 6, runs(1792)},
        {"runs of 2560", 4 * 2560 + 5, 6, runs(2560)},
        {"runs of 2624", 4 * 2624 + 5, 6, runs(2624)},
        {"every run length", 2700, 700, [](uint32_t x, uint32_t y) { return x >= (y * 37) % 2700; }},
        {"checkerboard of single pixels", 64, 64, [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; }},
        {"single-pixel vertical stripes", 33, 20, [](uint32_t x, uint32_t) { return x % 2 == 0; }},
        {"noise", 401, 300, [&](uint32_t x, uint32_t y) { return noise[y * 401 + x] != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("p.tif");
        writePattern(path, c.width, c.height, c.black);
        const std::string ours = recoded(wyr_test::readFile(path));
        EXPECT_TRUE(endsWithEofb(ours));
        const std::string theirs = tiffcpStrip(dir, path, c.height);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs) << "the strips differ";
    }
}

TEST(G4Recoder, CorpusPagesGiveTiffcpsStrip)
{
    WYR_REQUIRE_CORPUS();
    WYR_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    for (const char* name : {"feyn.tif", "witten.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = wyr_test::corpusDir() + "/" + name;
        if (!wyr_test::fileExists(path)) continue;
        const std::string file = wyr_test::readFile(path);
        G4Recoder recoder(file);
        ASSERT_NE(recoder.source(), nullptr);
        uint32_t height = 0;
        TIFFGetField(recoder.source(), TIFFTAG_IMAGELENGTH, &height);
        std::vector<unsigned char> strip;
        ASSERT_TRUE(recoder.recode(strip));
        const std::string ours = stripOf(strip);
        EXPECT_TRUE(endsWithEofb(ours));
        const std::string theirs = tiffcpStrip(dir, path, height);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs) << "the strips differ";
    }
}

// What is not a bilevel TIFF, or is one cut short or with bytes changed, gives no
// source or a refused recoding (never a crash or a read outside the bytes; the
// sanitizer builds watch that), and a source that opens can be recoded again.
TEST(G4Recoder, DamagedBytesFailWithoutHarm)
{
    TempDir dir;
    TiffSpec spec;
    spec.width = 77;
    spec.height = 31;
    fixtures::writeTiff(dir.file("g4.tif"), spec);
    const std::string good = wyr_test::readFile(dir.file("g4.tif"));
    TiffSpec gray = {20, 10, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE};
    fixtures::writeTiff(dir.file("gray.tif"), gray);

    EXPECT_EQ(G4Recoder(nullptr, 0).source(), nullptr);
    EXPECT_EQ(G4Recoder(std::string()).source(), nullptr);
    EXPECT_EQ(G4Recoder(std::string("II*\0\x08\0\0\0", 8)).source(), nullptr);
    EXPECT_EQ(recoded(wyr_test::readFile(dir.file("gray.tif"))), "(refused)");

    G4Recoder twice(good);
    std::vector<unsigned char> first, second;
    ASSERT_TRUE(twice.recode(first));
    ASSERT_TRUE(twice.recode(second));
    EXPECT_EQ(first, second);

    for (size_t cut = 0; cut < good.size(); cut += 7)
        recoded(good.substr(0, cut));
    std::mt19937 rng(15);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        for (int flips = 0; flips < 4; ++flips)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        const std::string out = recoded(bytes);
        if (out != "(refused)") {
            EXPECT_TRUE(endsWithEofb(out));
        }
    }
}

} // namespace
