// Bit strings written most significant bit first, the last byte filled with 0 bits.
#pragma once

#include <cstdint>
#include <vector>

namespace jb2 {

class BitString {
public:
    // Appends the low count bits of value (count 0 to 32), most significant first.
    void put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = (acc_ << 1) | ((value >> i) & 1);
            if (++nbits_ == 8) {
                bytes_.push_back(static_cast<unsigned char>(acc_));
                acc_ = 0;
                nbits_ = 0;
            }
        }
    }
    // Fills the last byte with 0 bits.
    void align()
    {
        if (nbits_ > 0) put(0, 8 - nbits_);
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    void appendBytes(const std::vector<unsigned char>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    bool aligned() const { return nbits_ == 0; }

private:
    unsigned acc_ = 0;
    int nbits_ = 0;
    std::vector<unsigned char> bytes_;
};

} // namespace jb2
