// Replays the separator's and the MMR coder's fuzz seeds and every crash file the fuzzer
// found through the same entry function as the libFuzzer target (fuzz/mrc_fuzz_entry.h).
#include "../../fuzz/mrc_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(MrcFuzzRegression, SeedsAndCrashFilesRunClean)
{
    const std::filesystem::path root = wyr_test::sourceDir() + "/fuzz";
    std::vector<std::string> files;
    for (const char* dir : {"corpus/mrc_fuzz", "crashes/mrc_fuzz"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root / dir, ec))
            if (e.path().filename() != ".gitkeep") files.push_back(e.path().string());
    }
    EXPECT_GE(files.size(), 5u) << "seeds missing in " << root / "corpus/mrc_fuzz";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string bytes = wyr_test::readFile(f);
        EXPECT_EQ(mrc_fuzz::run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace
