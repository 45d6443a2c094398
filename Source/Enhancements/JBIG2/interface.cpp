#include "interface.h"

#include "jb2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jb2 {

void OutBuffer::need(size_t n) const
{
    if (n > capacity_ - position_)
        throw Jb2Error(overflowStatus_,
            std::string("the ") + name_ + " buffer is too small (" + std::to_string(capacity_) + " bytes)");
}

void OutBuffer::put(const unsigned char* data, size_t n)
{
    if (n == 0) return;
    need(n);
    std::memcpy(bytes_ + position_, data, n);
    position_ += n;
}

void OutBuffer::put8(unsigned v)
{
    need(1);
    bytes_[position_++] = static_cast<unsigned char>(v);
}

void OutBuffer::put16(unsigned v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    put(b, 2);
}

void OutBuffer::put32(uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
        static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    put(b, 4);
}

void OutBuffer::patch32(size_t offset, uint32_t v)
{
    bytes_[offset] = static_cast<unsigned char>(v >> 24);
    bytes_[offset + 1] = static_cast<unsigned char>(v >> 16);
    bytes_[offset + 2] = static_cast<unsigned char>(v >> 8);
    bytes_[offset + 3] = static_cast<unsigned char>(v);
}

bool OutBuffer::seek(int64_t delta)
{
    // Compared with the room on each side before moving: position + delta would
    // overflow for a delta near the limits of its type.
    if (delta < 0 ? static_cast<uint64_t>(-(delta + 1)) >= position_
                  : static_cast<uint64_t>(delta) > capacity_ - position_)
        return false;
    position_ = static_cast<size_t>(static_cast<int64_t>(position_) + delta);
    return true;
}

namespace {

OutBuffer jb2_data_buffer;
OutBuffer jb2_dic_buffer;

size_t dataOut(OutBuffer& out, const void* source, size_t size, size_t count)
{
    if (size == 0 || count == 0) return count;
    if (source == nullptr || count > SIZE_MAX / size || !out.fits(size * count)) return 0;
    out.put(static_cast<const unsigned char*>(source), size * count);
    return count;
}

long seekBy(OutBuffer& out, long delta)
{
    return out.seek(delta) ? static_cast<long>(out.position()) : -1;
}

} // namespace

void INTERFACE_INI(
    unsigned char* pageBuffer, unsigned char* dicBuffer, size_t pageCapacity, size_t dicCapacity)
{
    jb2_data_buffer = OutBuffer(pageBuffer, pageCapacity, JB2_ERR_DATA_OVERFLOW, "page");
    jb2_dic_buffer = OutBuffer(dicBuffer, dicCapacity, JB2_ERR_DIC_OVERFLOW, "dictionary");
}

void INTERFACE_CLOSE(int* dicLength, int* pageLength)
{
    if (dicLength != nullptr) *dicLength = static_cast<int>(jb2_dic_buffer.position());
    if (pageLength != nullptr) *pageLength = static_cast<int>(jb2_data_buffer.position());
}

size_t JB2DIC_DATA_OUT(const void* source, size_t size, size_t count)
{
    return dataOut(jb2_dic_buffer, source, size, count);
}

size_t JB2_DATA_OUT(const void* source, size_t size, size_t count)
{
    return dataOut(jb2_data_buffer, source, size, count);
}

long JB2DIC_DATA_SEEK(long delta)
{
    return seekBy(jb2_dic_buffer, delta);
}

long JB2_DATA_SEEK(long delta)
{
    return seekBy(jb2_data_buffer, delta);
}

void* JB2_MEM_ALLOC(size_t size)
{
    void* p = std::calloc(size > 0 ? size : 1, 1);
    if (p == nullptr) std::printf("ERROR");
    return p;
}

void* JB2_realloc(void* p, size_t size)
{
    return std::realloc(p, size);
}

void JB2_free(void* p)
{
    std::free(p);
}

size_t JB2_READ(void*, size_t, size_t)
{
    return 0;
}

size_t JB2DIC_READ(void*, size_t, size_t)
{
    return 0;
}

size_t PDF_DATA_OUT(const void*, size_t, size_t)
{
    return 0;
}

} // namespace jb2
