// Replays the AFM fuzz seeds and every crash file the fuzzer found through the same
// entry function as the libFuzzer target (fuzz/afm_fuzz_entry.h).
#include "../../fuzz/afm_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(AfmFuzzRegression, SeedsAndCrashFilesRunClean)
{
    const std::string root = wyr_test::sourceDir() + "/fuzz";
    std::vector<std::string> all = wyr_test::filesIn(root + "/corpus/afm_fuzz");
    EXPECT_GE(all.size(), 4u) << "seeds missing in " << root << "/corpus/afm_fuzz";
    for (const std::string& f : wyr_test::filesIn(root + "/crashes/afm_fuzz"))
        all.push_back(f);
    for (const std::string& f : all) {
        SCOPED_TRACE(f);
        const std::string bytes = wyr_test::readFile(f);
        EXPECT_EQ(wyrFuzzReadAfm(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}
