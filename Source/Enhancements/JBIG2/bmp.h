// Bitonal bitmaps packed eight pixels to a byte: pixel (x, y) is bit 7 - (x mod 8) of
// byte x / 8 of row y, 1 black and 0 white. Bits past the width in a row's last byte are
// always 0. Rows lie `stride` bytes apart (the smallest even number not below the bytes
// per row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jb2 {

class Bitmap {
public:
    Bitmap() = default;
    // A white bitmap of its own; a height of -1 means 1.
    Bitmap(int width, int height);
    Bitmap(Bitmap&&) = default;
    Bitmap& operator=(Bitmap&&) = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Rows first .. first + rows - 1 of page, sharing its pixels (the page must outlive it).
    static Bitmap view(Bitmap& page, int first, int rows);

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return bytesPerRow_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    unsigned char* row(int y) { return base_ + static_cast<size_t>(y) * stride_; }
    const unsigned char* row(int y) const { return base_ + static_cast<size_t>(y) * stride_; }
    int get(int x, int y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    // Outside the bitmap counts as white.
    int at(int x, int y) const { return x < 0 || y < 0 || x >= width_ || y >= height_ ? 0 : get(x, y); }
    void set(int x, int y) { row(y)[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7)); }
    void clear(int x, int y) { row(y)[x >> 3] &= static_cast<unsigned char>(~(0x80 >> (x & 7))); }
    // Sets pixels x0 .. x1 of row y.
    void setSpan(int x0, int x1, int y);

private:
    int width_ = 0;
    int height_ = 0;
    int bytesPerRow_ = 0;
    int stride_ = 0;
    std::vector<unsigned char> store_;
    unsigned char* base_ = nullptr;
};

// The bitmap of width x height bytes, one per pixel, rows following each other directly;
// a non-zero byte is black.
Bitmap LoadRAW(const unsigned char* pixels, int width, int height);

} // namespace jb2
