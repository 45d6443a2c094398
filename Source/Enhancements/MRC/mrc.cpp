#include "Enhancements/MRC/mrc.h"

#include "Enhancements/MRC/segmentation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

int COLOR_SPACE = 1;

namespace {

// The segmentation works on 6 x 6 blocks of the half-resolution image.
const int BLOCK = 6;
const int HALF = 2;

int clip(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// a x b, or false when it does not fit in a size_t.
bool multiply(std::size_t a, std::size_t b, std::size_t* out)
{
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b) return false;
    *out = a * b;
    return true;
}

// Owns the working images of one separation.
class WorkingImage {
public:
    explicit WorkingImage(std::size_t size) : p_(static_cast<unsigned char*>(MEM_ALLOC(size))) {}
    ~WorkingImage() { MEM_FREE(p_); }
    WorkingImage(const WorkingImage&) = delete;
    WorkingImage& operator=(const WorkingImage&) = delete;
    unsigned char* get() const { return p_; }

private:
    unsigned char* p_;
};

bool isWhite(const unsigned char* p, int components)
{
    return components == 1 ? p[0] == 255 : (p[0] == 255 && p[1] == 255 && p[2] == 255);
}

} // namespace

void fnRGB2Y(const unsigned char* rgb, unsigned char* gray, int width, int height)
{
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3)
        gray[i] = static_cast<unsigned char>((2449 * rgb[0] + 4809 * rgb[1] + 934 * rgb[2] + 4096) >> 13);
}

void fnDecimation_Grayscale(const unsigned char* src, int width, int height, unsigned char* dst, int factor)
{
    if (factor < 1) return;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t stride = static_cast<unsigned>(width) / static_cast<unsigned>(factor);
    const int xEnd = width & ~1;
    const int yEnd = height & ~1;
    const int area = factor * factor;
    // A cell that would reach past the image (possible only for factors other than 2)
    // is left out.
    for (int y = 0; y < yEnd && y + factor <= height; y += factor) {
        unsigned char* out = dst + static_cast<std::size_t>(y / factor) * stride;
        if (factor == HALF) {
            const unsigned char* r0 = src + y * w;
            const unsigned char* r1 = r0 + w;
            for (int x = 0; x < xEnd; x += 2)
                out[x / 2] = static_cast<unsigned char>((r0[x] + r0[x + 1] + r1[x] + r1[x + 1]) / 4);
            continue;
        }
        for (int x = 0; x < xEnd && x + factor <= width; x += factor) {
            int sum = 0;
            for (int k = 0; k < factor; ++k)
                for (int l = 0; l < factor; ++l)
                    sum += src[(y + k) * w + x + l];
            out[x / factor] = static_cast<unsigned char>(sum / area);
        }
    }
}

void fnMaskRefinement(const unsigned char* gray, unsigned char* mask, const unsigned char* halfMask,
    const unsigned char* thresholds, int width, int height, int factor, int blockSize)
{
    const std::size_t w = static_cast<std::size_t>(width);
    std::memset(mask, 0, w * static_cast<std::size_t>(height));
    if (factor < 1 || blockSize < 1) return;
    const int n = width / factor;
    const int rows = height / factor;
    const int d = n / blockSize;
    const int blockRows = rows / blockSize;
    for (int i = 0; i < rows; ++i) {
        const unsigned char* half = halfMask + static_cast<std::size_t>(i) * n;
        for (int j = 0; j < n; ++j) {
            if (half[j] == 0) continue;
            // Only pixels of a block have a threshold; the segmentation sets no others.
            if (j / blockSize >= d || i / blockSize >= blockRows) continue;
            const unsigned char t = thresholds[j / blockSize + (i / blockSize) * d];
            for (int k = 0; k < factor; ++k) {
                const std::size_t row = (static_cast<std::size_t>(i) * factor + k) * w;
                for (int l = 0; l < factor; ++l) {
                    const std::size_t p = row + static_cast<std::size_t>(j) * factor + l;
                    mask[p] = gray[p] < t ? 1 : 0;
                }
            }
        }
    }
}

void fnBG_Generation(const unsigned char* src, unsigned char* bg, const unsigned char* mask, int width,
    int height, int components, int factor)
{
    if (factor < 1) return;
    const std::size_t w = static_cast<std::size_t>(width);
    const int rows = height / factor;
    const int cols = width / factor;
    for (int cy = 0; cy < rows; ++cy) {
        // The value of a cell that counts no pixel: the last cell of the row whose
        // colour came from beside a mask edge, white at the start of the row.
        int fallback0 = 255;
        int fallback1 = COLOR_SPACE == 1 ? 255 : 128;
        for (int cx = 0; cx < cols; ++cx) {
            int sums[3] = {0, 0, 0};
            int count = 0;
            bool lastFromNeighbour = false;
            for (int y = cy * factor; y < (cy + 1) * factor; ++y) {
                if (y < 1 || y > height - 2) continue;
                for (int x = cx * factor; x < (cx + 1) * factor; ++x) {
                    if (x < 1 || x > width - 2) continue;
                    const unsigned char* m = mask + y * w + x;
                    if (*m != 0) continue;
                    // Beside a text edge the colour is taken from the side away from the text.
                    const unsigned char up = m[-static_cast<std::ptrdiff_t>(w)];
                    const unsigned char down = m[w];
                    const unsigned char left = m[-1];
                    const unsigned char right = m[1];
                    const unsigned char upLeft = m[-static_cast<std::ptrdiff_t>(w) - 1];
                    const unsigned char downRight = m[w + 1];
                    const unsigned char downLeft = m[w - 1];
                    const unsigned char upRight = m[-static_cast<std::ptrdiff_t>(w) + 1];
                    int sx = x;
                    int sy = y;
                    bool fromNeighbour = true;
                    if (up == 1 && down == 0)
                        sy = y + 1;
                    else if (down == 1 && up == 0)
                        sy = y - 1;
                    else if (left == 1 && right == 0)
                        sx = x + 1;
                    else if (right == 1 && left == 0)
                        sx = x - 1;
                    else if (upLeft == 1 && downRight == 0)
                        sx = x + 1, sy = y + 1;
                    else if (downRight == 1 && upLeft == 0)
                        sx = x - 1, sy = y - 1;
                    else if (downLeft == 1 && upRight == 0)
                        sx = x + 1, sy = y - 1;
                    else if (upRight == 1 && downLeft == 0)
                        sx = x - 1, sy = y + 1;
                    else
                        fromNeighbour = false;
                    const unsigned char* p = src + (sy * w + sx) * components;
                    for (int c = 0; c < components; ++c)
                        sums[c] += p[c];
                    ++count;
                    lastFromNeighbour = fromNeighbour;
                }
            }
            unsigned char* out = bg + (static_cast<std::size_t>(cy) * cols + cx) * components;
            if (count > 0) {
                for (int c = 0; c < components; ++c)
                    out[c] = static_cast<unsigned char>(sums[c] / count);
            } else {
                out[0] = static_cast<unsigned char>(fallback0);
                if (components == 3) {
                    out[1] = static_cast<unsigned char>(fallback1);
                    out[2] = static_cast<unsigned char>(fallback0);
                }
            }
            if (count > 0 && lastFromNeighbour) {
                fallback0 = out[0];
                if (components == 3) fallback1 = out[1];
            }
        }
    }
}

void fnFG_Generation(const unsigned char* src, unsigned char* fg, const unsigned char* mask, int width,
    int height, int components, int factor)
{
    if (factor < 1) return;
    const int comps = components > 1 ? 3 : 1;
    const std::size_t w = static_cast<std::size_t>(width);
    const int rows = height / factor;
    const int cols = width / factor;
    for (int cy = 0; cy < rows; ++cy) {
        for (int cx = 0; cx < cols; ++cx) {
            int sums[3] = {0, 0, 0};
            int count = 0;
            for (int y = cy * factor; y < (cy + 1) * factor; ++y) {
                for (int x = cx * factor; x < (cx + 1) * factor; ++x) {
                    // Stroke interiors only: a mask pixel whose four neighbours are mask
                    // pixels too (rows 0 and 1 are not tested upward, columns 0 and 1 not
                    // leftward), which drops the anti-aliased rims.
                    const unsigned char* m = mask + y * w + x;
                    if (*m != 1) continue;
                    if (y - 1 > 0 && m[-static_cast<std::ptrdiff_t>(w)] != 1) continue;
                    if (x - 1 > 0 && m[-1] != 1) continue;
                    if (x + 1 < width && m[1] != 1) continue;
                    if (y + 1 < height && m[w] != 1) continue;
                    const unsigned char* p = src + (y * w + x) * comps;
                    for (int c = 0; c < comps; ++c)
                        sums[c] += p[c];
                    ++count;
                }
            }
            const std::size_t cell = static_cast<std::size_t>(cy) * cols + cx;
            unsigned char* out = fg + cell * comps;
            if (comps == 3) {
                if (count > 0) {
                    const int r = sums[0] / count;
                    const int g = sums[1] / count;
                    const int b = sums[2] / count;
                    // Dark, nearly neutral text colours are pushed darker.
                    const bool neutral = std::abs(r - g) <= 29 && std::abs(g - b) <= 29;
                    if (COLOR_SPACE == 1 && neutral && r <= 149 && g <= 149 && b <= 149) {
                        out[0] = static_cast<unsigned char>(clip(r - 20));
                        out[1] = static_cast<unsigned char>(clip(g - 20));
                        out[2] = static_cast<unsigned char>(clip(b - 20));
                    } else if (COLOR_SPACE != 1 && neutral && r <= 149) {
                        out[0] = static_cast<unsigned char>(clip(r - 20));
                        out[1] = static_cast<unsigned char>(g);
                        out[2] = static_cast<unsigned char>(b);
                    } else {
                        out[0] = static_cast<unsigned char>(r);
                        out[1] = static_cast<unsigned char>(g);
                        out[2] = static_cast<unsigned char>(b);
                    }
                } else {
                    out[0] = 255;
                    out[1] = out[2] = COLOR_SPACE == 1 ? 255 : 128;
                }
            } else {
                const int y = count > 0 ? sums[0] / count : 255;
                out[0] = static_cast<unsigned char>(count == 0 ? 255 : (y <= 20 ? 0 : y - 20));
            }
        }
    }
    DataFilling_x(fg, cols, rows, comps);
}

void DataFilling_x(unsigned char* image, int width, int height, int components)
{
    if (components != 1 && components != 3) return;
    if (width <= 0 || height <= 0) return;
    const int TILE = 8;
    const std::size_t w = static_cast<std::size_t>(width);
    const int tilesX = (width + TILE - 1) / TILE;
    const int tilesY = (height + TILE - 1) / TILE;
    auto pixel = [&](int x, int y) { return image + (static_cast<std::size_t>(y) * w + x) * components; };
    int lastFill[3] = {0, 0, 0};

    for (int ty = 0; ty < tilesY; ++ty) {
        const int y0 = ty * TILE;
        const int th = std::min(TILE, height - y0);
        int pending = 0; // wholly white tiles just left of the current one
        for (int tx = 0; tx < tilesX; ++tx) {
            const int x0 = tx * TILE;
            const int tw = std::min(TILE, width - x0);

            // Propagation: each pass gives every white pixel the mean of its non-white
            // four-neighbours in the tile that were not themselves filled in this pass.
            int filledIn[TILE * TILE] = {0};
            for (int pass = 1;; ++pass) {
                int whites = 0;
                int solids = 0;
                for (int yy = 0; yy < th; ++yy) {
                    for (int xx = 0; xx < tw; ++xx) {
                        unsigned char* p = pixel(x0 + xx, y0 + yy);
                        if (!isWhite(p, components)) {
                            ++solids;
                            continue;
                        }
                        ++whites;
                        int sums[3] = {0, 0, 0};
                        int n = 0;
                        const int nx[4] = {xx - 1, xx + 1, xx, xx};
                        const int ny[4] = {yy, yy, yy - 1, yy + 1};
                        for (int k = 0; k < 4; ++k) {
                            if (nx[k] < 0 || nx[k] >= tw || ny[k] < 0 || ny[k] >= th) continue;
                            if (filledIn[ny[k] * TILE + nx[k]] == pass) continue;
                            const unsigned char* q = pixel(x0 + nx[k], y0 + ny[k]);
                            if (isWhite(q, components)) continue;
                            for (int c = 0; c < components; ++c)
                                sums[c] += q[c];
                            ++n;
                        }
                        if (n == 0) continue;
                        for (int c = 0; c < components; ++c)
                            p[c] = static_cast<unsigned char>(sums[c] / n);
                        filledIn[yy * TILE + xx] = pass;
                    }
                }
                if (!(whites < TILE * TILE && solids < TILE * TILE && pass < TILE * TILE)) break;
            }

            int sums[3] = {0, 0, 0};
            int n = 0;
            for (int yy = 0; yy < th; ++yy) {
                for (int xx = 0; xx < tw; ++xx) {
                    const unsigned char* p = pixel(x0 + xx, y0 + yy);
                    if (isWhite(p, components)) continue;
                    for (int c = 0; c < components; ++c)
                        sums[c] += p[c];
                    ++n;
                }
            }
            if (n == 0) {
                ++pending;
                continue;
            }
            int mean[3] = {0, 0, 0};
            for (int c = 0; c < components; ++c)
                mean[c] = sums[c] / n;
            // The white pixels of the pending tiles and of this one take the tile mean.
            for (int y = y0; y < y0 + th; ++y) {
                for (int x = (tx - pending) * TILE; x < x0 + tw; ++x) {
                    unsigned char* p = pixel(x, y);
                    if (!isWhite(p, components)) continue;
                    for (int c = 0; c < components; ++c) {
                        p[c] = static_cast<unsigned char>(mean[c]);
                        lastFill[c] = mean[c];
                    }
                }
            }
            pending = 0;
        }
        // Wholly white tiles at the row's end take the last fill colour.
        for (int y = y0; y < y0 + th; ++y) {
            for (int x = (tilesX - pending) * TILE; x < width; ++x) {
                unsigned char* p = pixel(x, y);
                for (int c = 0; c < components; ++c)
                    p[c] = static_cast<unsigned char>(lastFill[c]);
            }
        }
    }
}

int fnMRC_Encoder(const unsigned char* src, int width, int height, int components, int bgFactor, int fgFactor,
    unsigned char* bg, unsigned char* fg, unsigned char* mask)
{
    COLOR_SPACE = 1;
    if (src == nullptr || bg == nullptr || fg == nullptr || mask == nullptr) return 0;
    if (width < 1 || height < 1 || (components != 1 && components != 3) || bgFactor < 1 || fgFactor < 1)
        return 0;
    std::size_t pixels = 0;
    std::size_t sourceBytes = 0;
    if (!multiply(static_cast<std::size_t>(width), static_cast<std::size_t>(height), &pixels)
        || !multiply(pixels, static_cast<std::size_t>(components), &sourceBytes))
        return 0;

    const int halfWidth = width / HALF;
    const int halfHeight = height / HALF;
    const std::size_t blocks
        = static_cast<std::size_t>(halfWidth / BLOCK) * static_cast<std::size_t>(halfHeight / BLOCK);
    const std::size_t halfMaskBytes = (static_cast<std::size_t>(halfWidth) * height) / HALF;

    WorkingImage halfGray(pixels);
    if (halfGray.get() == nullptr) return 0;
    WorkingImage fullGray(pixels);
    if (fullGray.get() == nullptr) return 0;
    WorkingImage thresholds(blocks);
    if (thresholds.get() == nullptr) return 0;
    WorkingImage halfMask(halfMaskBytes);
    if (halfMask.get() == nullptr) return 0;

    if (components > 1)
        fnRGB2Y(src, fullGray.get(), width, height);
    else
        std::memcpy(fullGray.get(), src, pixels);
    fnDecimation_Grayscale(fullGray.get(), width, height, halfGray.get(), HALF);
    if (fnSegmentation(halfGray.get(), halfMask.get(), BLOCK, halfWidth, halfHeight, thresholds.get()) == 0)
        return 0;
    fnMaskRefinement(fullGray.get(), mask, halfMask.get(), thresholds.get(), width, height, HALF, BLOCK);
    fnBG_Generation(src, bg, mask, width, height, components, bgFactor);
    fnFG_Generation(src, fg, mask, width, height, components, fgFactor);
    return 1;
}
