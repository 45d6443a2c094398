// libFuzzer target over the JBIG2 encoder (built by fuzz/CMakeLists.txt, run by
// scripts/fuzz).
#include "jbig2_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return jb2_fuzz::run(data, size);
}
