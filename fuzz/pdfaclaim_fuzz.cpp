// libFuzzer target over the PDF/A claim reader on the road of EncryptPDFFile (built
// by fuzz/CMakeLists.txt, run by scripts/fuzz). An outcome that breaks the
// invariants stops the run like a crash.
#include "pdfaclaim_fuzz_entry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!wyrFuzzClaimPdfA(data, size).consistent()) std::abort();
    return 0;
}
