#include "Engine/G4Recoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Bytes of Group 4 data libtiff holds before it appends them to the strip: without a
// buffer of its own it would take one of the uncoded image's size.
const tmsize_t CODED_BUFFER_SIZE = 1 << 20;

void closeTiff(TIFF* t)
{
    if (t != nullptr) TIFFClose(t);
}
using TiffHandle = std::unique_ptr<TIFF, decltype(&closeTiff)>;

// The position reached by a seek from base by offset, or false when it does not fit.
bool seekTarget(uint64_t base, uint64_t offset, uint64_t* target)
{
    if (offset > std::numeric_limits<uint64_t>::max() - base) return false;
    *target = base + offset;
    return true;
}

// ---- a file read from memory ----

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

// ---- a file written into memory ----

// What libtiff writes: the 8-byte header, the strip, then the directory.
struct MemorySink {
    std::vector<unsigned char> bytes;
    uint64_t position = 0;
};

tmsize_t sinkRead(thandle_t h, void* buffer, tmsize_t size)
{
    MemorySink* s = static_cast<MemorySink*>(h);
    if (size <= 0 || s->position >= s->bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), s->bytes.size() - s->position);
    std::memcpy(buffer, s->bytes.data() + s->position, static_cast<size_t>(n));
    s->position += n;
    return static_cast<tmsize_t>(n);
}

// Called from libtiff's C code: no exception may leave it, so a buffer that cannot
// grow is a failed write.
tmsize_t sinkWrite(thandle_t h, void* buffer, tmsize_t size)
{
    MemorySink* s = static_cast<MemorySink*>(h);
    if (size <= 0) return 0;
    uint64_t end = 0;
    if (!seekTarget(s->position, static_cast<uint64_t>(size), &end) || end > s->bytes.max_size()) return 0;
    try {
        if (end > s->bytes.size()) s->bytes.resize(static_cast<size_t>(end));
    } catch (...) {
        return 0;
    }
    std::memcpy(s->bytes.data() + s->position, buffer, static_cast<size_t>(size));
    s->position = end;
    return size;
}

toff_t sinkSeek(thandle_t h, toff_t offset, int whence)
{
    MemorySink* s = static_cast<MemorySink*>(h);
    const uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->bytes.size() : 0;
    uint64_t target = 0;
    if (!seekTarget(base, offset, &target)) return static_cast<toff_t>(-1);
    s->position = target;
    return target;
}

int sinkClose(thandle_t)
{
    return 0; // the sink belongs to the caller
}

toff_t sinkSize(thandle_t h)
{
    return static_cast<MemorySink*>(h)->bytes.size();
}

int sinkMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void sinkUnmap(thandle_t, void*, toff_t) {}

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
    closeTiff(tiff);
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
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    if (scanline <= 0) return false;

    MemorySink sink;
    TiffHandle out(TIFFClientOpen("wyr_PDF_tif", "w", &sink, sinkRead, sinkWrite, sinkSeek, sinkClose,
                       sinkSize, sinkMap, sinkUnmap),
        closeTiff);
    if (!out) return false;
    TIFF* t = out.get();
    // The Group 4 coder codes 0 bits as white runs, whatever the Photometric value.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    if (TIFFWriteBufferSetup(t, nullptr, CODED_BUFFER_SIZE) != 1) return false;

    std::vector<unsigned char> row;
    try {
        row.resize(static_cast<size_t>(scanline));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The rows go into the one strip as they are decoded; a row that cannot be
    // decoded fails the image.
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) return false;
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0) return false;
    }
    // The coder ends the strip with EOFB and its fill bits and hands the rest of its
    // buffer to the strip; the directory, written when the handle closes, is not
    // wanted.
    if (TIFFFlushData(t) != 1) return false;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) != 1
        || TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || offsets == nullptr || counts == nullptr)
        return false;
    const uint64_t written = sink.bytes.size();
    if (offsets[0] > written || counts[0] > written - offsets[0]) return false;
    strip.assign(sink.bytes.begin() + static_cast<ptrdiff_t>(offsets[0]),
        sink.bytes.begin() + static_cast<ptrdiff_t>(offsets[0] + counts[0]));
    return true;
}
