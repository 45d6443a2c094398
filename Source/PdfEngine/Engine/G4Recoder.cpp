#include "Engine/G4Recoder.h"

#include "Enhancements/MRC/T6Coder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace {

// The position reached by a seek from base by offset, or false when it does not fit.
bool seekTarget(uint64_t base, uint64_t offset, uint64_t* target)
{
    if (offset > std::numeric_limits<uint64_t>::max() - base) return false;
    *target = base + offset;
    return true;
}

// The client data of a source handle: the caller's bytes and the read position. The
// handle owns it; its close procedure deletes it.
struct MemorySource {
    const unsigned char* data;
    uint64_t size;
    uint64_t position;
};

tmsize_t sourceRead(thandle_t h, void* buffer, tmsize_t size)
{
    MemorySource* s = static_cast<MemorySource*>(h);
    if (size <= 0 || s->position >= s->size) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), s->size - s->position);
    std::memcpy(buffer, s->data + s->position, static_cast<size_t>(n));
    s->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t sourceWrite(thandle_t, void*, tmsize_t)
{
    return 0; // read only
}

toff_t sourceSeek(thandle_t h, toff_t offset, int whence)
{
    MemorySource* s = static_cast<MemorySource*>(h);
    const uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size : 0;
    uint64_t target = 0;
    if (!seekTarget(base, offset, &target)) return static_cast<toff_t>(-1);
    s->position = target;
    return target;
}

int sourceClose(thandle_t h)
{
    delete static_cast<MemorySource*>(h);
    return 0;
}

toff_t sourceSize(thandle_t h)
{
    return static_cast<MemorySource*>(h)->size;
}

// libtiff reads mapped strips in place and never writes to them (a strip whose bit
// order must be reversed is copied first), so the caller's bytes serve as the map.
int sourceMap(thandle_t h, void** base, toff_t* size)
{
    MemorySource* s = static_cast<MemorySource*>(h);
    *base = const_cast<unsigned char*>(s->data);
    *size = s->size;
    return 1;
}

void sourceUnmap(thandle_t, void*, toff_t) {}

} // namespace

G4Recoder::G4Recoder(const unsigned char* data, size_t size, const char* name)
{
    if (data == nullptr || size == 0) return;
    std::unique_ptr<MemorySource> source(new (std::nothrow) MemorySource{data, size, 0});
    if (!source) return;
    TIFF* t = TIFFClientOpen(name, "r", source.get(), sourceRead, sourceWrite, sourceSeek, sourceClose,
        sourceSize, sourceMap, sourceUnmap);
    if (t == nullptr) return; // libtiff does not call the close procedure then
    source.release();         // TIFFClose deletes it
    if (!TIFFSetDirectory(t, 0)) {
        TIFFClose(t);
        return;
    }
    tiff = t;
}

G4Recoder::G4Recoder(const std::string& file, const char* name)
    : G4Recoder(reinterpret_cast<const unsigned char*>(file.data()), file.size(), name)
{
}

G4Recoder::~G4Recoder()
{
    if (tiff != nullptr) TIFFClose(tiff);
}

TIFF* G4Recoder::releaseSource()
{
    TIFF* t = tiff;
    tiff = nullptr;
    return t;
}

bool G4Recoder::recode(std::vector<unsigned char>& strip) const
{
    strip.clear();
    if (tiff == nullptr) return false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    if (bitsPerSample != 1 || samplesPerPixel != 1 || width == 0 || height == 0) return false;
    if (width > static_cast<uint32_t>(std::numeric_limits<int>::max() - 3)) return false;
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    if (scanline < static_cast<tmsize_t>((static_cast<uint64_t>(width) + 7) / 8)) return false;
    const int columns = static_cast<int>(width);
    try {
        std::vector<unsigned char> row(static_cast<size_t>(scanline));
        // The changing elements of the row above (all white above the first) and of
        // the row being coded, swapped after each row.
        const size_t entries = T6Coder::listSize(columns);
        std::vector<int> lists(2 * entries);
        int* reference = lists.data();
        int* current = lists.data() + entries;
        T6Coder::whiteRow(columns, reference);
        T6Coder coder(strip);
        // Rows are decoded by libtiff one at a time; a row that cannot be decoded
        // fails the image.
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) {
                strip.clear();
                return false;
            }
            T6Coder::changesOfPackedRow(row.data(), columns, current);
            coder.codeRow(reference, current, columns);
            std::swap(reference, current);
        }
        coder.finish();
    } catch (const std::bad_alloc&) {
        strip.clear();
        return false;
    }
    return true;
}
