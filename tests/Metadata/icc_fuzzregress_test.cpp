// Replays the ICC profile fuzz seeds and every crash file the fuzzer found through
// the same entry function as the libFuzzer target (fuzz/icc_fuzz_entry.h): each
// outcome keeps the entry's invariants, and each seed gives what it was made for.
#include "../../fuzz/icc_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WyrIccOutcome outcomeOf(const std::string& path)
{
    const std::string bytes = wyr_test::readFile(path);
    return wyrFuzzReadIcc(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(IccFuzzRegression, SeedsAndCrashFilesKeepTheInvariants)
{
    for (const std::string& f : wyr_test::fuzzInputs("icc_fuzz")) {
        SCOPED_TRACE(f);
        const WyrIccOutcome o = outcomeOf(f);
        EXPECT_TRUE(o.consistent()) << o.size << " bytes, Gen " << o.generated << " (" << o.genRefusal
                                    << "), " << o.components << " components, PDF/A-1 refusal ("
                                    << o.pdfaRefusal << "), stream " << o.streamMade << " ("
                                    << o.streamRefusal << ") /N " << o.streamN << " data " << o.streamData
                                    << ", InsertIccProf " << o.insertResult << " intent " << o.intentStream;
    }
}

TEST(IccFuzzRegression, SeedsGiveWhatTheyWereMadeFor)
{
    const std::string refusal = "ICCprof::PdfA1Refusal ::: ICC profile ";
    struct Expected {
        const char* file;
        int components; // -1: Gen refuses the bytes
        std::string pdfaRefusal;
        int insertResult;
    } seeds[] = {
        {"rgb-display.icc", 3, "", 0},
        {"gray-output.icc", 1, "", 0},
        {"cmyk-output.icc", 4, "", 0},
        {"version4.icc", 3, refusal + "version 4 or later is not allowed in PDF/A-1", 2},
        {"scanner-class.icc", 3, refusal + "is neither an output (prtr) nor a display (mntr) device profile",
            2},
        {"lab-space.icc", 3, refusal + "colour space is not gray, RGB or CMYK", 2},
        // Two components: Gen takes it, PDF/A-1 and the profile stream do not.
        {"two-colour.icc", 2, refusal + "colour space is not gray, RGB or CMYK", 2},
        // Signatures are case-sensitive: "rgb " is no colour space of the table.
        {"lower-case-space.icc", 0, refusal + "colour space is not gray, RGB or CMYK", 2},
        {"size-field-wrong.icc", 3,
            refusal + "size in its header does not match the file (truncated or padded profile)", 2},
        {"header-127.icc", -1, "", 2},
        {"header-40.icc", -1, "", 2},
        {"no-signature.icc", -1, "", 2},
    };
    const std::string dir = wyr_test::sourceDir() + "/fuzz/corpus/icc_fuzz/";
    for (const Expected& s : seeds) {
        SCOPED_TRACE(s.file);
        ASSERT_TRUE(wyr_test::fileExists(dir + s.file));
        const WyrIccOutcome o = outcomeOf(dir + s.file);
        EXPECT_EQ(o.generated, s.components >= 0);
        EXPECT_EQ(o.components, s.components);
        EXPECT_EQ(o.pdfaRefusal, s.pdfaRefusal);
        EXPECT_EQ(o.insertResult, s.insertResult);
    }
}

} // namespace
