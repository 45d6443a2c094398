// wyrtool mmr IN.pbm OUT.g4: codes a bilevel image with the MMR page coder and writes
// the raw Group 4 data (no TIFF or PDF around it). PBM black is T.4 black.
#include "InputFiles.h"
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
    InputFiles inputs;
    std::string why;
    SourceFile* in = inputs.open(args[0], &why);
    if (in == nullptr) return fail(NAME, BAD_INPUT, why);
    if (!(why = OutputFile::refusal(args[1], inputs)).empty()) return fail(NAME, BAD_INPUT, why);
    // The coder takes a zero byte as black and any other as white.
    BilevelImage image;
    if (!readPbm(*in, &image, &why, 0, 255)) return fail(NAME, BAD_INPUT, why);
    in->close();
    OutputFile out(args[1]);
    if (!out.ok()) return fail(NAME, FAILED, out.error());
    const int result = encoding_main(3, 0, image.pixels.data(), out.file(), image.width, image.height);
    if (result != 1) {
        // The coder fails when its file does (the reason is the file's), or for want of memory.
        return fail(NAME, FAILED,
            out.close() ? "coding failed (encoding_main returned " + std::to_string(result) + ")"
                        : out.error());
    }
    if (!out.commit()) return fail(NAME, FAILED, out.error());
    return OK;
}

const Registrar registrar({NAME, "IN.pbm OUT.g4",
    "codes a bilevel PBM image as CCITT Group 4 (MMR) data; writes the raw code stream",
    "  IN.pbm         a raw (P4) or plain (P1) PBM image; its black is T.4 black\n"
    "  OUT.g4         the ITU-T T.6 code stream: every row coded against the row above, then\n"
    "                 EOFB; no TIFF or PDF around it, so a decoder needs the image's width\n"
    "                 and height\n",
    run});

} // namespace
} // namespace wyrtool
