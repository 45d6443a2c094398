// Pages for the separator tests, made by the tests themselves, and the checks they
// share: composing a page back from its three layers, PSNR, decoding a JPEG scan.
#pragma once

#include "Enhancements/JPEG/JpegMemory.h"
#include "Enhancements/MRC/mrc.h"
#include "ObjectModel/SourceFile.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace separation {

struct Image {
    int width = 0;
    int height = 0;
    int components = 3;
    std::vector<unsigned char> pixels;
    unsigned char* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * components]; }
    const unsigned char* at(int x, int y) const
    {
        return &pixels[(static_cast<size_t>(y) * width + x) * components];
    }
};

inline Image blank(int width, int height, int components, unsigned char value)
{
    Image im;
    im.width = width;
    im.height = height;
    im.components = components;
    im.pixels.assign(static_cast<size_t>(width) * height * components, value);
    return im;
}

inline void fillRect(Image& im, int x0, int y0, int w, int h, const std::vector<unsigned char>& colour)
{
    for (int y = y0; y < y0 + h && y < im.height; ++y)
        for (int x = x0; x < x0 + w && x < im.width; ++x)
            for (int c = 0; c < im.components; ++c)
                im.at(x, y)[c] = colour[static_cast<size_t>(c)];
}

// The three layers of one separation, sized as the composer sizes them.
struct Layers {
    int bgFactor = 2;
    int fgFactor = 6;
    int bw = 0, bh = 0, fw = 0, fh = 0;
    std::vector<unsigned char> bg, fg, mask;
    int result = -1;
};

inline Layers separate(const Image& im, int bgFactor = 2, int fgFactor = 6)
{
    Layers l;
    l.bgFactor = bgFactor;
    l.fgFactor = fgFactor;
    l.bw = im.width / bgFactor;
    l.bh = im.height / bgFactor;
    l.fw = im.width / fgFactor;
    l.fh = im.height / fgFactor;
    l.bg.assign(static_cast<size_t>(l.bw) * l.bh * im.components, 0);
    l.fg.assign(static_cast<size_t>(l.fw) * l.fh * im.components, 0);
    l.mask.assign(static_cast<size_t>(im.width) * im.height, 0);
    l.result = fnMRC_Encoder(im.pixels.data(), im.width, im.height, im.components, bgFactor, fgFactor,
        l.bg.data(), l.fg.data(), l.mask.data());
    return l;
}

// The page a reader draws from the layers: the foreground where the mask is set, the
// background elsewhere, both scaled back up (nearest cell; the remainders take the
// last cell).
inline Image compose(const Image& im, const Layers& l)
{
    Image out = blank(im.width, im.height, im.components, 0);
    for (int y = 0; y < im.height; ++y) {
        for (int x = 0; x < im.width; ++x) {
            const bool fore = l.mask[static_cast<size_t>(y) * im.width + x] != 0;
            const int f = fore ? l.fgFactor : l.bgFactor;
            const int cols = fore ? l.fw : l.bw;
            const int rows = fore ? l.fh : l.bh;
            const int cx = std::min(x / f, cols - 1);
            const int cy = std::min(y / f, rows - 1);
            const unsigned char* cell
                = (fore ? l.fg.data() : l.bg.data()) + (static_cast<size_t>(cy) * cols + cx) * im.components;
            for (int c = 0; c < im.components; ++c)
                out.at(x, y)[c] = cell[c];
        }
    }
    return out;
}

inline double psnr(const Image& a, const Image& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.pixels.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Decodes a JPEG scan as the composer does: gray stays gray, the rest becomes RGB.
inline Image decodeJpeg(const std::string& path)
{
    std::string bytes;
    SourceFile file;
    if (!file.open(path) || !file.readAll(bytes)) throw std::runtime_error("cannot read " + path);
    JpegDecoder decoder(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    JpegHeader header;
    if (!decoder.readHeader(header)) throw std::runtime_error(path + ": " + decoder.failure());
    Image im = blank(header.width, header.height, decoder.outputComponents(), 0);
    if (!decoder.decode(im.pixels.data())) throw std::runtime_error(path + ": " + decoder.failure());
    return im;
}

// A page of "text": rows of letter-like strokes (3 pixels wide) in the given colour on
// a light paper, with the lower quarter left blank.
inline Image textPage(
    int width, int height, int components, unsigned char paper, const std::vector<unsigned char>& ink)
{
    Image im = blank(width, height, components, paper);
    for (int line = 0; 60 + line * 40 < height * 3 / 4 - 30; ++line) {
        const int y0 = 60 + line * 40;
        for (int x0 = 40; x0 + 20 < width - 40; x0 += 26) {
            const int kind = (x0 / 26 + line) % 3;
            fillRect(im, x0, y0, 3, 24, ink);                // stem
            if (kind == 0) fillRect(im, x0, y0, 16, 3, ink); // top bar
            if (kind != 2) fillRect(im, x0, y0 + 21, 16, 3, ink);
            if (kind == 2) fillRect(im, x0 + 13, y0, 3, 24, ink);
        }
    }
    return im;
}

} // namespace separation
