#include "bmp.h"

namespace jb2 {

Bitmap::Bitmap(int width, int height)
{
    if (height == -1) height = 1;
    width_ = width;
    height_ = height;
    bytesPerRow_ = (width + 7) / 8;
    stride_ = (bytesPerRow_ + 1) & ~1;
    store_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height), 0);
    base_ = store_.data();
}

Bitmap Bitmap::view(Bitmap& page, int first, int rows)
{
    Bitmap v;
    v.width_ = page.width_;
    v.height_ = rows;
    v.bytesPerRow_ = page.bytesPerRow_;
    v.stride_ = page.stride_;
    v.base_ = page.row(first);
    return v;
}

void Bitmap::setSpan(int x0, int x1, int y)
{
    unsigned char* r = row(y);
    int b0 = x0 >> 3, b1 = x1 >> 3;
    unsigned char first = static_cast<unsigned char>(0xFF >> (x0 & 7));
    unsigned char last = static_cast<unsigned char>(0xFF << (7 - (x1 & 7)));
    if (b0 == b1) {
        r[b0] |= first & last;
        return;
    }
    r[b0] |= first;
    for (int b = b0 + 1; b < b1; ++b)
        r[b] = 0xFF;
    r[b1] |= last;
}

Bitmap LoadRAW(const unsigned char* pixels, int width, int height)
{
    Bitmap bmp(width, height);
    const unsigned char* in = pixels;
    for (int y = 0; y < bmp.height(); ++y) {
        unsigned char* r = bmp.row(y);
        int x = 0;
        for (; x + 8 <= width; x += 8, in += 8) {
            unsigned v = 0;
            for (int i = 0; i < 8; ++i)
                v = (v << 1) | (in[i] != 0);
            r[x >> 3] = static_cast<unsigned char>(v);
        }
        if (x < width) {
            unsigned v = 0;
            int i = 0;
            for (; x < width; ++x, ++i)
                v |= static_cast<unsigned>(*in++ != 0) << (7 - i);
            r[(width - 1) >> 3] = static_cast<unsigned char>(v);
        }
    }
    return bmp;
}

} // namespace jb2
