// libFuzzer target over the image-header readers (built by fuzz/CMakeLists.txt, run
// by scripts/fuzz). An outcome that breaks the invariants stops the run like a crash.
#include "image_fuzz_entry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!wyrFuzzReadImage(data, size).consistent()) std::abort();
    return 0;
}
