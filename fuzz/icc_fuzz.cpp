// libFuzzer target over the ICC profile checks of PDF/A documents (built by
// fuzz/CMakeLists.txt, run by scripts/fuzz). An outcome that breaks the invariants
// stops the run like a crash.
#include "icc_fuzz_entry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!wyrFuzzReadIcc(data, size).consistent()) std::abort();
    return 0;
}
