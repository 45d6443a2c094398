// The encoder's output layer: the caller's two buffers with their capacities, and the
// error that ends an encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace jb2 {

// Ends an encoding; status is one of the JB2_ERR_ values of jb2.h.
class Jb2Error : public std::runtime_error {
public:
    Jb2Error(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A caller-owned byte buffer written from its start; a write past the capacity throws
// (with overflowStatus) and leaves the buffer as it was before that write.
class OutBuffer {
public:
    OutBuffer(unsigned char* bytes, size_t capacity, int overflowStatus, const char* name)
        : bytes_(bytes), capacity_(bytes != nullptr ? capacity : 0), overflowStatus_(overflowStatus),
          name_(name)
    {
    }

    size_t position() const { return position_; }
    void put(const unsigned char* data, size_t n);
    void put8(unsigned v);
    void put16(unsigned v);
    void put32(uint32_t v);
    // Overwrites 4 bytes already written at offset (a segment's data length, known only
    // after its data).
    void patch32(size_t offset, uint32_t v);

private:
    void need(size_t n) const;

    unsigned char* bytes_;
    size_t capacity_;
    size_t position_ = 0;
    int overflowStatus_;
    const char* name_;
};

} // namespace jb2
