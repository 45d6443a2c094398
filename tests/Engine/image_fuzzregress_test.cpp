// Replays the image-header fuzz seeds and every crash file the fuzzer found through
// the same entry function as the libFuzzer target (fuzz/image_fuzz_entry.h): each
// outcome keeps the entry's invariants, and each seed gives what it was made for.
#include "../../fuzz/image_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WyrImageOutcome outcomeOf(const std::string& path)
{
    const std::string bytes = wyr_test::readFile(path);
    return wyrFuzzReadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ImageFuzzRegression, SeedsAndCrashFilesKeepTheInvariants)
{
    for (const std::string& f : wyr_test::fuzzInputs("image_fuzz")) {
        SCOPED_TRACE(f);
        const WyrImageOutcome o = outcomeOf(f);
        EXPECT_TRUE(o.consistent()) << "accepted " << o.accepted << " (" << o.refusal << "), type " << o.type
                                    << ", " << o.width << " x " << o.height << ", colour space "
                                    << o.colourSpace << ", " << o.dataSize << " bytes";
    }
}

TEST(ImageFuzzRegression, SeedsGiveWhatTheyWereMadeFor)
{
    const std::string tiff = "PdfImage::PdfImage ::: Can't open TIFF image";
    struct Expected {
        const char* file;
        int type; // -1: refused
        int width;
        int height;
        int colourSpace;
        std::string refusal;
    } seeds[] = {
        {"gray.jpg", 0, 16, 8, 1, ""},
        {"rgb.jpg", 0, 16, 8, 3, ""},
        {"cmyk.jpg", 0, 8, 8, 4, ""},
        {"bilevel-g4.tif", 4, 24, 10, 2, ""},
        {"bilevel-raw.tif", 4, 24, 10, 2, ""},
        // A JPEG cut before its frame header has no size.
        {"truncated.jpg", -1, 0, 0, 0, "PdfImage::PdfImage ::: image format is unknown"},
        {"gray8.tif", -1, 0, 0, 0, tiff + ": not a bilevel image (1 bit per sample, 1 sample per pixel)"},
        // A first directory past the end of the file, and no directory at all.
        {"bad-ifd.tif", -1, 0, 0, 0, tiff},
        {"header-only.tif", -1, 0, 0, 0, tiff},
    };
    const std::string dir = wyr_test::sourceDir() + "/fuzz/corpus/image_fuzz/";
    for (const Expected& s : seeds) {
        SCOPED_TRACE(s.file);
        ASSERT_TRUE(wyr_test::fileExists(dir + s.file));
        const WyrImageOutcome o = outcomeOf(dir + s.file);
        EXPECT_EQ(o.accepted, s.type >= 0);
        EXPECT_EQ(o.refusal, s.refusal);
        if (s.type < 0) continue;
        EXPECT_EQ(o.type, s.type);
        EXPECT_EQ(o.width, s.width);
        EXPECT_EQ(o.height, s.height);
        EXPECT_EQ(o.colourSpace, s.colourSpace);
        EXPECT_GT(o.dataSize, 0u);
    }
}

} // namespace
