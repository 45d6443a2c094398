// Pages for the separator tests, made by the tests themselves, and the checks they
// share: composing a page back from its three layers, PSNR, decoding a JPEG scan.
#pragma once

#include "Enhancements/JPEG/JpegMemory.h"
#include "Enhancements/MRC/mrc.h"
#include "ObjectModel/SourceFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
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

// A page of office print on white paper, made in code so that its layers can be pinned
// byte for byte: letter-like strokes with soft edges on paper of 250 with some noise,
// a shaded box of 200 with strokes in it, and a coloured logo.
inline Image officePage(int components)
{
    Image im = textPage(480, 360, components, 250, std::vector<unsigned char>(components, 25));
    fillRect(im, 40, 300, 400, 44, std::vector<unsigned char>(components, 200));
    for (int x0 = 60; x0 < 420; x0 += 26)
        fillRect(im, x0, 308, 3, 24, std::vector<unsigned char>(components, 30));
    if (components == 3) fillRect(im, 420, 12, 40, 40, {200, 40, 30});
    std::mt19937 rng(7);
    Image soft = im;
    for (int y = 1; y + 1 < im.height; ++y)
        for (int x = 1; x + 1 < im.width; ++x)
            for (int c = 0; c < components; ++c) {
                // A 3 x 3 blur: the edges of print are never sharp in a scan.
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += im.at(x + dx, y + dy)[c];
                const int noise = static_cast<int>(rng() % 9) - 4;
                soft.at(x, y)[c] = static_cast<unsigned char>(std::clamp(sum / 9 + noise, 0, 255));
            }
    return soft;
}

// FNV-1a, 64 bits: a fingerprint of a layer.
inline std::uint64_t fingerprint(const std::vector<unsigned char>& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// The page printed with the ink coverage `ink` (0 paper .. 255 full ink, one sample
// per pixel) on paper of the gray level `paper`, in RGB: the paper a little warm
// (red above, blue below its gray), light falling off by `shading` (a share of the
// level) from left to right, the ink (30, 28, 36), and the grain of paper and scanner
// (up to +-6 levels over 3 x 3 pixels, +-3 more per pixel).
inline Image printOnPaper(const Image& ink, int paper, double shading)
{
    Image page = blank(ink.width, ink.height, 3, 0);
    std::mt19937 rng(static_cast<unsigned>(paper));
    std::vector<int> grain(static_cast<size_t>(ink.width / 3 + 1) * (ink.height / 3 + 1));
    for (int& g : grain)
        g = static_cast<int>(rng() % 13) - 6;
    const int inkColour[3] = {30, 28, 36};
    const int tint[3] = {paper == 255 ? 0 : 10, 0, paper == 255 ? 0 : -25};
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            const double light = 1.0 - shading * x / ink.width;
            const int a = ink.at(x, y)[0];
            const int cell = grain[static_cast<size_t>(y / 3) * (ink.width / 3 + 1) + x / 3];
            for (int c = 0; c < 3; ++c) {
                const double p = std::min(255, paper + tint[c]) * light;
                const double v
                    = (p * (255 - a) + inkColour[c] * a) / 255.0 + cell + static_cast<int>(rng() % 7) - 3;
                page.at(x, y)[c] = static_cast<unsigned char>(std::clamp(static_cast<int>(v + 0.5), 0, 255));
            }
        }
    }
    return page;
}

} // namespace separation
