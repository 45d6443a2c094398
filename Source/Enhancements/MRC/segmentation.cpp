#include "Enhancements/MRC/segmentation.h"

#include "Enhancements/MRC/mrc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Block states.
enum { TEXT = 0, BACKGROUND = 1, FLAT = 2, BUSY = 3 };
// Block classes in the class map.
enum { CLASS_TEXT = 0, CLASS_NON_TEXT = 1, CLASS_BACKGROUND = 2, CLASS_ERASED = 3 };

// ---- the flood-fill stack, shared by every fill of the process ----

struct FillEntry {
    int x;
    int y;
};

const std::size_t FS_STEP = 8192;
FillEntry* filla = nullptr;
std::size_t MAX_FS = FS_STEP; // capacity; kept when the stack is released
std::size_t top = 0;
std::size_t bottom = 0;
bool inSegmentation = false;

bool push(int x, int y)
{
    if (filla == nullptr) {
        filla = static_cast<FillEntry*>(MEM_ALLOC(MAX_FS * sizeof(FillEntry)));
        if (filla == nullptr) return false;
    }
    if (top == MAX_FS) {
        if (MAX_FS > std::numeric_limits<std::size_t>::max() / sizeof(FillEntry) - FS_STEP) return false;
        const std::size_t capacity = MAX_FS + FS_STEP;
        FillEntry* grown = static_cast<FillEntry*>(MEM_ALLOC(capacity * sizeof(FillEntry)));
        if (grown == nullptr) return false;
        std::memcpy(grown, filla, MAX_FS * sizeof(FillEntry));
        MEM_FREE(filla);
        filla = grown;
        MAX_FS = capacity;
    }
    filla[top++] = FillEntry{x, y};
    return true;
}

void releaseStack()
{
    MEM_FREE(filla);
    filla = nullptr;
    top = 0;
    bottom = 0;
}

// The scanline fill: from (x, y), over the 8-connected pixels for which isSet holds,
// calling clear on each pixel reached (which must make isSet false). The start pixel
// is always reached. Returns false when the stack cannot grow.
template <class IsSet, class Clear>
bool scanlineFill(int W, int H, int x, int y, IsSet isSet, Clear clear)
{
    top = 0;
    bottom = 0;
    if (!push(x, y)) return false;
    while (top > bottom) {
        const FillEntry e = filla[--top];
        const int row = e.y;
        int xl = e.x;
        int xr = e.x;
        while (xl > 0 && isSet(xl - 1, row))
            --xl;
        while (xr < W - 1 && isSet(xr + 1, row))
            ++xr;
        // From right to left over the span and one pixel beyond each end: clear the
        // span, and push the first pixel met of each stretch of set pixels in the
        // rows above and below (reaching diagonally past the span's ends).
        bool inAbove = false;
        bool inBelow = false;
        for (int j = std::min(xr + 1, W - 1); j >= std::max(xl - 1, 0); --j) {
            if (j >= xl && j <= xr) clear(j, row);
            if (row >= 1) {
                const bool s = isSet(j, row - 1);
                if (s && !inAbove && !push(j, row - 1)) return false;
                inAbove = s;
            }
            if (row + 1 < H) {
                const bool s = isSet(j, row + 1);
                if (s && !inBelow && !push(j, row + 1)) return false;
                inBelow = s;
            }
        }
    }
    return true;
}

bool fillMask(
    unsigned char* image, int W, int H, unsigned char oldValue, unsigned char newValue, int x, int y)
{
    const std::size_t w = static_cast<std::size_t>(W);
    if (image[y * w + x] != oldValue) return true;
    return scanlineFill(
        W, H, x, y, [&](int px, int py) { return image[py * w + px] == oldValue; },
        [&](int px, int py) { image[py * w + px] = newValue; });
}

// ---- the segmentation ----

class Segmenter {
public:
    Segmenter(const unsigned char* gray, unsigned char* mask, int bs, int W, int H, unsigned char* thresholds,
        unsigned char* classes, unsigned char* dark)
        : gray_(gray), mask_(mask), bs_(bs), W_(W), H_(H), w_(static_cast<std::size_t>(W)), cols_(W / bs),
          rows_(H / bs), n_(bs * bs), thresholds_(thresholds), classes_(classes), dark_(dark)
    {
    }

    bool run()
    {
        classifyBlocks();
        return eraseNonText() && eraseLines();
    }

private:
    struct BlockStats {
        unsigned n; // distinct sample values
        int m;      // mean of the inner samples
        int lo;
        int hi;
        int dark; // pixels in the dark class
    };

    unsigned char grayAt(int x, int y) const { return gray_[y * w_ + x]; }
    unsigned char& maskAt(int x, int y) { return mask_[y * w_ + x]; }
    std::size_t block(int r, int c) const { return static_cast<std::size_t>(r) * cols_ + c; }

    BlockStats statistics(int r, int c)
    {
        const int x0 = c * bs_;
        const int y0 = r * bs_;
        // Every second pixel of a window that reaches bs/2 pixels beyond the block on
        // each side (for 6: offsets -3, -1, 1, 3, 5, 7); those inside the block give m.
        unsigned char samples[256];
        int count = 0;
        int innerSum = 0;
        int innerCount = 0;
        for (int i = 0; i < bs_; ++i) {
            const int dy = -bs_ / 2 + 2 * i;
            for (int k = 0; k < bs_; ++k) {
                const int dx = -bs_ / 2 + 2 * k;
                const unsigned char v = grayAt(x0 + dx, y0 + dy);
                samples[count++] = v;
                if (dx > 0 && dx < bs_ && dy > 0 && dy < bs_) innerSum += v, ++innerCount;
            }
        }
        std::sort(samples, samples + count);
        unsigned char values[256];
        int counts[256];
        unsigned n = 0;
        for (int i = 0; i < count; ++i) {
            if (n > 0 && values[n - 1] == samples[i]) {
                ++counts[n - 1];
            } else {
                values[n] = samples[i];
                counts[n] = 1;
                ++n;
            }
        }
        BlockStats s;
        s.n = n;
        s.m = innerCount > 0 ? innerSum / innerCount : 0;
        calc_min_gamma_Otsu(values, counts, n, bs_, &s.lo, &s.hi);

        // The block's own pixels: the dark map, and the split at the middle of lo and hi.
        const int cut = (s.lo + s.hi) / 2;
        int darkSum = 0;
        int lightSum = 0;
        int lightCount = 0;
        s.dark = 0;
        for (int y = y0; y < y0 + bs_; ++y) {
            for (int x = x0; x < x0 + bs_; ++x) {
                const int v = grayAt(x, y);
                unsigned char d = v < 200 ? 1 : 0;
                if (v < cut) {
                    ++s.dark;
                    darkSum += v;
                    d = 1;
                } else {
                    lightSum += v;
                    ++lightCount;
                }
                dark_[y * w_ + x] = d;
            }
        }
        if (s.dark > 0 && s.dark < n_) {
            s.hi = std::max(s.hi, lightSum / lightCount);
            s.lo = std::min(s.lo, darkSum / s.dark);
        }
        return s;
    }

    int meanDeviation(int r, int c, int m) const
    {
        int sum = 0;
        for (int y = r * bs_; y < (r + 1) * bs_; ++y)
            for (int x = c * bs_; x < (c + 1) * bs_; ++x)
                sum += std::abs(grayAt(x, y) - m);
        return sum / n_;
    }

    // The blocks of a run are the runLen blocks left of column c.
    void classRun(int r, int c, int runLen, unsigned char cls)
    {
        for (int k = c - runLen; k < c; ++k)
            classes_[block(r, k)] = cls;
    }

    // A run accepted as text: class 0, and its mask pixels from each block's own threshold.
    void acceptRun(int r, int c, int runLen, bool withMask)
    {
        classRun(r, c, runLen, CLASS_TEXT);
        if (!withMask) return;
        for (int k = c - runLen; k < c; ++k) {
            const unsigned char t = thresholds_[block(r, k)];
            for (int y = r * bs_; y < (r + 1) * bs_; ++y)
                for (int x = k * bs_; x < (k + 1) * bs_; ++x)
                    maskAt(x, y) = grayAt(x, y) < t ? 1 : 0;
        }
    }

    void classifyBlocks()
    {
        // Carried across rows: the previous block's state and the range of inner means.
        int prevState = TEXT;
        int rangeMin = 0;
        int rangeMax = 0;
        bool rangeStarted = false;
        for (int r = 1; r <= rows_ - 2; ++r) {
            int backgroundLevel = 128;
            bool pending = false;
            int runLen = 0;
            for (int c = 1; c <= cols_ - 2; ++c) {
                BlockStats s = statistics(r, c);
                const int t = (s.lo + 2 * s.hi) / 3;
                const int spread = std::abs(s.hi - s.lo);
                const bool flat = s.hi <= 80 || s.dark == 0 || spread <= 20 || (s.dark == 1 && spread <= 49);
                int state;
                int threshold = t;
                if (!flat) {
                    state = TEXT;
                } else if (static_cast<int>(s.n) < n_ / 3 || s.dark < n_ / 3) {
                    if (s.m > 80) {
                        state = BACKGROUND;
                    } else {
                        state = TEXT;
                        threshold = 255;
                        s.hi = backgroundLevel;
                    }
                } else if (spread <= 15 && s.lo > 200 && s.hi > 200 && s.m > 200) {
                    state = BACKGROUND;
                } else {
                    state = FLAT;
                    threshold = 255;
                    if (meanDeviation(r, c, s.m) > 14) state = BUSY;
                }
                thresholds_[block(r, c)] = static_cast<unsigned char>(threshold);

                if (state == BACKGROUND) {
                    backgroundLevel = s.m;
                } else if (state == TEXT) {
                    if (std::abs(backgroundLevel - s.hi) > 110) state = BUSY;
                    if (s.dark < n_ * 5 / 6)
                        backgroundLevel = s.hi;
                    else
                        state = TEXT;
                }

                unsigned char& cls = classes_[block(r, c)];
                if (pending) {
                    if (state == TEXT) {
                        ++runLen;
                    } else if (state == BACKGROUND) {
                        acceptRun(r, c, runLen, prevState == TEXT);
                        pending = false;
                        cls = CLASS_BACKGROUND;
                    } else if (state == FLAT && !rangeStarted) {
                        ++runLen;
                        rangeMin = rangeMax = s.m;
                        rangeStarted = true;
                    } else if (state == FLAT) {
                        rangeMin = std::min(rangeMin, s.m);
                        rangeMax = std::max(rangeMax, s.m);
                        if (rangeMax - rangeMin <= 14) {
                            ++runLen;
                        } else {
                            classRun(r, c, runLen, CLASS_NON_TEXT);
                            pending = false;
                            cls = CLASS_NON_TEXT;
                        }
                    } else {
                        classRun(r, c, runLen, CLASS_NON_TEXT);
                        pending = false;
                        cls = CLASS_NON_TEXT;
                    }
                } else {
                    cls = state == BACKGROUND ? CLASS_BACKGROUND : CLASS_NON_TEXT;
                }
                if (!pending && state == TEXT && (prevState == BACKGROUND || s.hi > 80)) {
                    pending = true;
                    runLen = 1;
                    rangeStarted = false;
                }
                prevState = state;
            }
            if (pending) acceptRun(r, cols_ - 1, runLen, prevState == TEXT);
        }
    }

    bool set(int x, int y) const
    {
        const std::size_t i = y * w_ + x;
        return dark_[i] != 0 || mask_[i] != 0;
    }

    // Removes what is connected to non-text blocks: from a seed in each block of class 1,
    // every 8-connected pixel of the dark map or the mask is cleared from both, and the
    // blocks reached are marked so that they seed no further fill.
    bool eraseNonText()
    {
        for (int by = 0; by < H_ - bs_; by += bs_) {
            for (int bx = 0; bx < W_ - bs_; bx += bs_) {
                if (classes_[block(by / bs_, bx / bs_)] != CLASS_NON_TEXT) continue;
                int sx = bx;
                int sy = by;
                bool found = false;
                for (int y = by; y < by + bs_ && !found; ++y)
                    for (int x = bx; x < bx + bs_ && !found; ++x)
                        if (set(x, y)) sx = x, sy = y, found = true;
                const bool ok = scanlineFill(
                    W_, H_, sx, sy, [&](int x, int y) { return set(x, y); },
                    [&](int x, int y) {
                        const std::size_t i = y * w_ + x;
                        dark_[i] = 0;
                        mask_[i] = 0;
                        if (x / bs_ < cols_ && y / bs_ < rows_)
                            classes_[block(y / bs_, x / bs_)] = CLASS_ERASED;
                    });
                if (!ok) return false;
            }
        }
        return true;
    }

    // All 13 mask bytes of the diamond of radius 2 around (x, y) are set.
    bool solid(int x, int y)
    {
        if (!maskAt(x, y - 2) || !maskAt(x, y + 2)) return false;
        for (int dx = -1; dx <= 1; ++dx)
            if (!maskAt(x + dx, y - 1) || !maskAt(x + dx, y + 1)) return false;
        for (int dx = -2; dx <= 2; ++dx)
            if (!maskAt(x + dx, y)) return false;
        return true;
    }

    // The top (dir -1) or bottom (dir 1) edge of the mask at (x, y): the pixel is set and
    // the pixel beyond it, the three after that and the one after those are all clear.
    bool edge(int x, int y, int dir)
    {
        return maskAt(x, y) == 1 && maskAt(x, y + dir) == 0 && maskAt(x - 1, y + 2 * dir) == 0
            && maskAt(x, y + 2 * dir) == 0 && maskAt(x + 1, y + 2 * dir) == 0 && maskAt(x, y + 3 * dir) == 0;
    }

    // Six edge pixels in a row with less than 20 gray levels of contrast to the outside
    // erase the connected mask region. Returns false when a fill fails.
    bool followEdge(int x, int y, int dir, int& counter)
    {
        if (!edge(x, y, dir)) {
            counter = 0;
            return true;
        }
        if (grayAt(x, y + 2 * dir) - grayAt(x, y) >= 20) {
            counter = 0;
            return true;
        }
        if (++counter < 6) return true;
        counter = 0;
        return fillMask(mask_, W_, H_, 1, 0, x, y);
    }

    bool eraseLines()
    {
        for (int y = 3; y <= H_ - 4; ++y) {
            int run = 0;
            int maximum = 0;
            int minimum = 255;
            int up = 0;
            int down = 0;
            for (int x = 3; x <= W_ - 4; ++x) {
                if (solid(x, y)) {
                    up = 0;
                    ++run;
                    maximum = std::max<int>(maximum, grayAt(x, y));
                    minimum = std::min<int>(minimum, grayAt(x, y));
                } else {
                    // A thick stretch under which the gray varies strongly is a picture.
                    if (run > 10 && maximum - minimum > 30 && !fillMask(mask_, W_, H_, 1, 0, x, y))
                        return false;
                    if (!followEdge(x, y, -1, up)) return false;
                    run = 0;
                    maximum = 0;
                    minimum = 255;
                }
                if (!followEdge(x, y, 1, down)) return false;
            }
        }
        return true;
    }

    const unsigned char* gray_;
    unsigned char* mask_;
    const int bs_;
    const int W_;
    const int H_;
    const std::size_t w_;
    const int cols_;
    const int rows_;
    const int n_; // pixels of a block
    unsigned char* thresholds_;
    unsigned char* classes_;
    unsigned char* dark_;
};

// The sums of the two classes of a split: the first k of the n values and the rest.
struct SplitSums {
    long long w0 = 0, s0 = 0, q0 = 0; // count, sum and sum of squares of the dark class
    long long w1 = 0, s1 = 0, q1 = 0; // of the light class
};

SplitSums splitSums(const unsigned char* values, const int* counts, unsigned n, unsigned k)
{
    SplitSums s;
    for (unsigned i = 0; i < n; ++i) {
        const long long v = values[i];
        if (i < k)
            s.w0 += counts[i], s.s0 += v * counts[i], s.q0 += v * v * counts[i];
        else
            s.w1 += counts[i], s.s1 += v * counts[i], s.q1 += v * v * counts[i];
    }
    return s;
}

// The split point of a two-class split of n >= 3 values: from the middle (n / 2) the
// split moves left while the score gets better than the best so far, then right from
// the middle again while it gets better than the best so far (the left climb's
// included); the result is where the right climb ended when it moved, otherwise where
// the left one ended. score(k) gives false for a split with an empty class, which
// stops a climb; *best is the best score met.
template <class T, class Score, class Better>
unsigned climbSplit(unsigned n, Score score, Better better, T* best)
{
    const unsigned middle = n / 2;
    score(middle, best);
    unsigned k = middle;
    T s;
    while (k > 1 && score(k - 1, &s) && better(s, *best))
        --k, *best = s;
    unsigned result = k;
    k = middle;
    while (k + 1 < n && score(k + 1, &s) && better(s, *best))
        ++k, *best = s, result = k;
    return result;
}

// The class means of a split (integer division, 0 for an empty class).
void classMeans(const SplitSums& s, int* lo, int* hi)
{
    *lo = s.w0 > 0 ? static_cast<int>(s.s0 / s.w0) : 0;
    *hi = s.w1 > 0 ? static_cast<int>(s.s1 / s.w1) : 0;
}

} // namespace

int calc_min_gamma_Otsu(const unsigned char* values, const int* counts, unsigned n, int, int* lo, int* hi)
{
    if (n == 0) {
        *lo = *hi = 0;
        return 0;
    }
    if (n == 1) {
        *lo = *hi = values[0];
        return 0;
    }
    if (n == 2) {
        *lo = values[0];
        *hi = values[1];
        return 0;
    }
    // The between-class variance (W0 / W) (W1 / W) (S0 / W0 - S1 / W1)^2, larger is better.
    auto between = [&](unsigned k, double* score) {
        const SplitSums s = splitSums(values, counts, n, k);
        const double w = static_cast<double>(s.w0 + s.w1);
        const double d = static_cast<double>(s.s0) / s.w0 - static_cast<double>(s.s1) / s.w1;
        *score = (s.w0 / w) * (s.w1 / w) * d * d;
        return s.w0 > 0 && s.w1 > 0;
    };
    double best = 0;
    const unsigned k = climbSplit(
        n, between, [](double a, double b) { return a > b; }, &best);
    classMeans(splitSums(values, counts, n, k), lo, hi);
    return static_cast<int>(best);
}

int calc_min_gamma(const unsigned char* values, const int* counts, unsigned n, int, int* lo, int* hi)
{
    *lo = *hi = 0;
    if (n < 3) return 0;
    // The within-class variance in integers, (Q0 - S0^2 / W0 + Q1 - S1^2 / W1) / W,
    // smaller is better. A squared sum takes 128 bits: the histogram of a page of
    // more than about 12 million pixels has sums whose squares pass 64.
    auto squaredOver = [](long long sum, long long count) {
        return static_cast<long long>(static_cast<__int128>(sum) * sum / count);
    };
    auto within = [&](unsigned k, long long* score) {
        const SplitSums s = splitSums(values, counts, n, k);
        if (s.w0 <= 0 || s.w1 <= 0) return false;
        *score = (s.q0 - squaredOver(s.s0, s.w0) + s.q1 - squaredOver(s.s1, s.w1)) / (s.w0 + s.w1);
        return true;
    };
    long long best = 0;
    const unsigned k = climbSplit(
        n, within, [](long long a, long long b) { return a < b; }, &best);
    classMeans(splitSums(values, counts, n, k), lo, hi);
    return static_cast<int>(best);
}

int Fill_Mask(
    unsigned char* image, int W, int H, unsigned char oldValue, unsigned char newValue, int x, int y)
{
    if (image == nullptr || oldValue == newValue || x < 0 || y < 0 || x >= W || y >= H) return 1;
    const bool ok = fillMask(image, W, H, oldValue, newValue, x, y);
    // Outside a segmentation nobody else releases the stack.
    if (!inSegmentation) releaseStack();
    return ok ? 1 : 0;
}

int fnSegmentation(
    const unsigned char* gray, unsigned char* mask, int blockSize, int W, int H, unsigned char* thresholds)
{
    if (W < 0 || H < 0 || blockSize < 1 || blockSize > 16) return 0;
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t h = static_cast<std::size_t>(H);
    if (h != 0 && w > std::numeric_limits<std::size_t>::max() / h) return 0;
    const std::size_t pixels = w * h;
    const std::size_t blocks
        = static_cast<std::size_t>(W / blockSize) * static_cast<std::size_t>(H / blockSize);
    if ((pixels != 0 && (gray == nullptr || mask == nullptr)) || (blocks != 0 && thresholds == nullptr))
        return 0;

    unsigned char* classes = static_cast<unsigned char*>(MEM_ALLOC(blocks));
    if (classes == nullptr) return 0;
    unsigned char* dark = static_cast<unsigned char*>(MEM_ALLOC(pixels));
    if (dark == nullptr) {
        MEM_FREE(classes);
        return 0;
    }
    if (pixels != 0) std::memset(mask, 0, pixels);

    inSegmentation = true;
    const bool ok = Segmenter(gray, mask, blockSize, W, H, thresholds, classes, dark).run();
    inSegmentation = false;
    releaseStack();
    MEM_FREE(dark);
    MEM_FREE(classes);
    return ok ? 1 : 0;
}
