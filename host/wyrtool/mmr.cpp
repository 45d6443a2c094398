// wyrtool mmr IN.pbm OUT.g4: codes a bilevel image with the MMR page coder and writes
// the raw Group 4 data (no TIFF or PDF around it). PBM black is T.4 black.
#include "Netpbm.h"
#include "OutputFile.h"
#include "WyrtoolCommand.h"

#include "Enhancements/MRC/mmr.h"

namespace wyrtool {
namespace {

const char NAME[] = "mmr";

int run(const std::vector<std::string>& args)
{
    if (args.size() != 2) return fail(NAME, BAD_INPUT, "expected IN.pbm OUT.g4");
    // The coder takes a zero byte as black and any other as white.
    BilevelImage image;
    std::string error;
    if (!readPbm(args[0], &image, &error, 0, 255)) return fail(NAME, BAD_INPUT, error);
    OutputFile out(args[1]);
    if (!out.ok()) return fail(NAME, FAILED, out.error());
    const int result = encoding_main(3, 0, image.pixels.data(), out.file(), image.width, image.height);
    if (result != 1) {
        return fail(NAME, FAILED,
            "coding failed (encoding_main returned " + std::to_string(result) + "): cannot write " + args[1]);
    }
    if (!out.commit()) return fail(NAME, FAILED, out.error());
    return OK;
}

const Registrar registrar({NAME, "IN.pbm OUT.g4",
    "codes a bilevel PBM image as CCITT Group 4 (MMR) data; writes the raw code stream", run});

} // namespace
} // namespace wyrtool
