// The compact-page coders in-process, for bench/mrc.sh:
//   mrc_bench mmr PAGE.tif REPEATS
//     the best time of encoding_main and of libtiff's Group 4 coder over the same
//     page (each from its own input form, already in memory, into a file), and
//     whether their code streams are equal: "ours_ms libtiff_ms equal bytes"
//   mrc_bench separate PAGE.jpg REPEATS
//     the best time of fnMRC_Encoder on the decoded page (reduction 3): "ms"
//   mrc_bench paper PAGE.jpg REPEATS
//     the best times of fnMRC_Encoder on the decoded page and of its paper step alone
//     (fnPaperNormalization on the page's gray images): "separate_ms paper_ms"
#include "Enhancements/MRC/mmr.h"
#include "Enhancements/MRC/mrc.h"

#include "../tests/MRC/SeparationFixtures.h"

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string readAll(std::FILE* f)
{
    std::string s;
    std::rewind(f);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

int benchMmr(const char* path, int repeats)
{
    TIFF* in = TIFFOpen(path, "r");
    if (in == nullptr) return 1;
    uint32_t w = 0, h = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
    const tmsize_t line = TIFFScanlineSize(in);
    std::vector<unsigned char> packed(static_cast<size_t>(line) * h);
    for (uint32_t y = 0; y < h; ++y)
        if (TIFFReadScanline(in, &packed[static_cast<size_t>(y) * line], y, 0) != 1) return 1;
    TIFFClose(in);
    // Ours takes a byte per pixel, non-zero white; a set bit is black.
    std::vector<unsigned char> bytes(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            bytes[static_cast<size_t>(y) * w + x]
                = (packed[static_cast<size_t>(y) * line + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;

    double ours = 1e30, theirs = 1e30;
    std::string ourBytes, theirBytes;
    for (int i = 0; i < repeats; ++i) {
        std::FILE* f = std::tmpfile();
        const double t0 = nowMs();
        if (encoding_main(3, 0, bytes.data(), f, static_cast<int>(w), static_cast<int>(h)) != 1) return 1;
        const double t1 = nowMs();
        ours = std::min(ours, t1 - t0);
        if (i == 0) ourBytes = readAll(f);
        std::fclose(f);
    }
    const std::string out
        = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/mrc_bench.tif";
    for (int i = 0; i < repeats; ++i) {
        const double t0 = nowMs();
        TIFF* t = TIFFOpen(out.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        TIFFWriteEncodedStrip(t, 0, packed.data(), static_cast<tmsize_t>(packed.size()));
        TIFFClose(t);
        const double t1 = nowMs();
        theirs = std::min(theirs, t1 - t0);
    }
    TIFF* t = TIFFOpen(out.c_str(), "r");
    uint64_t* counts = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    theirBytes.resize(static_cast<size_t>(counts[0]));
    TIFFReadRawStrip(t, 0, &theirBytes[0], static_cast<tmsize_t>(theirBytes.size()));
    TIFFClose(t);
    std::remove(out.c_str());
    std::printf("%.3f %.3f %d %zu\n", ours, theirs, ourBytes == theirBytes ? 1 : 0, ourBytes.size());
    return 0;
}

int benchSeparate(const char* path, int repeats)
{
    const separation::Image page = separation::decodeJpeg(path);
    const int w = page.width, h = page.height, comps = page.components;
    const std::vector<unsigned char>& src = page.pixels;

    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        std::vector<unsigned char> bg(static_cast<size_t>(w / 2) * (h / 2) * comps);
        std::vector<unsigned char> fg(static_cast<size_t>(w / 6) * (h / 6) * comps);
        std::vector<unsigned char> mask(static_cast<size_t>(w) * h);
        const double t0 = nowMs();
        if (fnMRC_Encoder(src.data(), w, h, comps, 2, 6, bg.data(), fg.data(), mask.data()) != 1) return 1;
        best = std::min(best, nowMs() - t0);
    }
    std::printf("%.3f\n", best);
    return 0;
}

int benchPaper(const char* path, int repeats)
{
    const separation::Image page = separation::decodeJpeg(path);
    const int w = page.width, h = page.height, comps = page.components;
    const size_t pixels = static_cast<size_t>(w) * h;
    std::vector<unsigned char> gray(pixels), half(pixels);
    if (comps == 3)
        fnRGB2Y(page.pixels.data(), gray.data(), w, h);
    else
        gray = page.pixels;
    fnDecimation_Grayscale(gray.data(), w, h, half.data(), 2);

    double separate = 1e30, paper = 1e30;
    for (int i = 0; i < repeats; ++i) {
        std::vector<unsigned char> g = gray, hg = half;
        const double t0 = nowMs();
        if (fnPaperNormalization(g.data(), hg.data(), w, h) != 1) return 1;
        paper = std::min(paper, nowMs() - t0);
        std::vector<unsigned char> bg(static_cast<size_t>(w / 2) * (h / 2) * comps);
        std::vector<unsigned char> fg(static_cast<size_t>(w / 6) * (h / 6) * comps);
        std::vector<unsigned char> mask(pixels);
        const double t1 = nowMs();
        if (fnMRC_Encoder(page.pixels.data(), w, h, comps, 2, 6, bg.data(), fg.data(), mask.data()) != 1)
            return 1;
        separate = std::min(separate, nowMs() - t1);
    }
    std::printf("%.3f %.3f\n", separate, paper);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mrc_bench mmr PAGE.tif REPEATS | separate|paper PAGE.jpg REPEATS\n");
        return 2;
    }
    const std::string what = argv[1];
    const int repeats = std::max(1, std::atoi(argv[3]));
    if (what == "mmr") return benchMmr(argv[2], repeats);
    if (what == "separate") return benchSeparate(argv[2], repeats);
    if (what == "paper") return benchPaper(argv[2], repeats);
    return 2;
}
