// The layer separator's and the MMR coder's fuzz entry: the input's first bytes choose
// the image size, the component count and the two reduction factors; the rest are the
// samples (repeated when short). Every input must separate (result 1) into a mask of
// only 0 and 1, and the mask's MMR code stream must equal libtiff's Group 4 coding of
// the same mask byte for byte. Shared by the libFuzzer target (mrc_fuzz.cpp) and the
// regression test that replays the seeds and the crash files.
#pragma once

#include "Enhancements/MRC/mmr.h"
#include "Enhancements/MRC/mrc.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace mrc_fuzz {

inline void quiet(const char*, const char*, va_list) {}

// libtiff's Group 4 coding of a mask (a zero byte black, as the MMR coder takes it),
// through a one-strip TIFF in a private temporary file.
inline std::string libtiffG4(const std::vector<unsigned char>& mask, int width, int height)
{
    char path[] = "/tmp/mrc_fuzz_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return "no temporary file";
    ::close(fd);
    std::string strip = "libtiff failed";
    if (TIFF* t = TIFFOpen(path, "w")) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        std::vector<unsigned char> packed(rowBytes * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (mask[static_cast<size_t>(y) * width + x] == 0)
                    packed[y * rowBytes + x / 8] |= 0x80 >> (x % 8);
        TIFFWriteEncodedStrip(t, 0, packed.data(), static_cast<tmsize_t>(packed.size()));
        TIFFClose(t);
    }
    if (TIFF* t = TIFFOpen(path, "r")) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts != nullptr) {
            strip.resize(static_cast<size_t>(counts[0]));
            TIFFReadRawStrip(t, 0, &strip[0], static_cast<tmsize_t>(strip.size()));
        }
        TIFFClose(t);
    }
    ::unlink(path);
    return strip;
}

inline int run(const uint8_t* data, size_t size)
{
    if (size < 7) return 0;
    const int width = 1 + ((data[0] | (data[1] << 8)) % 600);
    const int height = 1 + ((data[2] | (data[3] << 8)) % 400);
    const int components = (data[4] & 1) ? 3 : 1;
    const int bgFactor = 1 + (data[5] % 5);
    const int fgFactor = 1 + (data[6] % 8);
    const uint8_t* samples = data + 7;
    const size_t n = size - 7;
    std::vector<unsigned char> src(static_cast<size_t>(width) * height * components, 255);
    if (n > 0)
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = samples[i % n];

    std::vector<unsigned char> bg(
        static_cast<size_t>(width / bgFactor) * (height / bgFactor) * components + 1);
    std::vector<unsigned char> fg(
        static_cast<size_t>(width / fgFactor) * (height / fgFactor) * components + 1);
    std::vector<unsigned char> mask(static_cast<size_t>(width) * height);
    if (fnMRC_Encoder(
            src.data(), width, height, components, bgFactor, fgFactor, bg.data(), fg.data(), mask.data())
        != 1)
        std::abort();
    for (unsigned char m : mask)
        if (m > 1) std::abort();

    char* out = nullptr;
    size_t outSize = 0;
    std::FILE* mem = open_memstream(&out, &outSize);
    if (mem == nullptr) return 0;
    const int result = encoding_main(3, 0, mask.data(), mem, width, height);
    std::fclose(mem);
    const std::string ours(out, outSize);
    std::free(out);
    if (result != 1) std::abort();
    TIFFSetErrorHandler(quiet);
    TIFFSetWarningHandler(quiet);
    if (ours != libtiffG4(mask, width, height)) std::abort();
    return 0;
}

} // namespace mrc_fuzz
