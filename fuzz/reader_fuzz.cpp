// libFuzzer target over the PDF reader (built by fuzz/CMakeLists.txt, run by
// scripts/fuzz).
#include "reader_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return wyrFuzzReadPdf(data, size);
}
