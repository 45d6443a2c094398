// wyrtool separate and wyrtool mmr: what they write (the library's own results, in
// files other tools read) and how they refuse bad input (one line, exit status 2,
// nothing written).
#include "Enhancements/MRC/mmr.h"
#include "Enhancements/MRC/mrc.h"

#include "../Engine/ImageFixtures.h"
#include "SeparationFixtures.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using namespace separation;
using wyr_test::shellQuote;
using wyr_test::TempDir;

std::string wyrtool()
{
    return wyr_test::binaryDir() + "/host/wyrtool";
}

int runTool(const std::string& args, std::string* output)
{
    return wyr_test::run(shellQuote(wyrtool()) + " " + args, output);
}

void writeJpegImage(const std::string& path, const Image& im)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(im.width);
    c.image_height = static_cast<JDIMENSION>(im.height);
    c.input_components = im.components;
    c.in_color_space = im.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(im.at(0, static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A PNM file's header and samples.
struct Pnm {
    std::string magic;
    int width = 0, height = 0;
    std::string data;
};

Pnm readPnm(const std::string& path)
{
    const std::string b = wyr_test::readFile(path);
    Pnm p;
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < b.size() && std::isspace(static_cast<unsigned char>(b[pos])))
            ++pos;
        std::size_t start = pos;
        while (pos < b.size() && !std::isspace(static_cast<unsigned char>(b[pos])))
            ++pos;
        return b.substr(start, pos - start);
    };
    p.magic = token();
    p.width = std::atoi(token().c_str());
    p.height = std::atoi(token().c_str());
    if (p.magic != "P4") token(); // maxval
    p.data = b.substr(pos + 1);
    return p;
}

TEST(WyrtoolSeparate, WritesTheSeparatorsLayers)
{
    TempDir dir;
    struct Case {
        int components;
        const char* reduction; // "" for the default
        int factor;
        const char* ext;
    };
    for (const Case& c : {Case{3, "", 2, ".ppm"}, Case{3, "1", 4, ".ppm"}, Case{1, "2", 3, ".pgm"}}) {
        Image page = textPage(301, 241, c.components, 240, std::vector<unsigned char>(3, 20));
        const std::string jpeg = dir.file("page.jpg");
        writeJpegImage(jpeg, page);
        const std::string out = dir.file(std::string("out") + c.reduction);
        std::string log;
        std::string args = "separate " + shellQuote(jpeg) + " " + shellQuote(out);
        if (*c.reduction) args += std::string(" --reduction ") + c.reduction;
        ASSERT_EQ(runTool(args, &log), 0) << log;
        EXPECT_EQ(filesIn(out),
            (std::vector<std::string>{
                std::string("background") + c.ext, std::string("foreground") + c.ext, "mask.pbm"}));

        // The same separation in this process, from the same decoded pixels.
        Layers l = separate(decodeJpeg(jpeg), c.factor);
        ASSERT_EQ(l.result, 1);
        Pnm mask = readPnm(out + "/mask.pbm");
        ASSERT_EQ(mask.magic, "P4");
        ASSERT_EQ(mask.width, 301);
        ASSERT_EQ(mask.height, 241);
        const int rowBytes = (301 + 7) / 8;
        size_t black = 0;
        for (int y = 0; y < 241; ++y) {
            for (int x = 0; x < 301; ++x) {
                const bool set
                    = (static_cast<unsigned char>(mask.data[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
                ASSERT_EQ(set, l.mask[y * 301 + x] == 1) << x << "," << y;
                black += set;
            }
        }
        EXPECT_GT(black, 1000u) << "the text is black";
        Pnm bg = readPnm(out + "/background" + c.ext);
        EXPECT_EQ(bg.width, 301 / c.factor);
        EXPECT_EQ(bg.height, 241 / c.factor);
        EXPECT_TRUE(bg.data == std::string(l.bg.begin(), l.bg.end()));
        Pnm fg = readPnm(out + "/foreground" + c.ext);
        EXPECT_EQ(fg.width, 50);
        EXPECT_EQ(fg.height, 40);
        EXPECT_TRUE(fg.data == std::string(l.fg.begin(), l.fg.end()));
    }
}

TEST(WyrtoolMmr, WritesTheCodersStreamFromRawAndPlainPbm)
{
    TempDir dir;
    const int w = 37, h = 11;
    std::vector<unsigned char> pixels(w * h); // non-zero = white
    std::string raw = "P4\n# a comment\n37 11\n", plain = "P1\n37 11\n";
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const bool black = (x * x + y * 3) % 7 < 3;
            pixels[y * w + x] = black ? 0 : 255;
            if (black) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            plain += black ? "1 " : "0 ";
        }
        raw += row;
        plain += "\n";
    }
    char* data = nullptr;
    size_t size = 0;
    std::FILE* mem = open_memstream(&data, &size);
    ASSERT_EQ(encoding_main(3, 0, pixels.data(), mem, w, h), 1);
    std::fclose(mem);
    const std::string expected(data, size);
    std::free(data);

    for (const std::string& pbm : {raw, plain}) {
        wyr_test::writeFile(dir.file("in.pbm"), pbm);
        std::string log;
        ASSERT_EQ(
            runTool("mmr " + shellQuote(dir.file("in.pbm")) + " " + shellQuote(dir.file("out.g4")), &log), 0)
            << log;
        EXPECT_TRUE(wyr_test::readFile(dir.file("out.g4")) == expected);
    }
}

TEST(WyrtoolCoders, BadInputGetsOneLineStatus2AndNothingWritten)
{
    TempDir dir;
    Image page = textPage(120, 90, 3, 240, {0, 0, 0});
    const std::string good = dir.file("good.jpg");
    writeJpegImage(good, page);
    const std::string jpeg = wyr_test::readFile(good);
    wyr_test::writeFile(dir.file("truncated.jpg"), jpeg.substr(0, jpeg.size() / 2));
    // The frame header (SOF0) claims 65535 x 65535.
    std::string huge = jpeg;
    const std::size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = '\xFF';
    wyr_test::writeFile(dir.file("huge.jpg"), huge);
    // 30000 x 30000: within libjpeg's limits, beyond the tool's.
    std::string big = jpeg;
    big[sof + 5] = big[sof + 7] = '\x75';
    big[sof + 6] = big[sof + 8] = '\x30';
    wyr_test::writeFile(dir.file("big.jpg"), big);
    fixtures::JpegSpec cmyk;
    cmyk.components = 4;
    fixtures::writeJpeg(dir.file("cmyk.jpg"), cmyk);
    fixtures::JpegSpec tiny;
    tiny.width = tiny.height = 5;
    fixtures::writeJpeg(dir.file("tiny.jpg"), tiny);
    wyr_test::writeFile(dir.file("notjpeg.jpg"), "P4\n8 8\n");
    wyr_test::writeFile(dir.file("badmagic.pbm"), "P5\n8 8\n255\n" + std::string(64, '\0'));
    wyr_test::writeFile(dir.file("badsize.pbm"), "P4\nabc 8\n" + std::string(8, '\0'));
    wyr_test::writeFile(dir.file("zero.pbm"), "P4\n0 8\n");
    wyr_test::writeFile(dir.file("short.pbm"), "P4\n16 4\n" + std::string(7, '\0'));
    wyr_test::writeFile(dir.file("huge.pbm"), "P4\n2000000000 2000000000\n" + std::string(16, '\0'));
    wyr_test::writeFile(dir.file("shortplain.pbm"), "P1\n3 3\n0 1 0\n1 1\n");
    wyr_test::writeFile(dir.file("badplain.pbm"), "P1\n2 2\n0 1 2 0\n");

    const std::string out = dir.file("out");
    const std::string g4 = dir.file("out.g4");
    const std::string pdf = dir.file("out.pdf");
    struct Case {
        std::string args;
        const char* says; // a part of the message
    };
    const std::vector<Case> cases = {
        {"separate " + dir.file("missing.jpg") + " " + out, "cannot open"},
        {"separate " + dir.file("truncated.jpg") + " " + out, "bad JPEG"},
        {"separate " + dir.file("notjpeg.jpg") + " " + out, "bad JPEG"},
        {"separate " + dir.file("huge.jpg") + " " + out, "Maximum supported image dimension"},
        {"separate " + dir.file("big.jpg") + " " + out, "30000 x 30000 pixels is more than"},
        {"separate " + dir.file("cmyk.jpg") + " " + out, "CMYK"},
        {"separate " + good + " " + out + " --reduction 7", "--reduction"},
        {"separate " + good, "expected"},
        // A scan no compact page is made of is named with the decoder's reason.
        {"compact " + pdf + " " + dir.file("truncated.jpg"), "Premature end of JPEG file"},
        {"compact " + pdf + " " + dir.file("cmyk.jpg"), "neither grayscale nor RGB (4 components)"},
        {"compact " + pdf + " " + dir.file("tiny.jpg"), "5x5 is below the 6 x 6 pixels"},
        {"compact " + pdf + " " + dir.file("big.jpg"), "30000x30000 is beyond the 150000000 pixels"},
        {"mmr " + dir.file("missing.pbm") + " " + g4, "cannot open"},
        {"mmr " + dir.file("badmagic.pbm") + " " + g4, "not a PBM"},
        {"mmr " + dir.file("badsize.pbm") + " " + g4, "bad PBM header"},
        {"mmr " + dir.file("zero.pbm") + " " + g4, "bad PBM header"},
        {"mmr " + dir.file("short.pbm") + " " + g4, "short"},
        {"mmr " + dir.file("huge.pbm") + " " + g4, "short"},
        {"mmr " + dir.file("shortplain.pbm") + " " + g4, "short"},
        {"mmr " + dir.file("badplain.pbm") + " " + g4, "bad PBM data"},
        {"mmr " + dir.file("short.pbm"), "expected"},
    };
    const std::vector<std::string> before = filesIn(dir.path());
    for (const Case& c : cases) {
        std::string log;
        EXPECT_EQ(runTool(c.args, &log), 2) << c.args << ": " << log;
        const std::string command = c.args.substr(0, c.args.find(' '));
        EXPECT_EQ(log.rfind("wyrtool " + command + ": ", 0), 0u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line: " << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_EQ(filesIn(dir.path()), before) << c.args << ": something was written";
    }
}

TEST(WyrtoolCoders, AnOutputThatCannotBeWrittenFailsWithStatus1)
{
    TempDir dir;
    wyr_test::writeFile(dir.file("in.pbm"), "P4\n8 2\n\xF0\x0F");
    std::string log;
    EXPECT_EQ(
        runTool("mmr " + shellQuote(dir.file("in.pbm")) + " " + shellQuote(dir.file("no/such/out.g4")), &log),
        1);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    Image page = textPage(120, 90, 3, 240, {0, 0, 0});
    writeJpegImage(dir.file("in.jpg"), page);
    EXPECT_EQ(
        runTool("separate " + shellQuote(dir.file("in.jpg")) + " " + shellQuote(dir.file("no/such")), &log),
        1);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"in.jpg", "in.pbm"}));
}

} // namespace

namespace {

using wyr_test::shellQuote;
using wyr_test::TempDir;

// The width and height of a PNM file (P5 or P6, as opj_decompress writes them, with
// a comment line after the magic number).
std::pair<int, int> pnmSize(const std::string& path)
{
    std::istringstream in(wyr_test::readFile(path));
    std::string magic, line;
    int w = 0, h = 0;
    in >> magic >> std::ws;
    while (in.peek() == '#')
        std::getline(in, line);
    in >> w >> h;
    return {w, h};
}

// JPEG 2000 layers of scans smaller than 2^5 pixels on a side (a foreground of 32
// pixels needs a 192-pixel scan): each layer gets as many wavelet levels as it
// allows, and every layer decodes with OpenJPEG's own decoder to its size.
TEST(WyrtoolCompact, Jpeg2000LayersOfSmallScansDecode)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdfimages");
    WYR_REQUIRE_TOOL("opj_decompress");
    TempDir dir;
    struct Case {
        int width, height, components;
    };
    for (const Case& c :
        {Case{6, 6, 1}, Case{7, 40, 3}, Case{191, 100, 3}, Case{100, 191, 1}, Case{65, 33, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Image page = blank(c.width, c.height, c.components, 230);
        fillRect(page, 1, 1, c.width / 2, c.height / 2, std::vector<unsigned char>(3, 10));
        const std::string jpeg = dir.file("scan.jpg"), pdf = dir.file("scan.pdf");
        writeJpegImage(jpeg, page);
        std::string log;
        ASSERT_EQ(runTool("compact " + shellQuote(pdf) + " " + shellQuote(jpeg) + " --layers jp2", &log), 0)
            << log;
        EXPECT_EQ(wyr_test::run("qpdf --check " + shellQuote(pdf), &log), 0) << log;
        const std::string images = dir.file("img");
        ASSERT_EQ(wyr_test::run("pdfimages -jp2 " + shellQuote(pdf) + " " + shellQuote(images), &log), 0);
        // Background at half the scan's size, foreground at a sixth (at least 1).
        const std::pair<int, int> sizes[]
            = {{c.width / 2, c.height / 2}, {std::max(1, c.width / 6), std::max(1, c.height / 6)}};
        for (int k = 0; k < 2; ++k) {
            const std::string jp2 = images + "-00" + std::to_string(k) + ".jp2";
            const std::string pnm = jp2 + (c.components == 1 ? ".pgm" : ".ppm");
            ASSERT_EQ(
                wyr_test::run("opj_decompress -i " + shellQuote(jp2) + " -o " + shellQuote(pnm), &log), 0)
                << log;
            EXPECT_EQ(pnmSize(pnm), sizes[k]) << jp2;
        }
    }
}

} // namespace

namespace {

// A 6000 x 6000 page of noise codes in both modes: the buffers grow to what the
// encoder writes (a page of noise takes more than a quarter of its pixels' count in
// Huffman-coded symbols). jbig2dec decodes both; the arithmetic coding with refinement
// gives the page back exactly, the Huffman one (lossy) a page of its size.
TEST(WyrtoolJbig2, ANoisePageOf6000By6000CodesInBothModes)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    wyr_test::TempDir dir;
    const int side = 6000;
    const size_t rowBytes = (side + 7) / 8;
    std::string raster(rowBytes * side, '\0');
    unsigned state = 12345;
    for (char& c : raster) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    wyr_test::writeFile(dir.file("noise.pbm"), "P4\n6000 6000\n" + raster);
    const auto q = [](const std::string& s) { return wyr_test::shellQuote(s); };
    for (const char* mode : {"", " --huffman"}) {
        SCOPED_TRACE(mode);
        std::string log;
        ASSERT_EQ(runTool("jbig2 " + q(dir.file("noise.pbm")) + " " + q(dir.file("g")) + " "
                          + q(dir.file("p")) + mode,
                      &log),
            0)
            << log;
        ASSERT_EQ(wyr_test::run("jbig2dec -t pbm -o " + q(dir.file("back.pbm")) + " " + q(dir.file("g")) + " "
                          + q(dir.file("p")),
                      &log),
            0)
            << log;
        Pnm back = readPnm(dir.file("back.pbm"));
        EXPECT_EQ(back.width, side);
        EXPECT_EQ(back.height, side);
        if (*mode == '\0') {
            EXPECT_TRUE(back.data == raster) << "the arithmetic coding is lossless";
        }
    }
}

} // namespace
