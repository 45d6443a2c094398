// Bitonal bitmaps packed eight pixels to a byte: pixel (x, y) is bit 7 - (x mod 8) of
// byte x / 8 of row y, 1 black and 0 white. Bits past the width in a row's last byte are
// always 0. Rows lie `stride` bytes apart (the smallest even number not below the bytes
// per row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace jb2 {

class Bitmap {
public:
    Bitmap() = default;
    // A white bitmap of its own; a height of -1 means 1.
    Bitmap(int width, int height);
    // A bitmap moved from is empty.
    Bitmap(Bitmap&& other) noexcept { *this = std::move(other); }
    Bitmap& operator=(Bitmap&& other) noexcept
    {
        if (this != &other) {
            width_ = std::exchange(other.width_, 0);
            height_ = std::exchange(other.height_, 0);
            bytesPerRow_ = std::exchange(other.bytesPerRow_, 0);
            stride_ = std::exchange(other.stride_, 0);
            store_ = std::move(other.store_);
            other.store_.clear();
            base_ = std::exchange(other.base_, nullptr);
        }
        return *this;
    }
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
// Packs width bytes, one per pixel (non-zero black), into a row of (width + 7) / 8 bytes,
// the bits past the width 0.
void packPixels(const unsigned char* pixels, int width, unsigned char* row);

// ---- the bitmap operations under the names of the encoder's C interface ----
// The bitmap record is Bitmap. Those returning int give 0 on success and 1 on failure;
// a bitmap that could not be made is left empty (no pixels allocated).

// Makes *bmp a bitmap of its own of width x height pixels (a height of -1 means 1),
// white, or with invert 1 black. 1 for a null record, a width below 0, a height below -1
// or no memory.
int CreateBMP(Bitmap* bmp, int width, int height, int invert);
// A new white bitmap record (CreateBMP with invert 0), which the caller deletes; null
// when it cannot be made.
Bitmap* pbm_alloc(int width, int height);
// *bmp becomes the bitmap of width x height bytes as the other LoadRAW takes them.
int LoadRAW(const unsigned char* pixels, Bitmap* bmp, int width, int height);
// Inverts every pixel of the bitmap (the bits past the width stay 0).
void InvertBMP(Bitmap* bmp);
// Releases the pixels; the record stays, empty (a view's pixels stay with their page).
void DestroyBMP(Bitmap* bmp);
// Reads a 1-bit uncompressed BMP file (Windows or OS/2 2.x information header of 40
// bytes or more, rows bottom-up, each padded to 4 bytes) into *bmp with a set bit black:
// the pixels are inverted when the second palette entry is white. Refused with
// "ERROR!   <reason>" on standard error, *bmp left empty and 1 returned: a file shorter
// than its header, palette or rows ("Unexpected EOF in input file"), no "BM" signature,
// a width or height of 0 or less, a compressed file or header offsets that point
// outside it ("Invalid .BMP file format!"), another bit depth ("Invalid .BMP, Incorrect
// Bits Per Pixel"). 1 without a message when the file cannot be opened or is no regular
// file (a FIFO, a device or a folder is not read).
int LoadBMP(const char* path, Bitmap* bmp);

// count x size zero-filled bytes, released with free(); null (after "==> calloc()
// error" on standard error) when they cannot be had or the size overflows.
void* mget_spc(int count, int size);
// rows pointers into one zero-filled block of rowBytes x rows x elementSize bytes, row i
// at i x rowBytes x elementSize; null when it cannot be had. Released with free_img.
unsigned char** get_img(int rowBytes, int rows, int elementSize);
// Releases a get_img array and its block (null is ignored).
void free_img(unsigned char** rows);

} // namespace jb2
