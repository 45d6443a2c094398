#include "bmp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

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

void packPixels(const unsigned char* in, int width, unsigned char* r)
{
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

Bitmap LoadRAW(const unsigned char* pixels, int width, int height)
{
    Bitmap bmp(width, height);
    for (int y = 0; y < bmp.height(); ++y)
        packPixels(pixels + static_cast<size_t>(y) * static_cast<size_t>(width), width, bmp.row(y));
    return bmp;
}

namespace {

// Bits past the width in a row's last byte: the ones to keep 0.
unsigned char lastByteMask(int width)
{
    return width % 8 == 0 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - width % 8));
}

void bmpError(const char* what)
{
    std::fprintf(stderr, "ERROR!   %s\n", what);
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file at path opened for reading when it is a regular file; null otherwise. The
// open does not block (a FIFO without a writer would wait for ever), and the kind is
// checked on the descriptor: a FIFO, a device or a folder is never read.
std::FILE* openRegular(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) ::close(fd);
    return f;
}

} // namespace

int CreateBMP(Bitmap* bmp, int width, int height, int invert)
{
    if (bmp == nullptr) return 1;
    *bmp = Bitmap();
    if (width < 0 || width > INT_MAX - 8 || height < -1) return 1;
    try {
        *bmp = Bitmap(width, height);
    } catch (const std::bad_alloc&) {
        return 1;
    } catch (const std::length_error&) {
        return 1;
    }
    if (invert == 1) InvertBMP(bmp);
    return 0;
}

Bitmap* pbm_alloc(int width, int height)
{
    std::unique_ptr<Bitmap> bmp(new (std::nothrow) Bitmap());
    if (!bmp || CreateBMP(bmp.get(), width, height, 0) != 0) return nullptr;
    return bmp.release();
}

int LoadRAW(const unsigned char* pixels, Bitmap* bmp, int width, int height)
{
    if (bmp == nullptr) return 1;
    *bmp = Bitmap();
    if (pixels == nullptr || width < 0 || width > INT_MAX - 8 || height < 0) return 1;
    try {
        *bmp = LoadRAW(pixels, width, height);
    } catch (const std::bad_alloc&) {
        return 1;
    } catch (const std::length_error&) {
        return 1;
    }
    return 0;
}

void InvertBMP(Bitmap* bmp)
{
    if (bmp == nullptr || bmp->empty()) return;
    const int bytes = bmp->bytesPerRow();
    const unsigned char last = lastByteMask(bmp->width());
    for (int y = 0; y < bmp->height(); ++y) {
        unsigned char* r = bmp->row(y);
        for (int i = 0; i < bytes; ++i)
            r[i] = static_cast<unsigned char>(~r[i]);
        r[bytes - 1] &= last;
    }
}

void DestroyBMP(Bitmap* bmp)
{
    if (bmp != nullptr) *bmp = Bitmap();
}

int LoadBMP(const char* path, Bitmap* bmp)
{
    if (bmp == nullptr) return 1;
    *bmp = Bitmap();
    if (path == nullptr) return 1;
    std::unique_ptr<std::FILE, FileCloser> f(openRegular(path));
    if (!f) return 1;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return 1;
    const long fileSize = std::ftell(f.get());
    if (fileSize < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return 1;
    // BITMAPFILEHEADER (14 bytes: "BM", file size, reserved, pixel data offset) and
    // BITMAPINFOHEADER (width at 18, height at 22, planes, bits per pixel at 28,
    // compression at 30); the palette follows the information header, 4 bytes an entry
    // (blue, green, red, reserved).
    unsigned char h[54];
    if (std::fread(h, 1, sizeof h, f.get()) != sizeof h) {
        bmpError("Unexpected EOF in input file");
        return 1;
    }
    if (h[0] != 'B' || h[1] != 'M') {
        bmpError("Invalid .BMP file format!");
        return 1;
    }
    if ((h[28] | (h[29] << 8)) != 1) {
        bmpError("Invalid .BMP, Incorrect Bits Per Pixel");
        return 1;
    }
    const uint32_t dataOffset = le32(h + 10), infoSize = le32(h + 14), compression = le32(h + 30);
    const int32_t width = static_cast<int32_t>(le32(h + 18)), height = static_cast<int32_t>(le32(h + 22));
    // Top-down files (a negative height) and compressed ones are not 1-bit row data.
    if (width <= 0 || height <= 0 || width > INT_MAX - 8 || compression != 0 || infoSize < 40
        || infoSize > static_cast<uint32_t>(fileSize)) {
        bmpError("Invalid .BMP file format!");
        return 1;
    }
    const uint64_t paletteAt = 14 + uint64_t(infoSize);
    if (paletteAt + 8 > static_cast<uint64_t>(fileSize)) {
        bmpError("Unexpected EOF in input file");
        return 1;
    }
    if (dataOffset < paletteAt + 8 || dataOffset > static_cast<uint64_t>(fileSize)) {
        bmpError("Invalid .BMP file format!");
        return 1;
    }
    const uint64_t bytesPerRow = (uint64_t(width) + 7) / 8;
    const uint64_t rowStep = (bytesPerRow + 3) / 4 * 4;
    // The last row need not carry its padding.
    if ((uint64_t(height) - 1) * rowStep + bytesPerRow > static_cast<uint64_t>(fileSize) - dataOffset) {
        bmpError("Unexpected EOF in input file");
        return 1;
    }
    unsigned char palette[8];
    if (std::fseek(f.get(), static_cast<long>(paletteAt), SEEK_SET) != 0
        || std::fread(palette, 1, sizeof palette, f.get()) != sizeof palette
        || std::fseek(f.get(), static_cast<long>(dataOffset), SEEK_SET) != 0) {
        bmpError("Unexpected EOF in input file");
        return 1;
    }
    Bitmap loaded;
    if (CreateBMP(&loaded, width, height, 0) != 0) {
        std::fprintf(stderr, "==> calloc() error\n");
        return 1;
    }
    const unsigned char last = lastByteMask(width);
    const size_t padding = static_cast<size_t>(rowStep - bytesPerRow);
    unsigned char skip[3];
    for (int32_t i = 0; i < height; ++i) {
        unsigned char* r = loaded.row(height - 1 - i); // the file's first row is the bottom one
        if (std::fread(r, 1, static_cast<size_t>(bytesPerRow), f.get()) != bytesPerRow
            || (i + 1 < height && std::fread(skip, 1, padding, f.get()) != padding)) {
            bmpError("Unexpected EOF in input file");
            return 1;
        }
        r[bytesPerRow - 1] &= last;
    }
    // A set bit takes the second palette colour: white there means a set bit is white.
    if (palette[4] == 255 && palette[5] == 255 && palette[6] == 255) InvertBMP(&loaded);
    *bmp = std::move(loaded);
    return 0;
}

void* mget_spc(int count, int size)
{
    void* p = nullptr;
    if (count >= 0 && size >= 0)
        p = std::calloc(static_cast<size_t>(count) > 0 ? count : 1, size > 0 ? size : 1);
    if (p == nullptr) std::fprintf(stderr, "==> calloc() error\n");
    return p;
}

unsigned char** get_img(int rowBytes, int rows, int elementSize)
{
    if (rowBytes < 0 || rows < 0 || elementSize < 0) return nullptr;
    const uint64_t row = uint64_t(rowBytes) * uint64_t(elementSize);
    if (rows > 0 && row > uint64_t(INT_MAX) / uint64_t(rows)) {
        std::fprintf(stderr, "==> calloc() error\n");
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(mget_spc(static_cast<int>(row * uint64_t(rows)), 1));
    if (block == nullptr) return nullptr;
    auto* pointers = static_cast<unsigned char**>(mget_spc(rows, static_cast<int>(sizeof(unsigned char*))));
    if (pointers == nullptr) {
        std::free(block);
        return nullptr;
    }
    for (int i = 0; i < rows; ++i)
        pointers[i] = block + static_cast<size_t>(i) * row;
    // With no rows the block is still remembered, so that free_img releases it.
    if (rows == 0) pointers[0] = block;
    return pointers;
}

void free_img(unsigned char** rows)
{
    if (rows == nullptr) return;
    std::free(rows[0]);
    std::free(rows);
}

} // namespace jb2
