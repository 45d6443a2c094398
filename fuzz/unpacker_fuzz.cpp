// libFuzzer target over the image extractor behind FromPDF (built by
// fuzz/CMakeLists.txt, run by scripts/fuzz). An outcome that breaks the invariants
// stops the run like a crash.
#include "unpacker_fuzz_entry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!wyrFuzzUnpackImages(data, size).consistent()) std::abort();
    return 0;
}
