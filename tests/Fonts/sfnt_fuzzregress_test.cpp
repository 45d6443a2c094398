// Replays the sfnt fuzz seeds and every crash file the fuzzer found through the same
// entry function as the libFuzzer target (fuzz/sfnt_fuzz_entry.h).
#include "../../fuzz/sfnt_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SfntFuzzRegression, SeedsAndCrashFilesRunClean)
{
    const std::string root = wyr_test::sourceDir() + "/fuzz";
    std::vector<std::string> all = wyr_test::filesIn(root + "/corpus/sfnt_fuzz");
    EXPECT_FALSE(all.empty()) << "no seeds in " << root << "/corpus/sfnt_fuzz";
    for (const std::string& f : wyr_test::filesIn(root + "/crashes/sfnt_fuzz"))
        all.push_back(f);
    for (const std::string& f : all) {
        SCOPED_TRACE(f);
        const std::string bytes = wyr_test::readFile(f);
        EXPECT_EQ(wyrFuzzSfnt(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace
