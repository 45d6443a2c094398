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
    OutBuffer() = default;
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
    // Moves the position by delta; false, the position unchanged, when it would leave
    // 0 .. capacity.
    bool seek(int64_t delta);
    // Whether n more bytes fit at the position.
    bool fits(size_t n) const { return n <= capacity_ - position_; }

private:
    void need(size_t n) const;

    unsigned char* bytes_ = nullptr;
    size_t capacity_ = 0;
    size_t position_ = 0;
    int overflowStatus_ = 0;
    const char* name_ = "";
};

// ---- the output layer under the names of the encoder's C interface ----
// One process-wide pair of buffers (page and dictionary) with their write positions, for
// hosts that write segments themselves; the encoder keeps its own per call. The writes
// never pass a buffer's capacity: one that would is refused and writes nothing.

// Takes the two caller-owned buffers and what each holds; both positions become 0.
void INTERFACE_INI(
    unsigned char* pageBuffer, unsigned char* dicBuffer, size_t pageCapacity, size_t dicCapacity);
// The two write positions, through the pointers that are not null.
void INTERFACE_CLOSE(int* dicLength, int* pageLength);
// Copy size x count bytes to the buffer at its position and move the position past
// them; return count, or 0 (nothing written) when they do not fit.
size_t JB2DIC_DATA_OUT(const void* source, size_t size, size_t count);
size_t JB2_DATA_OUT(const void* source, size_t size, size_t count);
// Move the position by delta and return the new one; -1, the position unchanged, when it
// would leave the buffer.
long JB2DIC_DATA_SEEK(long delta);
long JB2_DATA_SEEK(long delta);
// size zero-filled bytes, null (after "ERROR" on standard output) without memory;
// released with JB2_free.
void* JB2_MEM_ALLOC(size_t size);
void* JB2_realloc(void* p, size_t size);
void JB2_free(void* p);
// Reading back and PDF output are not part of the encoder: these do nothing and return 0.
size_t JB2_READ(void* destination, size_t size, size_t count);
size_t JB2DIC_READ(void* destination, size_t size, size_t count);
size_t PDF_DATA_OUT(const void* source, size_t size, size_t count);

} // namespace jb2
