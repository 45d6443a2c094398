// wyrtool separate IN.jpg OUTDIR [--reduction 1..3]: decodes a JPEG scan and splits it
// into the three layers of a compact page, as the document interface does; writes
// OUTDIR/mask.pbm (full size, text black), OUTDIR/background.ppm (.pgm for a gray
// scan) and OUTDIR/foreground.ppm (.pgm).
#include "Netpbm.h"
#include "OutputFile.h"
#include "WyrtoolCommand.h"

#include "Enhancements/MRC/mrc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

namespace wyrtool {
namespace {

const char NAME[] = "separate";
// Scans larger than this are refused before any pixel memory is taken: 2^28 pixels
// (for instance 16384 x 16384) is more than an A1 page at 600 dpi, and the separation
// holds about 5 bytes per pixel besides the decoded scan.
const std::uint64_t MAX_PIXELS = std::uint64_t(1) << 28;
const int FOREGROUND_FACTOR = 6;

// libjpeg's error manager with the way back to the reading function. Warnings (a
// truncated or corrupt stream, which libjpeg would patch over) count as errors.
struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo)
{
    JpegErrors* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->back, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) onError(cinfo);
}

// One JPEG decoding; the libjpeg state is released with the object.
class JpegDecoder {
public:
    explicit JpegDecoder(std::FILE* f)
    {
        cinfo_.err = jpeg_std_error(&errors_.pub);
        errors_.pub.error_exit = onError;
        errors_.pub.emit_message = onMessage;
        errors_.message[0] = '\0';
        jpeg_create_decompress(&cinfo_);
        jpeg_stdio_src(&cinfo_, f);
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&cinfo_); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header and chooses the output: gray scans stay gray, every other
    // colour space but CMYK and YCCK becomes RGB.
    bool readHeader(std::string* error)
    {
        if (setjmp(errors_.back)) {
            *error = std::string("bad JPEG: ") + errors_.message;
            return false;
        }
        jpeg_read_header(&cinfo_, TRUE);
        if (cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK) {
            *error = "CMYK and YCCK JPEG scans are not supported";
            return false;
        }
        cinfo_.out_color_space = cinfo_.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
        return true;
    }

    int width() const { return static_cast<int>(cinfo_.image_width); }
    int height() const { return static_cast<int>(cinfo_.image_height); }
    int components() const { return cinfo_.out_color_space == JCS_GRAYSCALE ? 1 : 3; }

    // Decodes the rows into pixels (width x height x components bytes).
    bool readPixels(unsigned char* pixels, std::string* error)
    {
        if (setjmp(errors_.back)) {
            *error = std::string("bad JPEG: ") + errors_.message;
            return false;
        }
        jpeg_start_decompress(&cinfo_);
        const std::size_t stride = static_cast<std::size_t>(cinfo_.output_width) * cinfo_.output_components;
        while (cinfo_.output_scanline < cinfo_.output_height) {
            JSAMPROW row = pixels + cinfo_.output_scanline * stride;
            jpeg_read_scanlines(&cinfo_, &row, 1);
        }
        jpeg_finish_decompress(&cinfo_);
        return true;
    }

private:
    jpeg_decompress_struct cinfo_;
    JpegErrors errors_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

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

    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(in.c_str(), "rb"));
    if (!f) return fail(NAME, BAD_INPUT, "cannot open " + in + ": " + std::strerror(errno));
    JpegDecoder jpeg(f.get());
    std::string error;
    if (!jpeg.readHeader(&error)) return fail(NAME, BAD_INPUT, in + ": " + error);
    const int width = jpeg.width();
    const int height = jpeg.height();
    const int components = jpeg.components();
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
    if (!jpeg.readPixels(source.data(), &error)) return fail(NAME, BAD_INPUT, in + ": " + error);
    f.reset();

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

    struct stat st;
    bool madeDir = false;
    if (::stat(dir.c_str(), &st) != 0) {
        if (::mkdir(dir.c_str(), 0777) != 0)
            return fail(NAME, FAILED, "cannot create " + dir + ": " + std::strerror(errno));
        madeDir = true;
    } else if (!S_ISDIR(st.st_mode)) {
        return fail(NAME, BAD_INPUT, dir + " is not a folder");
    }
    const char* ext = components == 1 ? ".pgm" : ".ppm";
    std::string failure;
    {
        OutputFile maskFile(dir + "/mask.pbm");
        OutputFile backgroundFile(dir + "/background" + ext);
        OutputFile foregroundFile(dir + "/foreground" + ext);
        OutputFile* files[] = {&maskFile, &backgroundFile, &foregroundFile};
        // Mask 1 (text) is PBM black.
        bool ok = maskFile.write(pbmBytes(width, height, mask.data(), true))
            && backgroundFile.write(pnmBytes(bw, bh, components, background.data()))
            && foregroundFile.write(pnmBytes(fw, fh, components, foreground.data()));
        for (OutputFile* file : files)
            ok = ok && file->close();
        std::vector<std::string> committed;
        for (OutputFile* file : files) {
            if (!ok) break;
            ok = file->commit();
            if (ok) committed.push_back(file->path());
        }
        if (!ok) {
            for (const std::string& path : committed)
                ::unlink(path.c_str());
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
    run});

} // namespace
} // namespace wyrtool
