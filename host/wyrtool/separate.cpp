// wyrtool separate IN.jpg OUTDIR [--reduction 1..3]: decodes a JPEG scan and splits it
// into the three layers of a compact page, as the document interface does; writes
// OUTDIR/mask.pbm (full size, text black), OUTDIR/background.ppm (.pgm for a gray
// scan) and OUTDIR/foreground.ppm (.pgm).
#include "InputFiles.h"
#include "Netpbm.h"
#include "OutputFile.h"
#include "WyrtoolCommand.h"

#include "Enhancements/JPEG/JpegMemory.h"
#include "Enhancements/MRC/mrc.h"
#include "ObjectModel/SourceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace wyrtool {
namespace {

const char NAME[] = "separate";
// Scans larger than this are refused before any pixel memory is taken: 2^28 pixels
// (for instance 16384 x 16384) is more than an A1 page at 600 dpi, and the separation
// holds about 5 bytes per pixel besides the decoded scan.
const std::uint64_t MAX_PIXELS = std::uint64_t(1) << 28;
const int FOREGROUND_FACTOR = 6;

int run(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    int reduction = 3;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--reduction") {
            if (i + 1 >= args.size() || (args[i + 1] != "1" && args[i + 1] != "2" && args[i + 1] != "3"))
                return fail(NAME, BAD_INPUT, "--reduction takes 1, 2 or 3");
            reduction = args[++i][0] - '0';
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return fail(NAME, BAD_INPUT, "expected IN.jpg OUTDIR [--reduction 1..3]");
    const std::string& in = positional[0];
    const std::string& dir = positional[1];
    // The document interface's background reduction: 1 keeps a quarter of the
    // resolution, 2 a third, 3 a half.
    const int backgroundFactor = reduction == 1 ? 4 : (reduction == 2 ? 3 : 2);

    // The scan is read whole (a regular file only) and decoded from memory.
    InputFiles inputs;
    std::string why;
    SourceFile* scan = inputs.open(in, &why);
    if (scan == nullptr) return fail(NAME, BAD_INPUT, why);
    std::string bytes;
    if (!scan->readAll(bytes))
        return fail(NAME, BAD_INPUT, "cannot read " + in + ": " + std::strerror(errno));
    scan->close();
    struct stat st;
    const bool dirExists = ::stat(dir.c_str(), &st) == 0;
    if (dirExists && !S_ISDIR(st.st_mode)) return fail(NAME, BAD_INPUT, dir + " is not a folder");
    // Warnings (a truncated or corrupt stream, which libjpeg would patch over) count
    // as errors; libjpeg's message becomes the one line of the failure.
    JpegMessages messages;
    messages.warningsFail = true;
    messages.toStandardError = false;
    JpegDecoder jpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), messages);
    JpegHeader header;
    if (!jpeg.readHeader(header)) return fail(NAME, BAD_INPUT, in + ": bad JPEG: " + jpeg.failure());
    if (header.colourSpace == 4)
        return fail(NAME, BAD_INPUT, in + ": CMYK and YCCK JPEG scans are not supported");
    const int width = header.width;
    const int height = header.height;
    const int components = jpeg.outputComponents();
    const char* ext = components == 1 ? ".pgm" : ".ppm";
    const std::vector<std::string> paths
        = {dir + "/mask.pbm", dir + "/background" + ext, dir + "/foreground" + ext};
    for (const std::string& path : paths)
        if (!(why = OutputFile::refusal(path, inputs)).empty()) return fail(NAME, BAD_INPUT, why);
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > MAX_PIXELS) {
        return fail(NAME, BAD_INPUT,
            in + ": " + std::to_string(width) + " x " + std::to_string(height) + " pixels is more than the "
                + std::to_string(MAX_PIXELS) + " this tool separates");
    }
    if (width < FOREGROUND_FACTOR || height < FOREGROUND_FACTOR) {
        return fail(NAME, BAD_INPUT,
            in + ": " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels is too small for a foreground layer (6 x 6 pixels at least)");
    }
    std::vector<unsigned char> source(static_cast<std::size_t>(pixels) * components);
    if (!jpeg.decode(source.data())) return fail(NAME, BAD_INPUT, in + ": bad JPEG: " + jpeg.failure());
    std::string().swap(bytes);

    const int bw = width / backgroundFactor;
    const int bh = height / backgroundFactor;
    const int fw = width / FOREGROUND_FACTOR;
    const int fh = height / FOREGROUND_FACTOR;
    std::vector<unsigned char> background(static_cast<std::size_t>(bw) * bh * components);
    std::vector<unsigned char> foreground(static_cast<std::size_t>(fw) * fh * components);
    std::vector<unsigned char> mask(static_cast<std::size_t>(pixels));
    const int result = fnMRC_Encoder(source.data(), width, height, components, backgroundFactor,
        FOREGROUND_FACTOR, background.data(), foreground.data(), mask.data());
    if (result != 1)
        return fail(
            NAME, FAILED, "separation failed (fnMRC_Encoder returned " + std::to_string(result) + ")");

    bool madeDir = false;
    if (!dirExists) {
        if (::mkdir(dir.c_str(), 0777) != 0)
            return fail(NAME, FAILED, "cannot create " + dir + ": " + std::strerror(errno));
        madeDir = true;
    }
    std::string failure;
    {
        OutputFile maskFile(paths[0]);
        OutputFile backgroundFile(paths[1]);
        OutputFile foregroundFile(paths[2]);
        OutputFile* files[] = {&maskFile, &backgroundFile, &foregroundFile};
        // Mask 1 (text) is PBM black. Every layer is written whole before the first is
        // put in place; a failure leaves the folder as it was.
        bool ok = maskFile.write(pbmBytes(width, height, mask.data(), true))
            && backgroundFile.write(pnmBytes(bw, bh, components, background.data()))
            && foregroundFile.write(pnmBytes(fw, fh, components, foreground.data()));
        for (OutputFile* file : files)
            ok = ok && file->close();
        for (OutputFile* file : files)
            ok = ok && file->commit();
        if (!ok) {
            for (OutputFile* file : files)
                if (failure.empty()) failure = file->error();
            if (failure.empty()) failure = "cannot write the layers into " + dir;
        }
    }
    if (!failure.empty()) {
        // The temporary files are gone with the OutputFile objects.
        if (madeDir) ::rmdir(dir.c_str());
        return fail(NAME, FAILED, failure);
    }
    return OK;
}

const Registrar registrar({NAME, "IN.jpg OUTDIR [--reduction 1..3]",
    "splits a JPEG scan into the layers of a compact page: OUTDIR/mask.pbm (text black), "
    "background and foreground .ppm (.pgm for gray scans); reduction as the document interface's (default 3)",
    "  IN.jpg         a grayscale or RGB JPEG scan (not CMYK), at least 6 x 6 pixels\n"
    "  OUTDIR         the folder the three layers are written into (made when missing):\n"
    "                 mask.pbm at the scan's size, background and foreground .ppm (.pgm\n"
    "                 for a gray scan)\n"
    "  --reduction 1..3\n"
    "                 the background's resolution: 1 a quarter of the scan's, 2 a third,\n"
    "                 3 a half (the default); the foreground is always at a sixth\n",
    run});

} // namespace
} // namespace wyrtool
