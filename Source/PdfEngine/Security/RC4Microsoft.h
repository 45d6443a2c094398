// RC4 engine over the low-level RC4 routines (Security/Crypto/Rc4Stream.h): the
// key-dependent state is the routines' context.
#pragma once

#include <vector>

#include "Security/Arc4Interface.h"
#include "Security/Crypto/Rc4Stream.h"

class RC4Microsoft : public Arc4Interface {
public:
    RC4Microsoft();
    // Wipes the key-dependent state.
    ~RC4Microsoft() override;

    void prepArc4Key(const std::vector<unsigned char>& key) override;
    void prepArc4Key(const std::vector<unsigned char>& key, int offset, int length) override;
    // in and out may be the same vector, at any offsets.
    void E_Arc4(std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out,
        int outOffset) override;
    void E_Arc4(std::vector<unsigned char>& buf, int offset, int length) override;
    void E_Arc4(std::vector<unsigned char>& in, std::vector<unsigned char>& out) override;
    void E_Arc4(std::vector<unsigned char>& buf) override;
    void E_Arc4(const unsigned char* in, unsigned char* out, size_t length) override;

    RC4_CONTEXT context;
};
