#include "mmr.h"

#include <vector>

namespace jb2 {
namespace {

struct Code {
    uint16_t code;
    uint8_t length;
};

// ITU-T T.4 Tables 1 and 2: terminating codes 0..63 and make-up codes 64..1728, white then
// black; Table 3 the extended make-up codes 1792..2560 of both colours.
const Code WHITE_TERM[64] = {
    {0x35, 8},
    {0x07, 6},
    {0x07, 4},
    {0x08, 4},
    {0x0B, 4},
    {0x0C, 4},
    {0x0E, 4},
    {0x0F, 4},
    {0x13, 5},
    {0x14, 5},
    {0x07, 5},
    {0x08, 5},
    {0x08, 6},
    {0x03, 6},
    {0x34, 6},
    {0x35, 6},
    {0x2A, 6},
    {0x2B, 6},
    {0x27, 7},
    {0x0C, 7},
    {0x08, 7},
    {0x17, 7},
    {0x03, 7},
    {0x04, 7},
    {0x28, 7},
    {0x2B, 7},
    {0x13, 7},
    {0x24, 7},
    {0x18, 7},
    {0x02, 8},
    {0x03, 8},
    {0x1A, 8},
    {0x1B, 8},
    {0x12, 8},
    {0x13, 8},
    {0x14, 8},
    {0x15, 8},
    {0x16, 8},
    {0x17, 8},
    {0x28, 8},
    {0x29, 8},
    {0x2A, 8},
    {0x2B, 8},
    {0x2C, 8},
    {0x2D, 8},
    {0x04, 8},
    {0x05, 8},
    {0x0A, 8},
    {0x0B, 8},
    {0x52, 8},
    {0x53, 8},
    {0x54, 8},
    {0x55, 8},
    {0x24, 8},
    {0x25, 8},
    {0x58, 8},
    {0x59, 8},
    {0x5A, 8},
    {0x5B, 8},
    {0x4A, 8},
    {0x4B, 8},
    {0x32, 8},
    {0x33, 8},
    {0x34, 8},
};
const Code WHITE_MAKEUP[27] = {
    {0x1B, 5},
    {0x12, 5},
    {0x17, 6},
    {0x37, 7},
    {0x36, 8},
    {0x37, 8},
    {0x64, 8},
    {0x65, 8},
    {0x68, 8},
    {0x67, 8},
    {0xCC, 9},
    {0xCD, 9},
    {0xD2, 9},
    {0xD3, 9},
    {0xD4, 9},
    {0xD5, 9},
    {0xD6, 9},
    {0xD7, 9},
    {0xD8, 9},
    {0xD9, 9},
    {0xDA, 9},
    {0xDB, 9},
    {0x98, 9},
    {0x99, 9},
    {0x9A, 9},
    {0x18, 6},
    {0x9B, 9},
};
const Code BLACK_TERM[64] = {
    {0x37, 10},
    {0x02, 3},
    {0x03, 2},
    {0x02, 2},
    {0x03, 3},
    {0x03, 4},
    {0x02, 4},
    {0x03, 5},
    {0x05, 6},
    {0x04, 6},
    {0x04, 7},
    {0x05, 7},
    {0x07, 7},
    {0x04, 8},
    {0x07, 8},
    {0x18, 9},
    {0x17, 10},
    {0x18, 10},
    {0x08, 10},
    {0x67, 11},
    {0x68, 11},
    {0x6C, 11},
    {0x37, 11},
    {0x28, 11},
    {0x17, 11},
    {0x18, 11},
    {0xCA, 12},
    {0xCB, 12},
    {0xCC, 12},
    {0xCD, 12},
    {0x68, 12},
    {0x69, 12},
    {0x6A, 12},
    {0x6B, 12},
    {0xD2, 12},
    {0xD3, 12},
    {0xD4, 12},
    {0xD5, 12},
    {0xD6, 12},
    {0xD7, 12},
    {0x6C, 12},
    {0x6D, 12},
    {0xDA, 12},
    {0xDB, 12},
    {0x54, 12},
    {0x55, 12},
    {0x56, 12},
    {0x57, 12},
    {0x64, 12},
    {0x65, 12},
    {0x52, 12},
    {0x53, 12},
    {0x24, 12},
    {0x37, 12},
    {0x38, 12},
    {0x27, 12},
    {0x28, 12},
    {0x58, 12},
    {0x59, 12},
    {0x2B, 12},
    {0x2C, 12},
    {0x5A, 12},
    {0x66, 12},
    {0x67, 12},
};
const Code BLACK_MAKEUP[27] = {
    {0x0F, 10},
    {0xC8, 12},
    {0xC9, 12},
    {0x5B, 12},
    {0x33, 12},
    {0x34, 12},
    {0x35, 12},
    {0x6C, 13},
    {0x6D, 13},
    {0x4A, 13},
    {0x4B, 13},
    {0x4C, 13},
    {0x4D, 13},
    {0x72, 13},
    {0x73, 13},
    {0x74, 13},
    {0x75, 13},
    {0x76, 13},
    {0x77, 13},
    {0x52, 13},
    {0x53, 13},
    {0x54, 13},
    {0x55, 13},
    {0x5A, 13},
    {0x5B, 13},
    {0x64, 13},
    {0x65, 13},
};
const Code EXT_MAKEUP[13] = {
    {0x08, 11},
    {0x0C, 11},
    {0x0D, 11},
    {0x12, 12},
    {0x13, 12},
    {0x14, 12},
    {0x15, 12},
    {0x16, 12},
    {0x17, 12},
    {0x1C, 12},
    {0x1D, 12},
    {0x1E, 12},
    {0x1F, 12},
};

void put(BitString& out, const Code& c)
{
    out.put(c.code, c.length);
}

void putRun(BitString& out, int m, int black)
{
    while (m > 2559) {
        put(out, EXT_MAKEUP[12]);
        m -= 2560;
    }
    if (m > 1791) {
        const int t = (m - 1792) / 64;
        put(out, EXT_MAKEUP[t]);
        m -= 1792 + 64 * t;
    }
    if (m > 63) {
        const int t = (m - 64) / 64;
        put(out, black ? BLACK_MAKEUP[t] : WHITE_MAKEUP[t]);
        m -= 64 * (t + 1);
    }
    put(out, black ? BLACK_TERM[m] : WHITE_TERM[m]);
}

// The changing elements of a row: the columns whose pixel differs from the one to its left
// (the pixel left of column 0 counts as white), then the width twice. The k-th change
// (from 0) turns the row black when k is even.
void changes(const Bitmap& bmp, int y, std::vector<int>& out)
{
    out.clear();
    const int w = bmp.width();
    if (y >= 0) {
        int colour = 0;
        for (int x = 0; x < w; ++x) {
            const int p = bmp.get(x, y);
            if (p != colour) {
                out.push_back(x);
                colour = p;
            }
        }
    }
    out.push_back(w);
    out.push_back(w);
}

} // namespace

void MMREncode(BitString& out, const Bitmap& bmp, bool withEOFB)
{
    const int w = bmp.width();
    std::vector<int> ref, cur;
    changes(bmp, -1, ref);
    for (int y = 0; y < bmp.height(); ++y) {
        changes(bmp, y, cur);
        int a0 = -1, colour = 0;
        size_t ia = 0, ib = 0;
        while (a0 < w) {
            // a1: the first change of the current row right of a0; b1: the first change of
            // the reference row right of a0 to the opposite of a0's colour.
            while (cur[ia] <= a0 && cur[ia] < w)
                ++ia;
            const int a1 = cur[ia];
            const int a2 = cur[ia + 1 < cur.size() ? ia + 1 : ia];
            while (ref[ib] < w && (ref[ib] <= a0 || static_cast<int>(ib & 1) != colour))
                ++ib;
            const int b1 = ref[ib];
            const int b2 = ref[ib + 1 < ref.size() ? ib + 1 : ib];
            if (b2 < a1) { // pass mode
                out.put(0x1, 4);
                a0 = b2;
            } else if (a1 - b1 >= -3 && a1 - b1 <= 3) { // vertical mode
                static const Code V[7]
                    = {{0x02, 7}, {0x02, 6}, {0x02, 3}, {0x1, 1}, {0x03, 3}, {0x03, 6}, {0x03, 7}};
                put(out, V[a1 - b1 + 3]);
                a0 = a1;
                colour ^= 1;
            } else { // horizontal mode
                out.put(0x1, 3);
                putRun(out, a1 - (a0 < 0 ? 0 : a0), colour);
                putRun(out, a2 - a1, colour ^ 1);
                a0 = a2;
            }
            if (ib > 0) --ib; // b1 of the next step may lie left of this one's
        }
        ref.swap(cur);
    }
    if (withEOFB) {
        out.put(0x001, 12);
        out.put(0x001, 12);
    }
    out.align();
}

} // namespace jb2
