#include "Enhancements/MRC/mrc.h"

#include "Enhancements/MRC/segmentation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

int COLOR_SPACE = 1;

int clip(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

namespace {

// The segmentation works on 6 x 6 blocks of the half-resolution image.
const int BLOCK = 6;
const int HALF = 2;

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

namespace {

// ---- paper normalisation ----
//
// The segmentation's levels are those of print on white paper: a pixel is dark below
// 200, a block is background when it is lighter than 200, and so on. Paper that is
// cream, yellowed, tinted or unevenly lit lies below those levels, and the whole page
// looks like one dark picture. The light the paper reflects is multiplied into every
// pixel printed on it (ink and paper are seen through the same tint and under the
// same light), so dividing the gray image by the paper's level gives back the page as
// white paper shows it, with the contrast of the ink kept.

// Tiles of 32 x 32 pixels of the half image (64 x 64 of the scan): large enough to
// hold paper between the lines of text, small enough to follow a shadow.
const int PAPER_TILE = 32;
// A page whose paper is at least this light is left exactly as it is.
const int WHITE_PAPER = 224;
// The level paper is raised to: as light as the paper of pages that are left alone.
const int PAPER_LEVEL = 240;
// A tile's paper is the light peak of its histogram. The tile shows paper when at
// least half of its light class, and a quarter of its pixels, lie within this many
// levels of the peak: a flat light level, not the spread tones of a picture.
const int PAPER_BAND = 12;
// The peak is the densest window of 2 x PEAK_RADIUS + 1 levels of the light class.
const int PEAK_RADIUS = 4;
// Paper is never taken to be darker than this (the gain stays below 5).
const int DARKEST_PAPER = 48;
// Gains are fixed point with 16 fraction bits; between the centres of two tiles they
// are interpolated in 64 steps.
const int GAIN_BITS = 16;
const int GAIN_STEPS = 64;

// The two-class split of a histogram with the largest between-class variance: the
// first level of the light class (0 when no split gives two non-empty classes).
int otsuSplit(const int* hist)
{
    long long total = 0;
    long long sum = 0;
    for (int v = 0; v < 256; ++v)
        total += hist[v], sum += static_cast<long long>(v) * hist[v];
    long long w0 = 0;
    long long s0 = 0;
    double best = 0;
    int split = 0;
    for (int v = 0; v < 255; ++v) {
        w0 += hist[v];
        s0 += static_cast<long long>(v) * hist[v];
        const long long w1 = total - w0;
        if (w0 == 0 || w1 == 0) continue;
        const double d = static_cast<double>(s0) / w0 - static_cast<double>(sum - s0) / w1;
        const double score = static_cast<double>(w0) * static_cast<double>(w1) * d * d;
        if (score > best) best = score, split = v + 1;
    }
    return split;
}

// The paper level shown by the histogram of one tile, or -1 when it shows none.
int tilePaperLevel(const int* hist)
{
    const int split = otsuSplit(hist);
    int pixels = 0;
    int light = 0;
    for (int v = 0; v < 256; ++v) {
        pixels += hist[v];
        if (v >= split) light += hist[v];
    }
    const int span = 2 * PEAK_RADIUS + 1;
    int window = 0;
    for (int v = split; v < std::min(256, split + span); ++v)
        window += hist[v];
    int best = window;
    int start = split;
    for (int v = split + 1; v + span <= 256; ++v) {
        window += hist[v + span - 1] - hist[v - 1];
        if (window > best) best = window, start = v;
    }
    long long levels = 0;
    for (int v = start; v < std::min(256, start + span); ++v)
        levels += static_cast<long long>(v) * hist[v];
    const int peak = best > 0 ? static_cast<int>(levels / best) : split;
    int near = 0;
    for (int v = std::max(0, peak - PAPER_BAND); v <= std::min(255, peak + PAPER_BAND); ++v)
        near += hist[v];
    return 2 * near >= light && 4 * near >= pixels ? peak : -1;
}

// The tiles of the half image and the paper level of each.
class PaperMap {
public:
    PaperMap(int W, int H, int* levels, int* scratch)
        : W_(W), H_(H), cols_((W + PAPER_TILE - 1) / PAPER_TILE), rows_((H + PAPER_TILE - 1) / PAPER_TILE),
          level_(levels), scratch_(scratch)
    {
    }

    static std::size_t tileCount(int W, int H)
    {
        return static_cast<std::size_t>((W + PAPER_TILE - 1) / PAPER_TILE)
            * static_cast<std::size_t>((H + PAPER_TILE - 1) / PAPER_TILE);
    }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    int at(int tx, int ty) const { return level_[index(tx, ty)]; }

    // Finds the paper of each tile. False when the page is to be left as it is: most
    // tiles show no paper (a photograph, a picture printed to the edges), its paper
    // is white already, or many tiles are flat and far darker than its paper (the
    // shadows of a photograph; paper under uneven light stays within a factor of two
    // of its usual level).
    bool find(const unsigned char* halfGray)
    {
        const std::size_t tiles = static_cast<std::size_t>(cols_) * rows_;
        std::size_t paperTiles = 0;
        std::size_t levelCounts[256] = {0};
        for (int ty = 0; ty < rows_; ++ty) {
            for (int tx = 0; tx < cols_; ++tx) {
                int hist[256] = {0};
                for (int y = ty * PAPER_TILE; y < std::min(H_, (ty + 1) * PAPER_TILE); ++y) {
                    const unsigned char* row = halfGray + static_cast<std::size_t>(y) * W_;
                    for (int x = tx * PAPER_TILE; x < std::min(W_, (tx + 1) * PAPER_TILE); ++x)
                        ++hist[row[x]];
                }
                const int l = tilePaperLevel(hist);
                level_[index(tx, ty)] = l;
                if (l >= 0) ++paperTiles, ++levelCounts[l];
            }
        }
        if (2 * paperTiles < tiles) return false;
        int median = 0;
        for (std::size_t seen = 0; median < 255; ++median) {
            seen += levelCounts[median];
            if (2 * seen >= paperTiles) break;
        }
        if (median >= WHITE_PAPER) return false;
        const int darkest = std::max(DARKEST_PAPER, median / 2);
        std::size_t darkTiles = 0;
        for (int v = 0; v < darkest; ++v)
            darkTiles += levelCounts[v];
        if (10 * darkTiles > paperTiles) return false;
        for (std::size_t i = 0; i < tiles; ++i)
            if (level_[i] < darkest) level_[i] = -1;
        return true;
    }

    // A flat area more than a sixth darker than the paper around it (a tinted box, the
    // plain parts of a picture) is not paper: it keeps its shade against the paper,
    // as it does on white paper (raised with the paper to 240, it stays below the
    // segmentation's light level of 200). The paper around a tile is the median of the
    // tiles found within two tiles of it, which follows shading that runs across the
    // page but not a patch of a few tiles.
    void dropDarkPatches()
    {
        std::memcpy(scratch_, level_, static_cast<std::size_t>(cols_) * rows_ * sizeof(int));
        for (int ty = 0; ty < rows_; ++ty) {
            for (int tx = 0; tx < cols_; ++tx) {
                const int l = scratch_[index(tx, ty)];
                if (l < 0) continue;
                int around[25];
                int n = 0;
                for (int y = std::max(0, ty - 2); y <= std::min(rows_ - 1, ty + 2); ++y)
                    for (int x = std::max(0, tx - 2); x <= std::min(cols_ - 1, tx + 2); ++x)
                        if (scratch_[index(x, y)] >= 0) around[n++] = scratch_[index(x, y)];
                std::nth_element(around, around + n / 2, around + n);
                if (6 * l < 5 * around[n / 2]) level_[index(tx, ty)] = -1;
            }
        }
    }

    // Tiles without paper take the mean of their neighbours that have it, pass by
    // pass outward from the tiles that have it; then every level is smoothed over the
    // tile and its neighbours. False when no tile has paper.
    bool fillAndSmooth()
    {
        const std::size_t bytes = static_cast<std::size_t>(cols_) * rows_ * sizeof(int);
        for (bool missing = true; missing;) {
            missing = false;
            bool filled = false;
            std::memcpy(scratch_, level_, bytes);
            for (int ty = 0; ty < rows_; ++ty) {
                for (int tx = 0; tx < cols_; ++tx) {
                    if (level_[index(tx, ty)] >= 0) continue;
                    const int mean = neighbourMean(tx, ty, false);
                    if (mean < 0)
                        missing = true;
                    else
                        scratch_[index(tx, ty)] = mean, filled = true;
                }
            }
            if (missing && !filled) return false;
            std::memcpy(level_, scratch_, bytes);
        }
        for (int ty = 0; ty < rows_; ++ty)
            for (int tx = 0; tx < cols_; ++tx)
                scratch_[index(tx, ty)] = neighbourMean(tx, ty, true);
        std::memcpy(level_, scratch_, bytes);
        return true;
    }

private:
    std::size_t index(int tx, int ty) const { return static_cast<std::size_t>(ty) * cols_ + tx; }

    // The mean level of the tiles with paper among (tx, ty) and its eight neighbours
    // (only the neighbours unless withSelf), -1 when there are none.
    int neighbourMean(int tx, int ty, bool withSelf) const
    {
        int sum = 0;
        int n = 0;
        for (int y = std::max(0, ty - 1); y <= std::min(rows_ - 1, ty + 1); ++y) {
            for (int x = std::max(0, tx - 1); x <= std::min(cols_ - 1, tx + 1); ++x) {
                if (!withSelf && x == tx && y == ty) continue;
                const int l = level_[index(x, y)];
                if (l >= 0) sum += l, ++n;
            }
        }
        return n > 0 ? sum / n : -1;
    }

    const int W_;
    const int H_;
    const int cols_;
    const int rows_;
    int* level_;
    int* scratch_;
};

// Where a coordinate of the scan lies between the centres of the tiles along it: the
// tile before, the tile after (the same one beyond the first and last centres) and
// the weight of the one after, in GAIN_STEPS.
void betweenCentres(int p, int tiles, int* before, int* after, int* weight)
{
    const int size = PAPER_TILE * HALF;
    const int offset = p - size / 2;
    const int t = offset < 0 ? -1 : offset / size;
    *before = std::max(0, t);
    *after = std::min(tiles - 1, t + 1);
    *weight = offset < 0 || t + 1 > tiles - 1 ? 0 : (offset % size) * GAIN_STEPS / size;
}

} // namespace

int fnPaperNormalization(unsigned char* fullGray, unsigned char* halfGray, int width, int height)
{
    const int W = width / HALF;
    const int H = height / HALF;
    if (W < 1 || H < 1) return 1;
    const std::size_t tiles = PaperMap::tileCount(W, H);
    const std::size_t cols = static_cast<std::size_t>((W + PAPER_TILE - 1) / PAPER_TILE);
    // Per tile: its paper, a scratch copy, its gain; the gains of one row of the scan
    // at the tile centres; per column of the scan: the tiles before and after it and
    // the weight of the one after.
    WorkingImage work((3 * tiles + cols + 3 * static_cast<std::size_t>(width)) * sizeof(int));
    if (work.get() == nullptr) return 0;
    int* levels = reinterpret_cast<int*>(work.get());
    int* gain = levels + 2 * tiles;
    int* rowGain = gain + tiles;
    int* before = rowGain + cols;
    int* after = before + width;
    int* weight = after + width;

    PaperMap paper(W, H, levels, levels + tiles);
    if (!paper.find(halfGray)) return 1;
    paper.dropDarkPatches();
    if (!paper.fillAndSmooth()) return 1;
    for (int ty = 0; ty < paper.rows(); ++ty) {
        for (int tx = 0; tx < paper.cols(); ++tx) {
            const int l = paper.at(tx, ty);
            gain[static_cast<std::size_t>(ty) * cols + tx]
                = l >= PAPER_LEVEL ? 1 << GAIN_BITS : (PAPER_LEVEL << GAIN_BITS) / l;
        }
    }

    // Each pixel of the scan times the gain interpolated between the centres of the
    // four tiles around it; then the half image again from the result.
    for (int x = 0; x < width; ++x)
        betweenCentres(x, paper.cols(), &before[x], &after[x], &weight[x]);
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        int top, bottom, down;
        betweenCentres(y, paper.rows(), &top, &bottom, &down);
        const int* g0 = gain + static_cast<std::size_t>(top) * cols;
        const int* g1 = gain + static_cast<std::size_t>(bottom) * cols;
        for (std::size_t tx = 0; tx < cols; ++tx)
            rowGain[tx] = (g0[tx] * (GAIN_STEPS - down) + g1[tx] * down) / GAIN_STEPS;
        unsigned char* row = fullGray + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < width; ++x) {
            const int g = (rowGain[before[x]] * (GAIN_STEPS - weight[x]) + rowGain[after[x]] * weight[x])
                / GAIN_STEPS;
            if (g <= 1 << GAIN_BITS) continue;
            const int v = (row[x] * g + (1 << (GAIN_BITS - 1))) >> GAIN_BITS;
            row[x] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
    }
    fnDecimation_Grayscale(fullGray, width, height, halfGray, HALF);
    return 1;
}

void fnSmoothing(const unsigned char* src, unsigned char* dst, int width, int height)
{
    if (src == nullptr || dst == nullptr || width < 3 || height < 3) return;
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 1; y < height - 1; ++y)
        std::memcpy(dst + y * w + 1, src + y * w + 1, w - 2);
}

namespace {

// WHITE_MASK_GENERATION works in cells of 24 x 24 pixels; a cell is examined from a
// mask pixel at least 48 pixels from every edge of the image.
const int WHITE_CELL = 24;
const int WHITE_EDGE = 48;

// The pixels of one cell of an RGB image with its mask and marks.
struct WhiteCell {
    const unsigned char* rgb;
    const unsigned char* mask;
    const int* marks;
    int width;
    int height;
    int x0;
    int y0;

    std::size_t at(int x, int y) const
    {
        return static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(width)
            + static_cast<std::size_t>(x0 + x);
    }
    bool masked(int x, int y) const { return mask[at(x, y)] != 0; }
    bool marked(int x, int y) const { return marks[at(x, y)] >= 0; }
    const unsigned char* colour(int x, int y) const { return rgb + 3 * at(x, y); }

    // No mask pixel at (x, y) or among its eight neighbours (inside the image).
    bool clearAround(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = x0 + x + dx, py = y0 + y + dy;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                if (mask[static_cast<std::size_t>(py) * width + px] != 0) return false;
            }
        return true;
    }

    // The cell as a near-white area beside a mark of the mask: its pixels with no
    // mask pixel around them carry no mark, their channel means add up to more than
    // 692, and fewer than 20 of them are darker than 230 in red or green or than 220
    // in blue.
    bool whiteBesideMask() const
    {
        long sums[3] = {0, 0, 0};
        int n = 0;
        int darker = 0;
        for (int y = 0; y < WHITE_CELL; ++y)
            for (int x = 0; x < WHITE_CELL; ++x) {
                if (!clearAround(x, y)) continue;
                if (marked(x, y)) return false;
                const unsigned char* p = colour(x, y);
                for (int c = 0; c < 3; ++c)
                    sums[c] += p[c];
                ++n;
                if (p[0] <= 230 || p[1] <= 230 || p[2] <= 220) ++darker;
            }
        return n > 0 && sums[0] / n + sums[1] / n + sums[2] / n > 692 && darker < 20;
    }

    // A neighbouring cell's first three tests: no mask pixel, no mark, at most 4 inner
    // pixels (those off the cell's own border) with a channel at or below 230.
    bool plainPaper() const
    {
        int darker = 0;
        for (int y = 0; y < WHITE_CELL; ++y)
            for (int x = 0; x < WHITE_CELL; ++x) {
                if (masked(x, y) || marked(x, y)) return false;
                const bool inner = x > 0 && y > 0 && x < WHITE_CELL - 1 && y < WHITE_CELL - 1;
                const unsigned char* p = colour(x, y);
                if (inner && (p[0] <= 230 || p[1] <= 230 || p[2] <= 230)) ++darker;
            }
        return darker <= 4;
    }

    // The fourth: every channel mean over the cell's 576 pixels (integer division)
    // exceeds 230.
    bool light() const
    {
        long sums[3] = {0, 0, 0};
        for (int y = 0; y < WHITE_CELL; ++y)
            for (int x = 0; x < WHITE_CELL; ++x)
                for (int c = 0; c < 3; ++c)
                    sums[c] += colour(x, y)[c];
        const long pixels = WHITE_CELL * WHITE_CELL;
        return sums[0] / pixels > 230 && sums[1] / pixels > 230 && sums[2] / pixels > 230;
    }

    // out takes the inverse of the mask over the cell.
    void invertInto(unsigned char* out) const
    {
        for (int y = 0; y < WHITE_CELL; ++y)
            for (int x = 0; x < WHITE_CELL; ++x)
                out[at(x, y)] = masked(x, y) ? 0 : 1;
    }
};

} // namespace

void WHITE_MASK_GENERATION(const unsigned char* rgb, unsigned char* mask, const int* marks,
    unsigned char* out, int width, int height)
{
    if (rgb == nullptr || mask == nullptr || marks == nullptr || out == nullptr) return;
    const int cols = width / WHITE_CELL;
    const int rows = height / WHITE_CELL;
    if (cols < 1 || rows < 1) return;
    WorkingImage examined(static_cast<std::size_t>(cols) * rows);
    if (examined.get() == nullptr) return;
    auto cell = [&](int cx, int cy) {
        return WhiteCell{rgb, mask, marks, width, height, cx * WHITE_CELL, cy * WHITE_CELL};
    };
    auto seen = [&](int cx, int cy) -> unsigned char& {
        return examined.get()[static_cast<std::size_t>(cy) * cols + cx];
    };
    for (int y = WHITE_EDGE; y < height - WHITE_EDGE; ++y) {
        for (int x = WHITE_EDGE; x < width - WHITE_EDGE; ++x) {
            if (mask[static_cast<std::size_t>(y) * width + x] == 0) continue;
            const int cx = x / WHITE_CELL, cy = y / WHITE_CELL;
            if (cx >= cols || cy >= rows || seen(cx, cy)) continue;
            seen(cx, cy) = 1;
            if (!cell(cx, cy).whiteBesideMask()) continue;
            cell(cx, cy).invertInto(out);
            const int around[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
            for (const auto& n : around) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= cols || n[1] >= rows || seen(n[0], n[1])) continue;
                const WhiteCell next = cell(n[0], n[1]);
                if (!next.plainPaper()) continue;
                seen(n[0], n[1]) = 1;
                if (next.light()) next.invertInto(out);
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
    if (fnPaperNormalization(fullGray.get(), halfGray.get(), width, height) == 0) return 0;
    if (fnSegmentation(halfGray.get(), halfMask.get(), BLOCK, halfWidth, halfHeight, thresholds.get()) == 0)
        return 0;
    fnMaskRefinement(fullGray.get(), mask, halfMask.get(), thresholds.get(), width, height, HALF, BLOCK);
    fnBG_Generation(src, bg, mask, width, height, components, bgFactor);
    fnFG_Generation(src, fg, mask, width, height, components, fgFactor);
    return 1;
}
