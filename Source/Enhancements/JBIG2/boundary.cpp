#include "marklist.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

namespace jb2 {
namespace {

struct Span {
    int y, left, right;
};

// Finds the next black pixel at or after (x, y) in raster order, skipping whole zero
// bytes; false when there is none.
bool nextBlack(const Bitmap& s, int& x, int& y)
{
    const int bytes = s.bytesPerRow();
    while (y < s.height()) {
        const unsigned char* r = s.row(y);
        int b = x >> 3;
        if (b < bytes) {
            unsigned v = r[b] & (0xFFu >> (x & 7));
            while (v == 0 && ++b < bytes)
                v = r[b];
            if (v != 0) {
                int bit = 0;
                while (!(v & (0x80u >> bit)))
                    ++bit;
                x = b * 8 + bit;
                return true;
            }
        }
        x = 0;
        ++y;
    }
    x = 0;
    y = 0;
    return false;
}

// Scanline fill of the 8-connected region of pixels equal to value through (x0, y0):
// sets them to newValue in the bitmap and returns its spans. The caller has checked
// that the start pixel holds value and that newValue differs.
void fill8(Bitmap& s, int x0, int y0, int value, int newValue, std::vector<Span>& spans,
    std::vector<std::pair<int, int>>& stack)
{
    spans.clear();
    stack.clear();
    stack.emplace_back(x0, y0);
    const int w = s.width(), h = s.height();
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (s.get(x, y) != value) continue;
        int l = x, r = x;
        while (l > 0 && s.get(l - 1, y) == value)
            --l;
        while (r + 1 < w && s.get(r + 1, y) == value)
            ++r;
        for (int t = l; t <= r; ++t)
            if (newValue)
                s.set(t, y);
            else
                s.clear(t, y);
        spans.push_back({y, l, r});
        const int from = std::max(l - 1, 0), to = std::min(r + 1, w - 1);
        for (int ny = y - 1; ny <= y + 1; ny += 2) {
            if (ny < 0 || ny >= h) continue;
            bool inRun = false;
            for (int t = from; t <= to; ++t) {
                const bool like = s.get(t, ny) == value;
                if (like && !inRun) stack.emplace_back(t, ny);
                inRun = like;
            }
        }
    }
}

// Cuts the black component through (x, y), which is black, out of the stripe.
Mark cutComponent(
    Bitmap& stripe, int x, int y, std::vector<Span>& spans, std::vector<std::pair<int, int>>& stack)
{
    fill8(stripe, x, y, 1, 0, spans, stack);
    int left = spans[0].left, right = spans[0].right, top = spans[0].y, bottom = spans[0].y;
    for (const Span& sp : spans) {
        left = std::min(left, sp.left);
        right = std::max(right, sp.right);
        top = std::min(top, sp.y);
        bottom = std::max(bottom, sp.y);
    }
    Mark m;
    m.x = left;
    m.y = top;
    m.width = right - left + 1;
    m.height = bottom - top + 1;
    m.bitmap = Bitmap(m.width, m.height);
    for (const Span& sp : spans)
        m.bitmap.setSpan(sp.left - left, sp.right - left, sp.y - top);
    marktype_calc_centroid(m);
    return m;
}

} // namespace

void marktype_calc_centroid(Mark& m)
{
    int64_t n = 0, sx = 0, sy = 0;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.bitmap.get(x, y)) {
                ++n;
                sx += x;
                sy += y;
            }
        }
        if (sx + sy >= (int64_t(1) << 30) - 1) {
            n = (n + 1) / 2;
            sx = (sx + 1) / 2;
            sy = (sy + 1) / 2;
        }
    }
    auto round = [](double v) { return v > 0 ? static_cast<int>(v + 0.5) : -static_cast<int>(0.5 - v); };
    m.cx = n > 0 ? round(static_cast<double>(sx) / static_cast<double>(n)) : 0;
    m.cy = n > 0 ? round(static_cast<double>(sy) / static_cast<double>(n)) : 0;
}

std::vector<Mark> extract_all_marks(Bitmap& stripe)
{
    std::vector<Mark> marks;
    if (stripe.empty()) return marks;
    std::vector<Span> spans;
    std::vector<std::pair<int, int>> stack;
    int x = 0, y = 0;
    while (nextBlack(stripe, x, y))
        marks.push_back(cutComponent(stripe, x, y, spans, stack));
    return marks;
}

int next_pixel(const marktype* stripe, int* x, int* y)
{
    if (stripe == nullptr || x == nullptr || y == nullptr) return 1;
    if (stripe->bitmap.empty() || *x < 0 || *y < 0) {
        *x = *y = 0;
        return 1;
    }
    return nextBlack(stripe->bitmap, *x, *y) ? 0 : 1;
}

marktype boundary_extract_nested(marktype* stripe, int x, int y)
{
    if (stripe == nullptr || x < 0 || y < 0 || x >= stripe->bitmap.width() || y >= stripe->bitmap.height()
        || !stripe->bitmap.get(x, y))
        return Mark();
    std::vector<Span> spans;
    std::vector<std::pair<int, int>> stack;
    return cutComponent(stripe->bitmap, x, y, spans, stack);
}

void boundary_init(boundary* b)
{
    if (b != nullptr) *b = boundary();
}

void boundary_free(boundary* b)
{
    if (b != nullptr) *b = boundary();
}

namespace {

int assertionFailed(const char* where, const char* condition)
{
    std::fprintf(stderr, "%s: Assertion `%s' failed.\n", where, condition);
    return 1;
}

} // namespace

int boundary_add(boundary* b, int x, int y)
{
    if (b == nullptr) return assertionFailed("boundary_add", "b");
    try {
        b->x.push_back(x);
        b->y.push_back(y);
    } catch (const std::bad_alloc&) {
        b->x.resize(static_cast<size_t>(b->count));
        return assertionFailed("boundary_add", "b->x");
    }
    ++b->count;
    return 0;
}

void boundary_start(const boundary* b, int* x, int* y)
{
    const bool any = b != nullptr && b->count > 0;
    if (x != nullptr) *x = any ? b->x[0] : 0;
    if (y != nullptr) *y = any ? b->y[0] : 0;
}

void boundary_bounds(const boundary* b, int* left, int* right, int* top, int* bottom)
{
    int l = 0, r = 0, t = 0, bo = 0;
    if (b != nullptr && b->count > 0) {
        l = r = b->x[0];
        t = bo = b->y[0];
        for (int i = 1; i < b->count; ++i) {
            l = std::min(l, b->x[i]);
            r = std::max(r, b->x[i]);
            t = std::min(t, b->y[i]);
            bo = std::max(bo, b->y[i]);
        }
    }
    if (left != nullptr) *left = l;
    if (right != nullptr) *right = r;
    if (top != nullptr) *top = t;
    if (bottom != nullptr) *bottom = bo;
}

int boundary_trace_inside8(const marktype* stripe, boundary* b, int x, int y)
{
    if (b == nullptr) return assertionFailed("boundary_trace_inside8", "b");
    *b = boundary();
    if (stripe == nullptr) return assertionFailed("boundary_trace_inside8", "image");
    const Bitmap& s = stripe->bitmap;
    if (x < 0 || x >= s.width())
        return assertionFailed("boundary_trace_inside8", "(startx>=0) && (startx<image->w)");
    if (y < 0 || y >= s.height())
        return assertionFailed("boundary_trace_inside8", "(starty>=0) && (starty<image->h)");
    if (!s.get(x, y)) return assertionFailed("boundary_trace_inside8", "startpixel");
    // 0 east, 1 south-east, 2 south, 3 south-west, 4 west, 5 north-west, 6 north,
    // 7 north-east (y grows downwards).
    static const int DX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int DY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    auto like = [&](int px, int py, int d) { return s.at(px + DX[d], py + DY[d]) != 0; };
    while (x > 0 && s.get(x - 1, y))
        --x;
    int previous = 4;
    for (int k = 0; k < 8; ++k)
        if (like(x, y, (4 + k) % 8)) {
            previous = (4 + k) % 8;
            break;
        }
    if (y > 0 && s.get(x, y - 1) && x > 0 && s.get(x - 1, y - 1)) {
        std::fprintf(stderr, "dir=7\n");
        previous = 7;
    }
    // Every (pixel, direction) state of the walk comes at most once before it returns
    // to its start, so eight steps per pixel bound it.
    const int64_t limit = 8 * int64_t(s.width()) * s.height() + 8;
    const int startX = x, startY = y;
    int remembered = -1;
    for (int64_t step = 0; step <= limit; ++step) {
        int found = -1;
        for (int k = 0; k < 8; ++k) {
            const int d = (previous + 6 + k) % 8;
            if (like(x, y, d)) {
                found = d;
                break;
            }
        }
        if (boundary_add(b, x, y) != 0) return 1;
        if (found < 0) break; // an isolated pixel
        if (step == 0)
            remembered = found;
        else if (x == startX && y == startY && found == remembered)
            break;
        x += DX[found];
        y += DY[found];
        previous = found;
    }
    return 0;
}

int marktype_fillextract8(
    marktype* stripe, marktype* target, int x, int y, int offsetX, int offsetY, int value, int newValue)
{
    if (stripe == nullptr) return assertionFailed("marktype_fillextract8", "image");
    Bitmap& s = stripe->bitmap;
    if (x < 0 || x >= s.width() || y < 0 || y >= s.height())
        return assertionFailed("marktype_fillextract8", "(i>=0) && (i<image->w)");
    if ((value != 0 && value != 1) || (newValue != 0 && newValue != 1))
        return assertionFailed("marktype_fillextract8", "(value==0) || (value==1)");
    if (s.get(x, y) != value || value == newValue) return 0;
    std::vector<Span> spans;
    std::vector<std::pair<int, int>> stack;
    try {
        fill8(s, x, y, value, newValue, spans, stack);
    } catch (const std::bad_alloc&) {
        return assertionFailed("marktype_fillextract8", "fillaJB2");
    }
    if (target == nullptr) return 0;
    Bitmap& t = target->bitmap;
    for (const Span& sp : spans) {
        const int ty = sp.y - offsetY;
        if (ty < 0 || ty >= t.height()) continue;
        const int x0 = std::max(sp.left - offsetX, 0), x1 = std::min(sp.right - offsetX, t.width() - 1);
        if (x0 <= x1) t.setSpan(x0, x1, ty);
    }
    return 0;
}

int marktype_alloc(marktype* mark, int width, int height)
{
    if (mark == nullptr) return 1;
    mark->width = width;
    mark->height = height;
    return CreateBMP(&mark->bitmap, width, height, 0);
}

void marktype_init(marktype* mark)
{
    if (mark != nullptr) mark->bitmap = Bitmap();
}

void marktype_free(marktype*) {}

void marktype_fill_cleanup() {}

} // namespace jb2
