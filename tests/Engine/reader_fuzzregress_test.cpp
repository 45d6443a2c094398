// Replays the reader's fuzz seeds and every crash file the fuzzer found through the
// same entry function as the libFuzzer target (fuzz/reader_fuzz_entry.h).
#include "../../fuzz/reader_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ReaderFuzzRegression, SeedsAndCrashFilesRunClean)
{
    const std::string root = wyr_test::sourceDir() + "/fuzz";
    std::vector<std::string> seeds = wyr_test::filesIn(root + "/corpus/reader_fuzz");
    EXPECT_FALSE(seeds.empty()) << "no seeds in " << root << "/corpus/reader_fuzz";
    std::vector<std::string> all = seeds;
    for (const std::string& f : wyr_test::filesIn(root + "/crashes/reader_fuzz"))
        all.push_back(f);
    for (const std::string& f : all) {
        SCOPED_TRACE(f);
        const std::string bytes = wyr_test::readFile(f);
        EXPECT_EQ(wyrFuzzReadPdf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace
