#include "marklist.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jb2 {
namespace {

struct Span {
    int y, left, right;
};

// Finds the next black pixel at or after (x, y) in raster order, skipping whole zero
// bytes; false when there is none.
bool next_pixel(const Bitmap& s, int& x, int& y)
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

// Scanline fill of the 8-connected component through (x0, y0): clears it in the stripe
// and returns its spans.
void fillextract8(
    Bitmap& s, int x0, int y0, std::vector<Span>& spans, std::vector<std::pair<int, int>>& stack)
{
    spans.clear();
    stack.clear();
    stack.emplace_back(x0, y0);
    const int w = s.width(), h = s.height();
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (!s.get(x, y)) continue;
        int l = x, r = x;
        while (l > 0 && s.get(l - 1, y))
            --l;
        while (r + 1 < w && s.get(r + 1, y))
            ++r;
        for (int t = l; t <= r; ++t)
            s.clear(t, y);
        spans.push_back({y, l, r});
        const int from = std::max(l - 1, 0), to = std::min(r + 1, w - 1);
        for (int ny = y - 1; ny <= y + 1; ny += 2) {
            if (ny < 0 || ny >= h) continue;
            bool inRun = false;
            for (int t = from; t <= to; ++t) {
                const bool black = s.get(t, ny);
                if (black && !inRun) stack.emplace_back(t, ny);
                inRun = black;
            }
        }
    }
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
    while (next_pixel(stripe, x, y)) {
        fillextract8(stripe, x, y, spans, stack);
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
        marks.push_back(std::move(m));
    }
    return marks;
}

} // namespace jb2
