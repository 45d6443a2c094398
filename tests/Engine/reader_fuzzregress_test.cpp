// Replays the reader's fuzz seeds and every crash file the fuzzer found through the
// same entry function as the libFuzzer target (fuzz/reader_fuzz_entry.h): each
// outcome keeps the entry's invariants, and each seed gives what it was made for.
#include "../../fuzz/reader_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

WyrReadOutcome outcomeOf(const std::string& path)
{
    const std::string bytes = wyr_test::readFile(path);
    return wyrFuzzReadPdfOutcome(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ReaderFuzzRegression, SeedsAndCrashFilesKeepTheInvariants)
{
    for (const std::string& f : wyr_test::fuzzInputs("reader_fuzz")) {
        SCOPED_TRACE(f);
        const WyrReadOutcome o = outcomeOf(f);
        EXPECT_TRUE(o.consistent()) << "read " << o.read << ", pages " << o.pagesFound << " of " << o.pages
                                    << ", longest stream " << o.longestStream << " of " << o.inputSize;
    }
}

TEST(ReaderFuzzRegression, SeedsGiveWhatTheyWereMadeFor)
{
    struct Expected {
        bool read;
        int pages;
    };
    // Sound files, a hybrid and an updated file, a stream whose /Length is negative
    // (cut to what is there), a /Prev naming its own section and odd tokens are read;
    // a page tree that is its own kid, arrays nested past the depth limit, a
    // cross-reference subsection larger than the file and a bare header are not.
    const std::map<std::string, Expected> seeds = {
        {"classic.pdf", {true, 1}},
        {"hybrid.pdf", {true, 1}},
        {"update.pdf", {true, 1}},
        {"length-negative.pdf", {true, 1}},
        {"prev-self.pdf", {true, 1}},
        {"tokens.pdf", {true, 1}},
        {"kid-own-parent.pdf", {false, 0}},
        {"nested-arrays.pdf", {false, 0}},
        {"huge-subsection.pdf", {false, 0}},
        {"only-header.pdf", {false, 0}},
    };
    const std::string dir = wyr_test::sourceDir() + "/fuzz/corpus/reader_fuzz/";
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.first);
        ASSERT_TRUE(wyr_test::fileExists(dir + s.first));
        const WyrReadOutcome o = outcomeOf(dir + s.first);
        EXPECT_EQ(o.read, s.second.read);
        EXPECT_EQ(o.pages, s.second.pages);
    }
}

} // namespace
