// libFuzzer target over the sfnt parser and the subsetter (built by
// fuzz/CMakeLists.txt, run by scripts/fuzz).
#include "sfnt_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return wyrFuzzSfnt(data, size);
}
