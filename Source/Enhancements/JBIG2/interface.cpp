#include "interface.h"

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

} // namespace jb2
