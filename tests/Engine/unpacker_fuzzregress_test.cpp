// Replays the image extractor's fuzz seeds and every crash file the fuzzer found
// through the same entry function as the libFuzzer target
// (fuzz/unpacker_fuzz_entry.h): each outcome keeps the entry's invariants, and each
// seed gives what it was made for.
#include "../../fuzz/unpacker_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WyrUnpackOutcome outcomeOf(const std::string& path)
{
    const std::string bytes = wyr_test::readFile(path);
    return wyrFuzzUnpackImages(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(UnpackerFuzzRegression, SeedsAndCrashFilesKeepTheInvariants)
{
    for (const std::string& f : wyr_test::fuzzInputs("unpacker_fuzz")) {
        SCOPED_TRACE(f);
        const WyrUnpackOutcome o = outcomeOf(f);
        std::string files;
        for (const WyrUnpackedFile& file : o.files)
            files += " " + file.name + (file.listed ? "" : " (not listed)")
                + (file.fromInput ? "" : " (not from the input)") + (file.sound ? "" : " (unsound)");
        EXPECT_TRUE(o.consistent()) << "opened " << o.opened << " (" << o.refusal << "), image only "
                                    << o.imageOnly << ", walk " << o.walkResult << " (" << o.walkFailure
                                    << "), " << o.listedNames.size() << " listed, files:" << files;
    }
}

TEST(UnpackerFuzzRegression, SeedsGiveWhatTheyWereMadeFor)
{
    struct Expected {
        const char* file;
        std::string refusal; // how the constructor's text starts; "" when it opens the file
        bool imageOnly;
        std::string walkFailure;
        std::vector<std::string> files; // listed, in order
        std::vector<int> compressions;  // of the TIFF files, in name order
    } seeds[] = {
        {"jpeg-page.pdf", "", true, "", {"img_1.jpg"}, {}},
        // /K -1 is Group 4 and /K 0 Group 3; /DecodeParms may be an array.
        {"ccitt-g4-blackis1.pdf", "", true, "", {"img_1.tif"}, {4}},
        {"ccitt-g3.pdf", "", true, "", {"img_1.tif"}, {3}},
        // Two-dimensional Group 3 (/K 1) has no TIFF compression here: skipped.
        {"ccitt-k1.pdf", "", true, "", {"img_2.jpg"}, {}},
        // [/DCTDecode] is DCT data; [/FlateDecode /DCTDecode] is not.
        {"filter-arrays.pdf", "", true, "", {"img_1.jpg"}, {}},
        // No /Type and /Subtype /Image is an image; /Type /Pattern is not.
        {"types.pdf", "", true, "", {"img_1.jpg"}, {}},
        // The page's images first (the one its form draws included), then the unused one.
        {"form-and-unused.pdf", "", true, "", {"img_4.tif", "img_1.jpg", "img_2.jpg"}, {4}},
        // The image before the one whose /Width is 0 stays.
        {"width-out-of-range.pdf", "", true, "image 2: /Width 0 out of range", {"img_1.jpg"}, {}},
        {"with-font.pdf", "", false, "", {"img_1.jpg"}, {}},
        {"encrypted.pdf", "file encrypted: ", false, "", {}, {}},
        {"no-pages.pdf", "no pages found in pdf: ", false, "", {}, {}},
        {"not-a-pdf.pdf", "file corrupted: ", false, "", {}, {}},
    };
    const std::string dir = wyr_test::sourceDir() + "/fuzz/corpus/unpacker_fuzz/";
    for (const Expected& s : seeds) {
        SCOPED_TRACE(s.file);
        ASSERT_TRUE(wyr_test::fileExists(dir + s.file));
        const WyrUnpackOutcome o = outcomeOf(dir + s.file);
        EXPECT_EQ(o.refusal.substr(0, s.refusal.size()), s.refusal);
        EXPECT_EQ(o.opened, s.refusal.empty());
        if (!o.opened) continue;
        EXPECT_EQ(o.imageOnly, s.imageOnly);
        EXPECT_EQ(o.walkFailure, s.walkFailure);
        EXPECT_EQ(o.listedNames, s.files);
        std::vector<int> compressions;
        for (const WyrUnpackedFile& f : o.files)
            if (f.compression != 0) compressions.push_back(f.compression);
        EXPECT_EQ(compressions, s.compressions);
    }
}

} // namespace
