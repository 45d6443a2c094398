// Replays the JBIG2 encoder's fuzz seeds and every crash file the fuzzer found through
// the same entry function as the libFuzzer target (fuzz/jbig2_fuzz_entry.h).
#include "../../fuzz/jbig2_fuzz_entry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Jbig2FuzzRegression, SeedsAndCrashFilesRunClean)
{
    const std::string root = wyr_test::sourceDir() + "/fuzz";
    std::vector<std::string> files = wyr_test::filesIn(root + "/corpus/jbig2_fuzz");
    for (const std::string& f : wyr_test::filesIn(root + "/crashes/jbig2_fuzz"))
        files.push_back(f);
    EXPECT_GE(files.size(), 8u) << "seeds missing in " << root << "/corpus/jbig2_fuzz";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string bytes = wyr_test::readFile(f);
        EXPECT_EQ(jb2_fuzz::run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace
