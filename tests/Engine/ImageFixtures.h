// Small image files made by the tests themselves: JPEG through libjpeg, TIFF through
// libtiff, and hand-laid TIFF bytes for the files libtiff refuses to write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}
#include <tiffio.h>

namespace fixtures {

struct JpegSpec {
    int width = 64;
    int height = 48;
    int components = 3;  // 1 gray, 3 RGB, 4 CMYK
    bool jfif = true;    // write a JFIF APP0 header
    int densityUnit = 1; // 0 aspect ratio, 1 dots per inch, 2 dots per cm
    int xDensity = 72;
    int yDensity = 72;
};

// pixels: the samples, interleaved, rows from the top; empty: a test pattern.
inline void writeJpeg(
    const std::string& path, const JpegSpec& spec, const std::vector<unsigned char>& pixels = {})
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(spec.width);
    c.image_height = static_cast<JDIMENSION>(spec.height);
    c.input_components = spec.components;
    c.in_color_space = spec.components == 1 ? JCS_GRAYSCALE
        : spec.components == 3              ? JCS_RGB
        : spec.components == 4              ? JCS_CMYK
                                            : JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    c.write_JFIF_header = spec.jfif ? TRUE : FALSE;
    c.density_unit = static_cast<UINT8>(spec.densityUnit);
    c.X_density = static_cast<UINT16>(spec.xDensity);
    c.Y_density = static_cast<UINT16>(spec.yDensity);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(spec.width * spec.components));
    while (c.next_scanline < c.image_height) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = pixels.empty() ? static_cast<JSAMPLE>((i * 7 + c.next_scanline * 3) & 0xFF)
                                    : pixels[c.next_scanline * row.size() + i];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

struct TiffSpec {
    uint32_t width = 200;
    uint32_t height = 120;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t compression = COMPRESSION_CCITTFAX4;
    uint32_t rowsPerStrip = 0; // 0: one strip
    bool resolution = true;
    uint16_t resolutionUnit = RESUNIT_INCH;
    float xResolution = 300.0f;
    float yResolution = 300.0f;
    int pages = 1;
    // Photometric 3 (palette): the gray levels of entries 0 and 1.
    uint16_t colormap[2] = {0, 65535};
};

// The pixel of a bilevel fixture: a pattern of bars and a diagonal, so that a
// shifted, inverted or lost row shows.
inline bool fixtureBit(uint32_t x, uint32_t y, int page)
{
    return ((x / 8 + y / 5 + static_cast<uint32_t>(page)) % 3 == 0) || x == y;
}

inline void writeTiff(const std::string& path, const TiffSpec& spec)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr) throw std::runtime_error("cannot write " + path);
    for (int page = 0; page < spec.pages; ++page) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, spec.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, spec.bitsPerSample);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spec.samplesPerPixel);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spec.photometric);
        uint16_t map[2] = {spec.colormap[0], spec.colormap[1]};
        if (spec.photometric == PHOTOMETRIC_PALETTE) TIFFSetField(t, TIFFTAG_COLORMAP, map, map, map);
        TIFFSetField(t, TIFFTAG_COMPRESSION, spec.compression);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip ? spec.rowsPerStrip : spec.height);
        if (spec.resolution) {
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, spec.resolutionUnit);
            TIFFSetField(t, TIFFTAG_XRESOLUTION, spec.xResolution);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, spec.yResolution);
        }
        if (spec.pages > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t, TIFFTAG_PAGENUMBER, page, spec.pages);
        }
        const tmsize_t line = TIFFScanlineSize(t);
        std::vector<unsigned char> row(static_cast<size_t>(line));
        for (uint32_t y = 0; y < spec.height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            if (spec.bitsPerSample == 1 && spec.samplesPerPixel == 1) {
                for (uint32_t x = 0; x < spec.width; ++x)
                    if (fixtureBit(x, y, page)) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            } else {
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = static_cast<unsigned char>(i + y);
            }
            if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
                throw std::runtime_error("cannot write a row of " + path);
        }
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

// Hand-laid little-endian TIFF of an uncompressed bilevel image with one strip per
// stripRows rows. badStrip >= 0 points that strip's offset past the end of the file.
inline std::string rawBilevelTiff(
    uint32_t width, uint32_t height, uint32_t stripRows, int badStrip, bool resolution)
{
    const uint32_t rowBytes = (width + 7) / 8;
    const uint32_t strips = (height + stripRows - 1) / stripRows;
    std::string pixels;
    for (uint32_t y = 0; y < height; ++y) {
        std::string row(rowBytes, '\0');
        for (uint32_t x = 0; x < width; ++x)
            if (fixtureBit(x, y, 0)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        pixels += row;
    }
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    auto u16 = [](std::string& s, uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };

    const uint32_t pixelsAt = 8;
    const uint32_t offsetsAt = pixelsAt + static_cast<uint32_t>(pixels.size());
    const uint32_t countsAt = offsetsAt + 4 * strips;
    const uint32_t rationalAt = countsAt + 4 * strips;
    const uint32_t ifdAt = rationalAt + 8;
    std::string file = "II";
    u16(file, 42);
    u32(file, ifdAt);
    file += pixels;
    for (uint32_t i = 0; i < strips; ++i)
        u32(file, static_cast<int>(i) == badStrip ? 0x7FFFFFF0u : pixelsAt + i * stripRows * rowBytes);
    for (uint32_t i = 0; i < strips; ++i) {
        uint32_t rows = std::min(stripRows, height - i * stripRows);
        u32(file, rows * rowBytes);
    }
    u32(file, 300);
    u32(file, 1);
    std::vector<Entry> entries = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, 1, 1},
        {259, 3, 1, 1},
        {262, 3, 1, 0},
        {273, 4, strips, strips == 1 ? pixelsAt : offsetsAt},
        {277, 3, 1, 1},
        {278, 4, 1, stripRows},
        {279, 4, strips, strips == 1 ? static_cast<uint32_t>(pixels.size()) : countsAt},
    };
    if (resolution) {
        entries.push_back({282, 5, 1, rationalAt});
        entries.push_back({283, 5, 1, rationalAt});
        entries.push_back({296, 3, 1, 2});
    }
    u16(file, static_cast<uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        u16(file, e.tag);
        u16(file, e.type);
        u32(file, e.count);
        u32(file, e.value);
    }
    u32(file, 0);
    return file;
}

} // namespace fixtures
