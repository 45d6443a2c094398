// Replays the JBIG2 encoder's fuzz seeds and every crash file the fuzzer found through
// the same entry function as the libFuzzer target (fuzz/jbig2_fuzz_entry.h).
#include "../../fuzz/jbig2_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Jbig2FuzzRegression, SeedsAndCrashFilesRunClean)
{
    const std::filesystem::path root = wyr_test::sourceDir() + "/fuzz";
    std::vector<std::string> files;
    for (const char* dir : {"corpus/jbig2_fuzz", "crashes/jbig2_fuzz"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root / dir, ec))
            if (e.path().filename() != ".gitkeep") files.push_back(e.path().string());
    }
    EXPECT_GE(files.size(), 8u) << "seeds missing in " << root / "corpus/jbig2_fuzz";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string bytes = wyr_test::readFile(f);
        EXPECT_EQ(jb2_fuzz::run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace
