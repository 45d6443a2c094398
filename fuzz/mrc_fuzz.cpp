// libFuzzer target over the layer separator and the MMR coder (built by
// fuzz/CMakeLists.txt, run by scripts/fuzz).
#include "mrc_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return mrc_fuzz::run(data, size);
}
