// PdfImage: JPEG headers, TIFF re-coding to one Group 4 strip, the XObject
// dictionaries, refused sources and the temporary file.
#include "Engine/PdfImage.h"

#include "ImageFixtures.h"
#include "TestSupport.h"

#include "ObjectModel/PdfStream.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <glob.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using fixtures::JpegSpec;
using fixtures::TiffSpec;
using wyr_test::TempDir;

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::string xobjectText(PdfImage& image)
{
    std::unique_ptr<PdfStream> stream(image.getPDFImage());
    std::string out;
    stream->producePdfCharacterSequence(&out, nullptr);
    return out;
}

std::string dictionaryOf(const std::string& streamText)
{
    return streamText.substr(0, streamText.find("stream\n"));
}

std::string dataOf(const std::string& streamText)
{
    size_t start = streamText.find("stream\n") + 7;
    size_t end = streamText.rfind("\nendstream");
    return streamText.substr(start, end - start);
}

std::string thrownBy(const std::string& path)
{
    try {
        PdfImage image(wide(path));
    } catch (const char* message) {
        return message;
    }
    return "(nothing thrown)";
}

// The temporary TIFF files present in /tmp that do not go away. Tests running beside
// this one make such files too, each for the moment between its creation and its
// unlinking, so only a file still there after two seconds counts as left behind.
size_t leftoverTempFiles()
{
    size_t n = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        glob_t g;
        n = 0;
        if (glob("/tmp/wyr_PDF_tif*", 0, nullptr, &g) == 0) n = g.gl_pathc;
        globfree(&g);
        if (n == 0) return 0;
        usleep(50000);
    }
    return n;
}

// A new bilevel Group 4 TIFF of one strip, its fields set; null when it cannot be
// made.
TIFF* newG4Tiff(const std::string& path, uint32_t width, uint32_t height, uint16_t photometric)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr) return nullptr;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    return t;
}

// Decodes Group 4 data with libtiff (the data wrapped as the raw strip of a TIFF)
// and checks every pixel against the fixture pattern of page 0.
void expectDecodesToFixture(
    const std::string& g4, uint32_t width, uint32_t height, uint16_t photometric, const TempDir& dir)
{
    const std::string path = dir.file("check.tif");
    TIFF* t = newG4Tiff(path, width, height, photometric);
    ASSERT_NE(t, nullptr);
    TIFFWriteRawStrip(t, 0, const_cast<char*>(g4.data()), static_cast<tmsize_t>(g4.size()));
    TIFFClose(t);

    t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<unsigned char> row(static_cast<size_t>(TIFFScanlineSize(t)));
    size_t wrong = 0;
    for (uint32_t y = 0; y < height; ++y) {
        ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1) << "row " << y;
        for (uint32_t x = 0; x < width; ++x) {
            bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
            if (bit != fixtures::fixtureBit(x, y, 0)) ++wrong;
        }
    }
    TIFFClose(t);
    EXPECT_EQ(wrong, 0u);
}

TEST(PdfImageJpeg, HeaderGivesSizeColourSpaceAndResolution)
{
    TempDir dir;
    struct Case {
        JpegSpec spec;
        int colourSpace;
        const char* space;
        const char* content; // placement on a 595 x 842 page
        const char* decode = "";
    } cases[] = {
        // 64 x 48 pixels at 72 dpi: 64 x 48 points, centred.
        {{64, 48, 1, true, 1, 72, 72}, 1, "/ColorSpace/DeviceGray",
            "q\n64\n0\n0\n48\n265\n397\ncm\n/Img1 Do\nQ\n"},
        {{64, 48, 3, true, 1, 72, 72}, 3, "/ColorSpace/DeviceRGB", nullptr},
        // A CMYK JPEG carries an Adobe marker (libjpeg writes one), whose samples
        // are inverted: /Decode turns them back.
        {{64, 48, 4, true, 1, 72, 72}, 4, "/ColorSpace/DeviceCMYK", nullptr, "/Decode[1 0 1 0 1 0 1 0]"},
        // 118 dots per centimetre are 300 dots per inch (118 x 2.54, rounded).
        {{236, 118, 3, true, 2, 118, 118}, 3, "/ColorSpace/DeviceRGB",
            "q\n57\n0\n0\n28\n269\n407\ncm\n/Img1 Do\nQ\n"},
        // Unit 0 is an aspect ratio, no density: placed like a file without JFIF.
        {{400, 300, 3, true, 0, 300, 300}, 3, "/ColorSpace/DeviceRGB",
            "q\n595\n0\n0\n446\n0\n198\ncm\n/Img1 Do\nQ\n"},
        // A 1 x 1 image at 150 dpi measures 0.48 points: drawn as one point.
        {{1, 1, 1, true, 1, 150, 150}, 1, "/ColorSpace/DeviceGray",
            "q\n1\n0\n0\n1\n297\n420\ncm\n/Img1 Do\nQ\n"},
        // A line 3000 x 1 pixels at 300 dpi, scaled to the page width, keeps one
        // point of height.
        {{3000, 1, 1, true, 1, 300, 300}, 1, "/ColorSpace/DeviceGray",
            "q\n595\n0\n0\n1\n0\n420\ncm\n/Img1 Do\nQ\n"},
        // No JFIF header: 1 x 1 dots per inch, far larger than the page, scaled down.
        {{400, 300, 3, false, 0, 0, 0}, 3, "/ColorSpace/DeviceRGB",
            "q\n595\n0\n0\n446\n0\n198\ncm\n/Img1 Do\nQ\n"},
        // A JFIF header that states a density of 0 is treated the same way, not as 0 x 0.
        {{400, 300, 1, true, 0, 0, 0}, 1, "/ColorSpace/DeviceGray",
            "q\n595\n0\n0\n446\n0\n198\ncm\n/Img1 Do\nQ\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        const std::string path = dir.file("t.jpg");
        fixtures::writeJpeg(path, c.spec);
        PdfImage image(wide(path));
        EXPECT_EQ(image.getType(), 0);
        EXPECT_EQ(image.Bits(), 0);
        EXPECT_EQ(image.ColorSpace(), c.colourSpace);
        EXPECT_EQ(image.Width(), c.spec.width);
        EXPECT_EQ(image.Height(), c.spec.height);
        const std::string text = xobjectText(image);
        const std::string bytes = wyr_test::readFile(path);
        EXPECT_EQ(dictionaryOf(text),
            "<</Length " + std::to_string(bytes.size()) + "/Type/XObject/Subtype/Image/Width "
                + std::to_string(c.spec.width) + "/Height " + std::to_string(c.spec.height)
                + "/Filter/DCTDecode" + c.space + "/BitsPerComponent 8" + c.decode + ">>");
        // The file is embedded byte for byte.
        EXPECT_EQ(dataOf(text), bytes);
        if (c.content != nullptr) {
            EXPECT_EQ(image.GetSTOLikeContentsStream(0, 0, 595, 842, "/Img1"), c.content);
        }
    }
}

// The JPEG is read again for the XObject: a file that can no longer be read gives
// no XObject rather than an empty /DCTDecode stream.
// The file is read once, when the image is made: its XObject carries those bytes
// even when the file is gone by then. A second XObject reads it again through the
// open descriptor, and an empty file gives none.
TEST(PdfImageJpeg, XObjectCarriesTheBytesReadWhenTheImageWasMade)
{
    TempDir dir;
    const std::string path = dir.file("gone.jpg");
    fixtures::writeJpeg(path, JpegSpec());
    const std::string original = wyr_test::readFile(path);
    PdfImage image(wide(path));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(dataOf(xobjectText(image)), original);
    EXPECT_EQ(dataOf(xobjectText(image)), original);

    const std::string emptied = dir.file("emptied.jpg");
    fixtures::writeJpeg(emptied, JpegSpec());
    PdfImage later(wide(emptied));
    ASSERT_EQ(::truncate(emptied.c_str(), 0), 0);
    EXPECT_EQ(dataOf(xobjectText(later)), original);
    std::string thrown = "(nothing thrown)";
    try {
        std::unique_ptr<PdfStream> stream(later.getPDFImage());
    } catch (const char* message) {
        thrown = message;
    }
    EXPECT_EQ(thrown, "PdfImage::getPDFImage ::: can't read the image file");
}

TEST(PdfImage, UnreadableSourcesThrowTheirMessages)
{
    TempDir dir;
    wyr_test::writeFile(dir.file("three"), "\xff\xd8\xff");
    wyr_test::writeFile(dir.file("fake.tif"), std::string("II*\0garbage that is no directory", 32));
    wyr_test::writeFile(dir.file("mm.tif"), std::string("MM\0\x2a\0\0\0\x08", 8));
    wyr_test::writeFile(dir.file("text.jpg"), "this is not an image at all");
    JpegSpec spec;
    fixtures::writeJpeg(dir.file("cut.jpg"), spec);
    std::string cut = wyr_test::readFile(dir.file("cut.jpg")).substr(0, 100);
    wyr_test::writeFile(dir.file("cut.jpg"), cut);

    const char* tiffFailure = "PdfImage::PdfImage ::: Can't open TIFF image";
    const char* unknown = "PdfImage::PdfImage ::: image format is unknown";
    EXPECT_EQ(thrownBy(dir.file("missing.jpg")), unknown);
    EXPECT_EQ(thrownBy(dir.file("three")), unknown);
    EXPECT_EQ(thrownBy(dir.file("text.jpg")), unknown);
    EXPECT_EQ(thrownBy(dir.file("cut.jpg")), unknown);
    EXPECT_EQ(thrownBy(dir.file("fake.tif")), tiffFailure);
    EXPECT_EQ(thrownBy(dir.file("mm.tif")), tiffFailure);
    // Two components (no colour space a PDF image can name) are refused, not
    // embedded as RGB.
    JpegSpec two;
    two.components = 2;
    two.jfif = false;
    fixtures::writeJpeg(dir.file("two.jpg"), two);
    EXPECT_EQ(thrownBy(dir.file("two.jpg")),
        std::string("PdfImage::PdfImage ::: JPEG colour space not supported (only gray, RGB and CMYK)"));
    EXPECT_EQ(leftoverTempFiles(), 0u);
}

TEST(PdfImageTiff, RecodedAsOneGroup4StripThatDecodesToTheSourcePixels)
{
    TempDir dir;
    struct Case {
        const char* what;
        TiffSpec spec;
    } cases[] = {
        {"G4, one strip, white is zero", {}},
        {"G4, black is zero", {201, 77, 1, 1, PHOTOMETRIC_MINISBLACK}},
        {"uncompressed, strips of 7 rows", {333, 100, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 7}},
        {"G3, strips of 16 rows", {64, 50, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 16}},
        {"packbits, width not a multiple of 8", {13, 9, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("t.tif");
        fixtures::writeTiff(path, c.spec);
        PdfImage image(wide(path));
        EXPECT_EQ(image.getType(), 4);
        EXPECT_EQ(image.Bits(), 1);
        EXPECT_EQ(image.ColorSpace(), 2);
        EXPECT_EQ(image.Width(), static_cast<int>(c.spec.width));
        EXPECT_EQ(image.Height(), static_cast<int>(c.spec.height));
        const std::string text = xobjectText(image);
        const std::string data = dataOf(text);
        const std::string blackIs1 = c.spec.photometric == PHOTOMETRIC_MINISBLACK ? "/BlackIs1 true" : "";
        EXPECT_EQ(dictionaryOf(text),
            "<</Length " + std::to_string(data.size()) + "/Type/XObject/Subtype/Image/Width "
                + std::to_string(c.spec.width) + "/Height " + std::to_string(c.spec.height)
                + "/Filter/CCITTFaxDecode/ColorSpace/DeviceGray/BitsPerComponent 1/DecodeParms<</K -1"
                + blackIs1 + "/Columns " + std::to_string(c.spec.width) + "/Rows "
                + std::to_string(c.spec.height) + ">>>>");
        EXPECT_EQ(data, image.byteContent());
        expectDecodesToFixture(data, c.spec.width, c.spec.height, c.spec.photometric, dir);
    }
    EXPECT_EQ(leftoverTempFiles(), 0u);
}

TEST(PdfImageTiff, MultiPageTiffGivesItsFirstImage)
{
    TempDir dir;
    TiffSpec spec;
    spec.pages = 3;
    fixtures::writeTiff(dir.file("pages.tif"), spec);
    PdfImage image(wide(dir.file("pages.tif")));
    expectDecodesToFixture(image.byteContent(), spec.width, spec.height, spec.photometric, dir);
}

TEST(PdfImageTiff, ResolutionInInchesCentimetresOrNone)
{
    TempDir dir;
    struct Case {
        const char* what;
        bool resolution;
        uint16_t unit;
        float value;
        const char* content; // 600 x 300 pixels on a 595 x 842 page
    } cases[] = {
        // 118.11 dots per cm * 2.54 + 0.5 = 300.49 in single precision: 300 dpi.
        {"centimetres", true, RESUNIT_CENTIMETER, 118.11f, "q\n144\n0\n0\n72\n225\n385\ncm\n/Img1 Do\nQ\n"},
        // 299.99 dpi is truncated to 299: 600 * 72 / 299 = 144.48 -> 144.
        {"inches", true, RESUNIT_INCH, 299.99f, "q\n144\n0\n0\n72\n225\n385\ncm\n/Img1 Do\nQ\n"},
        // 72 dpi: one point per pixel; 600 points is wider than the page.
        {"72 dpi", true, RESUNIT_INCH, 72.0f, "q\n595\n0\n0\n297\n0\n272\ncm\n/Img1 Do\nQ\n"},
        // No resolution: treated like a JPEG without density (1 dpi), so the image
        // fills the page width instead of vanishing as a 0 by 0 image.
        {"none", false, RESUNIT_INCH, 0.0f, "q\n595\n0\n0\n297\n0\n272\ncm\n/Img1 Do\nQ\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffSpec spec;
        spec.width = 600;
        spec.height = 300;
        spec.resolution = c.resolution;
        spec.resolutionUnit = c.unit;
        spec.xResolution = spec.yResolution = c.value;
        fixtures::writeTiff(dir.file("r.tif"), spec);
        PdfImage image(wide(dir.file("r.tif")));
        EXPECT_EQ(image.GetSTOLikeContentsStream(0, 0, 595, 842, "/Img1"), c.content);
    }
    // The same holds for a hand-laid file without the three resolution tags.
    wyr_test::writeFile(dir.file("raw.tif"), fixtures::rawBilevelTiff(600, 300, 300, -1, false));
    PdfImage raw(wide(dir.file("raw.tif")));
    EXPECT_EQ(raw.GetSTOLikeContentsStream(0, 0, 595, 842, "/Img1"),
        "q\n595\n0\n0\n297\n0\n272\ncm\n/Img1 Do\nQ\n");
}

// A TIFF without resolution counts as 1 dpi, so a row of 30 million pixels measures
// more points than an int holds: it is scaled down to the page width like any image
// too large for the page, not placed with a size that wrapped around.
// The widest image accepted is scaled down to the page; one pixel more is refused
// before anything is decoded.
TEST(PdfImageTiff, WidestImageIsScaledDownAndWiderIsRefused)
{
    TempDir dir;
    for (const uint32_t width : {PdfImage::MAX_TIFF_DIMENSION, PdfImage::MAX_TIFF_DIMENSION + 1}) {
        TIFF* t = TIFFOpen(dir.file("wide.tif").c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
        std::vector<unsigned char> row((width + 7) / 8, 0);
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), 0, 0), 1);
        TIFFClose(t);
        if (width > PdfImage::MAX_TIFF_DIMENSION) {
            EXPECT_THROW(PdfImage image(wide(dir.file("wide.tif"))), const char*);
            continue;
        }
        PdfImage image(wide(dir.file("wide.tif")));
        EXPECT_EQ(image.Width(), static_cast<int>(width));
        EXPECT_EQ(image.GetSTOLikeContentsStream(0, 0, 595, 842, "/Img1").substr(0, 6), "q\n595\n");
    }
}

// Group 4 codes bilevel images only: gray, colour and several-sample sources are
// refused before anything is decoded (they would overrun the strip buffer or give
// an invalid image).
TEST(PdfImageTiff, NonBilevelSourcesAreRefused)
{
    TempDir dir;
    struct Case {
        const char* what;
        TiffSpec spec;
    } cases[] = {
        {"8-bit gray", {50, 40, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE}},
        {"8-bit RGB", {50, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE}},
        {"1-bit, 2 samples", {50, 40, 1, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE}},
        {"4-bit gray", {50, 40, 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::writeTiff(dir.file("g.tif"), c.spec);
        EXPECT_EQ(thrownBy(dir.file("g.tif")),
            "PdfImage::PdfImage ::: Can't open TIFF image: not a bilevel image (1 bit per sample, 1 sample "
            "per "
            "pixel)");
    }
    EXPECT_EQ(leftoverTempFiles(), 0u);
}

// The bilevel check comes before anything is decoded: a gray image whose one strip
// is undecodable is refused for being gray, while the same strip in a bilevel image
// fails in the decoder.
TEST(PdfImageTiff, NonBilevelSourceIsRefusedBeforeDecoding)
{
    TempDir dir;
    auto writeGarbageStrip = [&](const std::string& path, uint16_t bits) {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 32u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 32u);
        // An LZW stream must open with the clear code (256): 0xFF bytes never do.
        std::vector<unsigned char> garbage(40, 0xFF);
        ASSERT_GT(TIFFWriteRawStrip(t, 0, garbage.data(), static_cast<tmsize_t>(garbage.size())), 0);
        TIFFClose(t);
    };
    writeGarbageStrip(dir.file("gray.tif"), 8);
    writeGarbageStrip(dir.file("bilevel.tif"), 1);
    EXPECT_EQ(thrownBy(dir.file("gray.tif")),
        "PdfImage::PdfImage ::: Can't open TIFF image: not a bilevel image (1 bit per sample, 1 sample per "
        "pixel)");
    EXPECT_EQ(thrownBy(dir.file("bilevel.tif")), "PdfImage::PdfImage ::: Can't open TIFF image");
    EXPECT_EQ(leftoverTempFiles(), 0u);
}

// A strip that cannot be read fails the image; the strips after it are not moved up
// into its place.
TEST(PdfImageTiff, StripThatFailsToDecodeFailsTheImage)
{
    TempDir dir;
    wyr_test::writeFile(dir.file("good.tif"), fixtures::rawBilevelTiff(90, 40, 10, -1, true));
    PdfImage good(wide(dir.file("good.tif")));
    expectDecodesToFixture(good.byteContent(), 90, 40, PHOTOMETRIC_MINISWHITE, dir);

    wyr_test::writeFile(dir.file("bad.tif"), fixtures::rawBilevelTiff(90, 40, 10, 1, true));
    EXPECT_EQ(thrownBy(dir.file("bad.tif")), "PdfImage::PdfImage ::: Can't open TIFF image");
    EXPECT_EQ(leftoverTempFiles(), 0u);
}

// A TIFF is recoded in memory: nothing is made in the temporary folder, not even for
// a moment (inotify reports every file created there), whether the image converts or
// fails half-way.
TEST(PdfImageTiff, NoTemporaryFileIsMade)
{
    TempDir dir;
    const std::string tmp = dir.file("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const char* saved = std::getenv("TMPDIR");
    const std::string before = saved != nullptr ? saved : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, tmp.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    TiffSpec black = {201, 77, 1, 1, PHOTOMETRIC_MINISBLACK};
    fixtures::writeTiff(dir.file("g4.tif"), TiffSpec());
    fixtures::writeTiff(dir.file("black.tif"), black);
    wyr_test::writeFile(dir.file("bad.tif"), fixtures::rawBilevelTiff(90, 40, 10, 1, true));
    for (const char* name : {"g4.tif", "black.tif", "bad.tif"}) {
        try {
            PdfImage image(wide(dir.file(name)));
            std::unique_ptr<PdfStream> xobject(image.getPDFImage());
        } catch (const char*) {
        }
    }
    if (saved != nullptr)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a file was made in TMPDIR";
    close(watch);
    EXPECT_TRUE(wyr_test::filesIn(tmp).empty());
}

TEST(PdfImageFiles, IsFileTiffLooksAtTheFirstFourBytes)
{
    TempDir dir;
    wyr_test::writeFile(dir.file("ii"), std::string("II*\0", 4));
    wyr_test::writeFile(dir.file("mm"), "MMxx");
    wyr_test::writeFile(dir.file("short"), "II*");
    wyr_test::writeFile(dir.file("jpeg"), "\xff\xd8\xff\xe0");
    EXPECT_TRUE(IsFileTiff(wide(dir.file("ii"))));
    EXPECT_TRUE(IsFileTiff(wide(dir.file("mm"))));
    EXPECT_FALSE(IsFileTiff(wide(dir.file("short"))));
    EXPECT_FALSE(IsFileTiff(wide(dir.file("jpeg"))));
    EXPECT_FALSE(IsFileTiff(wide(dir.file("missing"))));
}

TEST(PdfImageFiles, TemporaryFilesAreNewPrivateAndUnique)
{
    int fd1 = -1, fd2 = -1;
    const std::wstring a = GetTempFilePath(&fd1);
    const std::wstring b = GetTempFilePath(&fd2);
    ASSERT_GE(fd1, 0);
    ASSERT_GE(fd2, 0);
    EXPECT_NE(a, b);
    for (const std::wstring& p : {a, b}) {
        const std::string path(p.begin(), p.end());
        EXPECT_EQ(path.rfind("/tmp/wyr_PDF_tif", 0), 0u) << path;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_TRUE(UnlinkFile(p));
        EXPECT_FALSE(UnlinkFile(p));
    }
    close(fd1);
    close(fd2);
}

TEST(Placement, PixelsToPointsAndOrientation)
{
    EXPECT_EQ(PixelsToPoints(2480, 300), 595);
    EXPECT_EQ(PixelsToPoints(3508, 300), 842);
    EXPECT_EQ(PixelsToPoints(100, 0), 0);
    EXPECT_EQ(PixelsToPoints(1, 300), 0);
    // Sizes beyond the int range (30 million pixels at 1 dpi are 2.16e9 points).
    EXPECT_EQ(PixelsToPoints(30000000, 1), std::numeric_limits<int>::max());
    EXPECT_EQ(PixelsToPoints(std::numeric_limits<int>::max(), 1), std::numeric_limits<int>::max());
    EXPECT_EQ(PixelsToPoints(29826161, 1), 2147483520); // in single precision
    EXPECT_TRUE(isLandscape(3, 2));
    EXPECT_FALSE(isLandscape(2, 2));
    EXPECT_FALSE(isLandscape(2, 3));
}

} // namespace

namespace {

// A white bilevel Group 4 TIFF of width x height, written row by row.
void writeWhiteTiff(const std::string& path, uint32_t width, uint32_t height)
{
    TIFF* t = newG4Tiff(path, width, height, PHOTOMETRIC_MINISWHITE);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(TIFFWriteBufferSetup(t, nullptr, 1 << 16), 1);
    std::vector<unsigned char> row((width + 7) / 8, 0);
    for (uint32_t y = 0; y < height; ++y)
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
    TIFFClose(t);
}

// A little-endian TIFF of a few bytes whose one Group 4 strip claims width x height
// pixels.
std::string tiffClaiming(uint32_t width, uint32_t height)
{
    std::string file("II*\0", 4);
    auto u16 = [&](uint16_t v) {
        file += static_cast<char>(v & 0xFF);
        file += static_cast<char>(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    };
    const uint16_t SHORT = 3, LONG = 4;
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const Entry entries[] = {{256, LONG, width}, {257, LONG, height}, {258, SHORT, 1}, {259, SHORT, 4},
        {262, SHORT, 0}, {273, LONG, 0}, {277, SHORT, 1}, {278, LONG, height}, {279, LONG, 4}};
    const uint16_t n = sizeof entries / sizeof entries[0];
    u32(8);
    u16(n);
    const uint32_t dataAt = 8 + 2 + 12 * n + 4;
    for (const Entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(1);
        u32(e.tag == 273 ? dataAt : e.value);
    }
    u32(0);
    file += std::string("\0\0\0\0", 4);
    return file;
}

// Runs make() in a child whose address space may grow by extra bytes only; its
// exit status (0 when make() returned true).
int inLimitedChild(size_t extra, const std::function<bool()>& make)
{
    const pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + extra;
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        bool ok = false;
        try {
            ok = make();
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace

// Memory follows one row, not the size the file claims: a 40000 x 40000 page (200 MB
// as one buffer) converts in 64 MB more than the process holds, and a 190-byte
// file claiming 200000 x 200000 pixels is refused without reading a strip.
TEST(PdfImageTiff, MemoryFollowsOneRow)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#else
    TempDir dir;
    writeWhiteTiff(dir.file("large.tif"), 40000, 40000);
    const std::string large = dir.file("large.tif");
    EXPECT_EQ(inLimitedChild(64u << 20,
                  [&] {
                      PdfImage image(wide(large));
                      std::unique_ptr<PdfStream> xobject(image.getPDFImage());
                      return image.Width() == 40000 && image.Height() == 40000;
                  }),
        0);

    const std::string bomb = tiffClaiming(200000, 200000);
    ASSERT_LT(bomb.size(), 200u);
    wyr_test::writeFile(dir.file("bomb.tif"), bomb);
    const std::string bombPath = dir.file("bomb.tif");
    EXPECT_EQ(inLimitedChild(64u << 20,
                  [&] {
                      try {
                          PdfImage image(wide(bombPath));
                      } catch (const char* message) {
                          return std::string(message).find("more than 100000 pixels") != std::string::npos;
                      }
                      return false;
                  }),
        0);
#endif
}
