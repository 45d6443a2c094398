// libFuzzer target over the PDF reader (built by fuzz/CMakeLists.txt, run by
// scripts/fuzz). An outcome that breaks the reader's invariants stops the run like
// a crash.
#include "reader_fuzz_entry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!wyrFuzzReadPdfOutcome(data, size).consistent()) std::abort();
    return 0;
}
