// Replays the PDF/A claim fuzz seeds and every crash file the fuzzer found through
// the same entry function as the libFuzzer target (fuzz/pdfaclaim_fuzz_entry.h):
// each outcome keeps the entry's invariants, and each seed gives what it was made
// for.
#include "../../fuzz/pdfaclaim_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WyrClaimOutcome outcomeOf(const std::string& path)
{
    const std::string bytes = wyr_test::readFile(path);
    return wyrFuzzClaimPdfA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(PdfaClaimFuzzRegression, SeedsAndCrashFilesKeepTheInvariants)
{
    for (const std::string& f : wyr_test::fuzzInputs("pdfaclaim_fuzz")) {
        SCOPED_TRACE(f);
        const WyrClaimOutcome o = outcomeOf(f);
        EXPECT_TRUE(o.consistent()) << "read " << o.read << ", encrypted " << o.sourceEncrypted << ", claims "
                                    << o.claims << "/" << o.claimsAgain << ", marker " << o.markerInMetadata
                                    << ", EncryptPDFFile " << o.result << " (" << o.failure << "), output "
                                    << o.outputExists << " reads " << o.outputReads << " encrypted "
                                    << o.outputEncrypted << ", stray files " << o.strayFiles;
    }
}

TEST(PdfaClaimFuzzRegression, SeedsGiveWhatTheyWereMadeFor)
{
    struct Expected {
        const char* file;
        bool claims;
        int result;          // of EncryptPDFFile
        const char* failure; // a part of the reason, "" when encrypted
    } seeds[] = {
        {"no-metadata.pdf", false, 0, ""},
        {"xmp-no-claim.pdf", false, 0, ""},
        {"metadata-not-stream.pdf", false, 0, ""},
        // The claim plain, Flate-coded (as a name or a one-element array) and in a
        // Flate stream cut short before its end.
        {"claim-plain.pdf", true, 2, "claims PDF/A"},
        {"claim-flate.pdf", true, 2, "claims PDF/A"},
        {"claim-flate-array.pdf", true, 2, "claims PDF/A"},
        {"claim-flate-cut.pdf", true, 2, "claims PDF/A"},
        // A packet under another filter, a chain of two, or damaged Flate data shows
        // no claim.
        {"claim-other-filter.pdf", false, 0, ""},
        {"claim-two-filters.pdf", false, 0, ""},
        {"claim-broken-flate.pdf", false, 0, ""},
        // An encrypted source is refused as such before its claim is looked at.
        {"claim-encrypted.pdf", true, 2, "the document is encrypted"},
    };
    const std::string dir = wyr_test::sourceDir() + "/fuzz/corpus/pdfaclaim_fuzz/";
    for (const Expected& s : seeds) {
        SCOPED_TRACE(s.file);
        ASSERT_TRUE(wyr_test::fileExists(dir + s.file));
        const WyrClaimOutcome o = outcomeOf(dir + s.file);
        EXPECT_TRUE(o.read);
        EXPECT_EQ(o.claims, s.claims);
        EXPECT_EQ(o.result, s.result) << o.failure;
        if (*s.failure != '\0') {
            EXPECT_NE(o.failure.find(s.failure), std::string::npos) << o.failure;
        }
    }
}

} // namespace
