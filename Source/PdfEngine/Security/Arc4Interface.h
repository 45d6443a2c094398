// The RC4 engines of the security handler behind one interface: a key schedule and a
// keystream that runs on across calls until the engine is keyed again.
#pragma once

#include <cstddef>
#include <vector>

class Arc4Interface {
public:
    // Key schedule over the whole key (at least one byte).
    virtual void prepArc4Key(const std::vector<unsigned char>& key) = 0;
    // Key schedule over key bytes offset to offset + length - 1.
    virtual void prepArc4Key(const std::vector<unsigned char>& key, int offset, int length) = 0;
    // length bytes from in[offset] XORed with the keystream into out[outOffset];
    // out must already hold outOffset + length bytes. Out-of-range arguments throw.
    virtual void E_Arc4(std::vector<unsigned char>& in, int offset, int length,
        std::vector<unsigned char>& out, int outOffset)
        = 0;
    // In place over buf[offset] to buf[offset + length - 1].
    virtual void E_Arc4(std::vector<unsigned char>& buf, int offset, int length) = 0;
    // All of in into out from index 0.
    virtual void E_Arc4(std::vector<unsigned char>& in, std::vector<unsigned char>& out) = 0;
    // The whole vector in place.
    virtual void E_Arc4(std::vector<unsigned char>& buf) = 0;
    // length bytes from in XORed with the keystream into out; in and out may be the
    // same buffer.
    virtual void E_Arc4(const unsigned char* in, unsigned char* out, size_t length) = 0;
    virtual ~Arc4Interface() {}
};
