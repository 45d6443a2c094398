// The MMR page coder against libtiff's Group 4 coder (tiffcp -c g4) as the oracle:
// the code streams must be identical byte for byte.
#include "Enhancements/MRC/mmr.h"

#include "TestSupport.h"

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using wyr_test::TempDir;

// A page for the coder: one byte per pixel, non-zero = white.
struct Page {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

Page makePage(int width, int height, const std::function<bool(int x, int y)>& black)
{
    Page p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[static_cast<size_t>(y) * width + x] = black(x, y) ? 0 : 255;
    return p;
}

// Codes the page into memory; the coder's result goes to *result.
std::string ourG4(const Page& p, int minBitsPerLine = 0, int* result = nullptr)
{
    char* data = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    int r = encoding_main(3, minBitsPerLine, p.pixels.data(), f, p.width, p.height);
    std::fclose(f);
    std::string bytes(data, size);
    std::free(data);
    if (result) *result = r;
    return bytes;
}

// The one strip of a TIFF file, as stored.
std::string rawStrip(const std::string& path)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (t == nullptr) return "cannot open " + path;
    std::string bytes;
    if (TIFFNumberOfStrips(t) == 1) {
        uint64_t* counts = nullptr;
        TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
        bytes.resize(static_cast<size_t>(counts[0]));
        TIFFReadRawStrip(t, 0, &bytes[0], static_cast<tmsize_t>(bytes.size()));
    } else {
        bytes = "more than one strip";
    }
    TIFFClose(t);
    return bytes;
}

// libtiff's coding of the page: an uncompressed one-strip TIFF (min-is-white, so a set
// bit is black), re-coded by tiffcp -c <compression> (g4 unless told) into one strip.
std::string libtiffG4(const TempDir& dir, const Page& p, const std::string& compression = "g4")
{
    const std::string in = dir.file("in.tif");
    const std::string out = dir.file("out.tif");
    TIFF* t = TIFFOpen(in.c_str(), "w");
    if (t == nullptr) return "cannot write " + in;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
    std::vector<unsigned char> row(static_cast<size_t>(TIFFScanlineSize(t)));
    for (int y = 0; y < p.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < p.width; ++x)
            if (p.pixels[static_cast<size_t>(y) * p.width + x] == 0) row[x / 8] |= 0x80 >> (x % 8);
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
    std::string log;
    const std::string command = "tiffcp -c " + compression + " -r " + std::to_string(p.height) + " "
        + wyr_test::shellQuote(in) + " " + wyr_test::shellQuote(out);
    if (wyr_test::run(command, &log) != 0) return "tiffcp failed: " + log;
    return rawStrip(out);
}

std::string hex(const std::string& b)
{
    std::string s;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    return s;
}

TEST(MmrCoder, AllWhiteImagesAreOneV0BitPerRowThenEofb)
{
    Page white8 = makePage(8, 8, [](int, int) { return false; });
    EXPECT_EQ(hex(ourG4(white8)), "FF 00 10 01 ");
    // h rows: h bits, 24 bits of EOFB, zero bits to the byte boundary.
    for (int h : {1, 7, 9, 100}) {
        Page white = makePage(50, h, [](int, int) { return false; });
        EXPECT_EQ(ourG4(white).size(), static_cast<size_t>((h + 24 + 7) / 8)) << h << " rows";
    }
}

TEST(MmrCoder, RowsShorterThanTheLeastBitCountAreFilledWithZeroBits)
{
    Page white = makePage(8, 2, [](int, int) { return false; });
    // Each row: V0 and 15 fill bits; then EOFB.
    EXPECT_EQ(hex(ourG4(white, 16)), "80 00 80 00 00 10 01 ");
    // A row as long as the least count gets no fill: 1, 1, EOFB, 6 bits to the boundary.
    EXPECT_EQ(hex(ourG4(white, 1)), "C0 04 00 40 ");
}

// The same bytes as libtiff for the cases where coders go wrong: run lengths at the
// edges of the code tables, widths around the old 8191-pixel limit, every mode.
TEST(MmrCoder, MatchesLibtiffGroup4ByteForByte)
{
    WYR_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    std::mt19937 rng(16);
    std::vector<unsigned char> noise(400 * 300);
    for (auto& n : noise)
        n = static_cast<unsigned char>(rng() & 1);
    struct Case {
        const char* name;
        Page page;
    };
    // Rows alternating runs of length L of both colours, shifted from row to row so
    // that horizontal and pass modes code the runs.
    auto runs = [](int L) {
        return makePage(4 * L + 5, 6, [L](int x, int y) { return ((x + y * (L / 3 + 5)) / L) % 2 == 1; });
    };
    // Row y: a white run of (y x 37) mod 2700, black to the end: every run length from
    // 0 to 2700 of both colours, coded in horizontal mode.
    Page allRuns = makePage(2700, 2700, [](int x, int y) { return x >= (y * 37) % 2700; });
    std::vector<Case> cases = {
        {"all white", makePage(64, 16, [](int, int) { return false; })},
        {"all black", makePage(100, 16, [](int, int) { return true; })},
        {"all black, narrower than a vertical step", makePage(3, 5, [](int, int) { return true; })},
        {"width 1", makePage(1, 40, [](int, int y) { return (y / 3) % 2 == 1; })},
        {"first pixel black", makePage(30, 4, [](int x, int y) { return x == 0 || (x > 10 && y == 2); })},
        {"width 8191", makePage(8191, 6, [](int x, int y) { return (x * 7 + y * 131) % 4000 < 1000; })},
        {"width 8192", makePage(8192, 6, [](int x, int y) { return x >= 8190 || (x + y) % 3000 < 9; })},
        {"width 9921, runs longer than 2560",
            makePage(9921, 8,
                [](int x, int y) {
                    return y % 3 == 0 ? x < 6000 : (y % 3 == 1 ? x > 5183 : (x % 2624) < 64);
                })},
        {"runs of 63", runs(63)},
        {"runs of 64", runs(64)},
        {"runs of 1728", runs(1728)},
        {"runs of 2560", runs(2560)},
        {"runs of 2624", runs(2624)},
        {"every run length", allRuns},
        {"checkerboard of single pixels", makePage(64, 64, [](int x, int y) { return (x + y) % 2 == 0; })},
        {"checkerboard of 8 x 8 squares",
            makePage(100, 100, [](int x, int y) { return (x / 8 + y / 8) % 2; })},
        {"single-pixel vertical stripes", makePage(33, 20, [](int x, int) { return x % 2 == 0; })},
        {"stripes every 5 pixels", makePage(61, 9, [](int x, int) { return x % 5 == 0; })},
        {"noise", makePage(400, 300, [&](int x, int y) { return noise[y * 400 + x] != 0; })},
        {"blobs",
            makePage(300, 200,
                [](int x, int y) {
                    int dx = x % 50 - 25, dy = y % 40 - 20;
                    return dx * dx + dy * dy < 150 + (x / 50) * 20;
                })},
    };
    for (const Case& c : cases) {
        int result = 0;
        const std::string ours = ourG4(c.page, 0, &result);
        EXPECT_EQ(result, 1) << c.name;
        const std::string theirs = libtiffG4(dir, c.page);
        EXPECT_EQ(ours.size(), theirs.size()) << c.name;
        EXPECT_TRUE(ours == theirs) << c.name << ": the code streams differ";
    }
}

TEST(MmrCoder, MatchesLibtiffOnTheCorpusPages)
{
    WYR_REQUIRE_CORPUS();
    WYR_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    for (const char* name : {"feyn.tif", "witten.tif"}) {
        const std::string path = wyr_test::corpusDir() + "/" + name;
        if (!wyr_test::fileExists(path)) continue;
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr) << name;
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        Page p;
        p.width = static_cast<int>(w);
        p.height = static_cast<int>(h);
        p.pixels.resize(static_cast<size_t>(w) * h);
        std::vector<unsigned char> row(static_cast<size_t>(TIFFScanlineSize(t)));
        // A set bit is coded black whatever the photometric interpretation says.
        for (uint32_t y = 0; y < h; ++y) {
            ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1) << name;
            for (uint32_t x = 0; x < w; ++x)
                p.pixels[static_cast<size_t>(y) * w + x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
        TIFFClose(t);
        const std::string out = dir.file("g4.tif");
        ASSERT_EQ(
            wyr_test::run("tiffcp -c g4 " + wyr_test::shellQuote(path) + " " + wyr_test::shellQuote(out)), 0);
        const std::string theirs = rawStrip(out);
        const std::string ours = ourG4(p);
        EXPECT_EQ(ours.size(), theirs.size()) << name;
        EXPECT_TRUE(ours == theirs) << name << ": the code streams differ";
    }
}

TEST(MmrCoder, RefusesWhatItCannotCode)
{
    unsigned char px[4] = {255, 255, 255, 255};
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(encoding_main(3, 0, px, f, 0, 1), 0);
    EXPECT_EQ(encoding_main(3, 0, px, f, 2, 0), 0);
    EXPECT_EQ(encoding_main(3, 0, px, f, -2, 2), 0);
    EXPECT_EQ(encoding_main(3, 0, nullptr, f, 2, 2), 0);
    EXPECT_EQ(encoding_main(3, 0, px, nullptr, 2, 2), 0);
    EXPECT_EQ(std::ftell(f), 0L) << "nothing written";
    std::fclose(f);
}

// A write that fails reports 0, and the coder's state (the half-assembled byte) does
// not leak into the next coding.
TEST(MmrCoder, AFailedWriteReturnsZeroAndTheNextCallIsSound)
{
    Page page = makePage(500, 400, [](int x, int y) { return (x * 3 + y * 7) % 11 < 4; });
    const std::string expected = ourG4(page);
    ASSERT_GT(expected.size(), 20000u) << "the stream must be larger than the coder's buffer";

    // A file open for reading only: every write fails.
    TempDir dir;
    wyr_test::writeFile(dir.file("ro"), "x");
    std::FILE* ro = std::fopen(dir.file("ro").c_str(), "rb");
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(encoding_main(3, 0, page.pixels.data(), ro, page.width, page.height), 0);
    std::fclose(ro);
    EXPECT_EQ(ourG4(page), expected);
}

// A device that is full (a node of the test's own): the data fails on the way out,
// mid-stream or at the flush, and the next coding is sound.
TEST(MmrCoder, AFullDeviceReturnsZeroAndTheNextCallIsSound)
{
    Page page = makePage(500, 400, [](int x, int y) { return (x * 3 + y * 7) % 11 < 4; });
    const std::string expected = ourG4(page);
    TempDir dir;
    const std::string device = wyr_test::deviceNode(dir.path(), "full", 1, 7);
    if (device.empty()) GTEST_SKIP() << wyr_test::NO_DEVICE_NODE;
    std::FILE* full = std::fopen(device.c_str(), "wb");
    ASSERT_NE(full, nullptr);
    Page odd = makePage(13, 3, [](int x, int) { return x == 5; }); // ends mid-byte before EOFB
    EXPECT_EQ(encoding_main(3, 0, page.pixels.data(), full, page.width, page.height), 0);
    EXPECT_EQ(encoding_main(3, 0, odd.pixels.data(), full, odd.width, odd.height), 0);
    std::fclose(full);
    EXPECT_EQ(ourG4(page), expected);
}

// Codes the page through the line operations as encoding_main codes it: each row in
// the line store against the one before, EOFB, zero bits to the byte boundary.
// oneDimensional codes each row with mh_line_encoding instead, without EOFB. *ok is 1
// when every operation returned 1; *dataBits (when given) receives the bits before the
// fill bits.
std::string viaLineOperations(const Page& p, bool oneDimensional, int* ok, uint64_t* dataBits = nullptr)
{
    char* data = nullptr;
    size_t size = 0;
    enc_file = open_memstream(&data, &size);
    Horizon = p.width;
    Vertical = p.height;
    int all = initialize_variables();
    for (int r = 0; r < p.height; ++r) {
        std::vector<int>& line = LINE[r % K];
        for (int x = 0; x < p.width; ++x)
            line[x] = p.pixels[static_cast<size_t>(r) * p.width + x] != 0 ? 255 : 0;
        all &= oneDimensional ? mh_line_encoding(line.data())
                              : mr_line_encoding(LINE[(r + K - 1) % K].data(), line.data());
    }
    if (!oneDimensional) {
        all &= packing_bits(0x0010, 12);
        all &= packing_bits(0x0010, 12);
    }
    if (dataBits) *dataBits = enc_bits;
    all &= packing_bits(0, 7 - static_cast<int>((enc_bits + 7) % 8));
    EXPECT_EQ(enc_line, p.height);
    std::fclose(enc_file);
    enc_file = nullptr;
    std::string bytes(data, size);
    std::free(data);
    *ok = all;
    return bytes;
}

std::string bitsOf(const std::string& bytes)
{
    std::string bits;
    for (unsigned char c : bytes)
        for (int i = 7; i >= 0; --i)
            bits += (c >> i) & 1 ? '1' : '0';
    return bits;
}

// Every EOL code (eleven 0 bits and a 1; T.4 codes never hold eleven 0 bits in a row)
// taken out of a bit string.
std::string withoutEols(const std::string& bits)
{
    std::string out;
    for (char b : bits) {
        out += b;
        if (b == '1' && out.size() >= 12 && out.compare(out.size() - 12, 11, std::string(11, '0')) == 0)
            out.resize(out.size() - 12);
    }
    return out;
}

std::vector<Page> linePages()
{
    return {
        makePage(1, 5, [](int, int y) { return y % 2 == 1; }),
        makePage(31, 6, [](int x, int y) { return x == 0 || (x * y) % 7 < 2; }),
        makePage(32, 4, [](int x, int y) { return (x + y) % 3 == 0; }),
        makePage(33, 5, [](int x, int y) { return x > 30 || y == 2; }),
        makePage(2550, 8, [](int x, int y) { return (x * 13 + y * 101) % 977 < 300; }),
        // Runs of 2600 (the 2560 code and the terminating code of 40) and longer.
        makePage(5300, 4, [](int x, int y) { return y % 2 == 0 ? x < 2600 : x >= 2600; }),
        makePage(40, 3, [](int, int y) { return y == 1; }),
    };
}

TEST(MmrLineOperations, CodeAPageToTheSameBytesAsEncodingMain)
{
    for (const Page& p : linePages()) {
        SCOPED_TRACE(std::to_string(p.width) + " x " + std::to_string(p.height));
        int ok = 0;
        const std::string lines = viaLineOperations(p, false, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_TRUE(lines == ourG4(p)) << "the line operations code other bytes";
    }
}

TEST(MmrLineOperations, OneDimensionalLinesAreLibtiffsGroup3WithoutItsEols)
{
    WYR_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    for (const Page& p : linePages()) {
        SCOPED_TRACE(std::to_string(p.width) + " x " + std::to_string(p.height));
        int ok = 0;
        uint64_t dataBits = 0;
        const std::string ours = bitsOf(viaLineOperations(p, true, &ok, &dataBits)).substr(0, dataBits);
        EXPECT_EQ(ok, 1);
        // libtiff's one-dimensional Group 3 puts an EOL before every row.
        const std::string theirs = withoutEols(bitsOf(libtiffG4(dir, p, "g3:1d")));
        ASSERT_GE(theirs.size(), ours.size());
        EXPECT_EQ(theirs.substr(0, ours.size()), ours);
        EXPECT_EQ(theirs.find('1', ours.size()), std::string::npos) << "more than fill bits after the rows";
    }
    // Runs of each colour, one at a time: a run of 2600 is the 2560 code and the
    // terminating code of 40; a line that starts black begins with a white run of 0.
    Horizon = 8;
    ASSERT_EQ(initialize_variables(), 1);
    char* data = nullptr;
    size_t size = 0;
    enc_file = open_memstream(&data, &size);
    EXPECT_EQ(huffman_encoding(0, 2600), 1);
    EXPECT_EQ(enc_bits, 12u + 12u);
    const int blackFirst[8] = {0, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(mh_line_encoding(blackFirst), 1);
    EXPECT_EQ(packing_bits(0xFFFF, 3), 1);
    EXPECT_EQ(packing_bits(0, 7 - static_cast<int>((enc_bits + 7) % 8)), 1);
    std::fclose(enc_file);
    enc_file = nullptr;
    EXPECT_EQ(bitsOf(std::string(data, size)),
        "000000011111"
        "000001101100"
        "00110101"
        "11"
        "1110"
        "111"
        "0000000");
    std::free(data);
}

TEST(MmrLineOperations, RefuseWithoutAWidthAFileOrAWorkingWrite)
{
    const int line[4] = {255, 0, 0, 255};
    Horizon = 0;
    EXPECT_EQ(initialize_variables(), 0);
    enc_file = std::tmpfile();
    ASSERT_NE(enc_file, nullptr);
    EXPECT_EQ(mr_line_encoding(line, line), 0) << "no width";
    EXPECT_EQ(packing_bits(0x8000, 1), 0);
    Horizon = 4;
    ASSERT_EQ(initialize_variables(), 1);
    EXPECT_EQ(std::vector<int>(LINE[2].begin(), LINE[2].end()), std::vector<int>(5, 255));
    EXPECT_EQ(packing_bits(0x8000, 17), 0);
    EXPECT_EQ(huffman_encoding(255, -1), 0);
    EXPECT_EQ(mr_line_encoding(nullptr, line), 0);
    EXPECT_EQ(std::ftell(enc_file), 0L) << "nothing written";
    std::fclose(enc_file);
    enc_file = nullptr;
    EXPECT_EQ(mh_line_encoding(line), 0) << "no file";
    // A file open for reading only: the write fails.
    TempDir dir;
    wyr_test::writeFile(dir.file("ro"), "x");
    enc_file = std::fopen(dir.file("ro").c_str(), "rb");
    ASSERT_NE(enc_file, nullptr);
    ASSERT_EQ(initialize_variables(), 1);
    EXPECT_EQ(packing_bits(0xFF00, 16), 0);
    std::fclose(enc_file);
    enc_file = nullptr;
}

} // namespace
