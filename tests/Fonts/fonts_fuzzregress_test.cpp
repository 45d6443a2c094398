// Replays the AFM fuzz seeds and every crash file the fuzzer found through the same
// entry function as the libFuzzer target (fuzz/afm_fuzz_entry.h).
#include "../../fuzz/afm_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(AfmFuzzRegression, SeedsAndCrashFilesRunClean)
{
    const std::string root = wyr_test::sourceDir() + "/fuzz";
    size_t seeds = 0;
    for (const char* folder : {"/corpus/afm_fuzz", "/crashes/afm_fuzz"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(root + folder, ec)) {
            if (entry.path().filename() == ".gitkeep") continue;
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = wyr_test::readFile(entry.path().string());
            EXPECT_EQ(wyrFuzzReadAfm(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            if (std::string(folder) == "/corpus/afm_fuzz") ++seeds;
        }
    }
    EXPECT_GE(seeds, 4u) << "seeds missing in " << root << "/corpus/afm_fuzz";
}
