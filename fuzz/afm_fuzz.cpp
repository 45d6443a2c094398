// libFuzzer target over the AFM reader and the custom encodings of the font tables
// (built by fuzz/CMakeLists.txt, run by scripts/fuzz).
#include "afm_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return wyrFuzzReadAfm(data, size);
}
