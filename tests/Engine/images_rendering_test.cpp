// What image pages show: the written files rendered by poppler and MuPDF and
// compared with the source pixels (Adobe CMYK JPEGs, palette TIFFs, tiny images).
#include "Engine/PdfEngine.h"

#include "ImageFixtures.h"
#include "TestSupport.h"

#include <cstdlib>
#include <sstream>

namespace {

using fixtures::JpegSpec;
using fixtures::TiffSpec;
using wyr_test::shellQuote;
using wyr_test::TempDir;

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// A rendered page: width x height pixels of channels bytes each.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string bytes;
    const unsigned char* at(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(bytes.data())
            + (static_cast<size_t>(y) * width + x) * channels;
    }
};

// Reads a binary PGM (P5) or PPM (P6) with maximum value 255.
Raster readPnm(const std::string& path)
{
    Raster r;
    const std::string file = wyr_test::readFile(path);
    std::istringstream in(file);
    std::string magic;
    int maxValue = 0;
    in >> magic >> r.width >> r.height >> maxValue;
    in.get();
    r.channels = magic == "P6" ? 3 : 1;
    r.bytes = file.substr(static_cast<size_t>(in.tellg()));
    if (maxValue != 255 || r.bytes.size() != static_cast<size_t>(r.width) * r.height * r.channels)
        ADD_FAILURE() << "not a PNM raster: " << path;
    return r;
}

// One image page of pageWidth x pageHeight points, written and checked by qpdf.
void writeImagePage(const std::string& image, const std::string& pdf, int pageWidth, int pageHeight)
{
    PdfEngine engine{std::string()};
    engine.CreatePdf(std::string());
    ASSERT_EQ(engine.StartToPDF(wide(pdf)), 1);
    ASSERT_EQ(engine.AppendImage(wide(image), 0, 0, pageWidth, pageHeight), 1);
    ASSERT_EQ(engine.EndToPDF(), 1);
    engine.Clear();
    std::string out;
    EXPECT_EQ(wyr_test::run("qpdf --check " + shellQuote(pdf), &out), 0) << out;
}

// The page rendered at 72 dpi (one pixel per point) by pdftoppm or mutool.
Raster render(const std::string& pdf, const std::string& tool, bool gray, const TempDir& dir)
{
    const std::string base = dir.file(tool + "-page");
    const std::string out = base + (gray ? ".pgm" : ".ppm");
    std::string command;
    if (tool == "pdftoppm")
        command = "pdftoppm -r 72 -singlefile " + std::string(gray ? "-gray " : "") + shellQuote(pdf) + " "
            + shellQuote(base);
    else
        command = "mutool draw -r 72 -c " + std::string(gray ? "gray" : "rgb") + " -o " + shellQuote(out)
            + " " + shellQuote(pdf) + " 1";
    std::string log;
    EXPECT_EQ(wyr_test::run(command, &log), 0) << command << "\n" << log;
    return readPnm(out);
}

// An Adobe CMYK JPEG stores its samples inverted (255 is no ink), as Photoshop
// writes them. Four quadrants: no ink, full cyan, full magenta, half black.
TEST(ImageRendering, AdobeCmykJpegShowsItsColoursNotTheirNegative)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdftoppm");
    WYR_REQUIRE_TOOL("mutool");
    TempDir dir;
    const int size = 64;
    const unsigned char inks[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 128}};
    JpegSpec spec;
    spec.width = spec.height = size;
    spec.components = 4;
    spec.jfif = false;
    std::vector<unsigned char> pixels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int c = 0; c < 4; ++c)
                pixels.push_back(
                    static_cast<unsigned char>(255 - inks[(y >= size / 2) * 2 + (x >= size / 2)][c]));
    fixtures::writeJpeg(dir.file("cmyk.jpg"), spec, pixels);
    writeImagePage(dir.file("cmyk.jpg"), dir.file("cmyk.pdf"), size, size);

    for (const char* tool : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(tool);
        const Raster page = render(dir.file("cmyk.pdf"), tool, false, dir);
        ASSERT_EQ(page.width, size);
        ASSERT_EQ(page.height, size);
        for (int q = 0; q < 4; ++q) {
            const unsigned char* ink = inks[q];
            const int x = (q % 2) * size / 2 + size / 4;
            const int y = (q / 2) * size / 2 + size / 4;
            const unsigned char* shown = page.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // The plain conversion (1 - ink)(1 - black); readers use their own
                // curves, which stay well within this tolerance, while the negative
                // is off by far more.
                const int expected = (255 - ink[c]) * (255 - ink[3]) / 255;
                EXPECT_LE(std::abs(shown[c] - expected), 120)
                    << "quadrant " << q << " channel " << c << ": " << int(shown[c]) << " for " << expected;
            }
        }
    }
}

// A bilevel palette TIFF shows what its colour map says, whichever entry is black.
// MuPDF renders a page-filling image pixel for pixel; poppler resamples it a little,
// so its picture is compared by its mean gray level (a negative is far off).
TEST(ImageRendering, PaletteTiffShowsItsColourMap)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("mutool");
    WYR_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const uint16_t maps[2][2] = {{0, 65535}, {65535, 0}};
    for (const auto& map : maps) {
        SCOPED_TRACE(map[0] == 0 ? "entry 0 black" : "entry 0 white");
        TiffSpec spec;
        spec.photometric = PHOTOMETRIC_PALETTE;
        spec.xResolution = spec.yResolution = 72.0f;
        spec.colormap[0] = map[0];
        spec.colormap[1] = map[1];
        fixtures::writeTiff(dir.file("palette.tif"), spec);
        const int width = static_cast<int>(spec.width);
        const int height = static_cast<int>(spec.height);
        writeImagePage(dir.file("palette.tif"), dir.file("palette.pdf"), width, height);
        double expectedMean = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                expectedMean += map[fixtures::fixtureBit(x, y, 0) ? 1 : 0] >> 8;
        expectedMean /= width * height;
        for (const char* tool : {"mutool", "pdftoppm"}) {
            SCOPED_TRACE(tool);
            const Raster page = render(dir.file("palette.pdf"), tool, true, dir);
            ASSERT_EQ(page.width, width);
            ASSERT_EQ(page.height, height);
            size_t wrong = 0;
            double mean = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int expected = map[fixtures::fixtureBit(x, y, 0) ? 1 : 0] >> 8;
                    if (std::abs(*page.at(x, y) - expected) > 64) ++wrong;
                    mean += *page.at(x, y);
                }
            mean /= width * height;
            if (std::string(tool) == "mutool") {
                EXPECT_EQ(wrong, 0u);
            }
            EXPECT_NEAR(mean, expectedMean, 8.0);
        }
    }
}

// A 1 x 1 black pixel at 150 dpi is drawn one point large in the middle of the page.
TEST(ImageRendering, TinyImageStaysVisible)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    JpegSpec spec;
    spec.width = spec.height = 1;
    spec.components = 1;
    spec.xDensity = spec.yDensity = 150;
    fixtures::writeJpeg(dir.file("dot.jpg"), spec, {0});
    writeImagePage(dir.file("dot.jpg"), dir.file("dot.pdf"), 11, 11);
    const Raster page = render(dir.file("dot.pdf"), "pdftoppm", true, dir);
    ASSERT_EQ(page.width, 11);
    EXPECT_LT(*page.at(5, 5), 64);
    EXPECT_GT(*page.at(1, 1), 192);
}

} // namespace
