// Self-contained RC4 engine: the permutation and its two indices.
#pragma once

#include <vector>

#include "Security/Arc4Interface.h"

class RC4 : public Arc4Interface {
public:
    RC4();
    // Wipes the permutation.
    ~RC4() override;

    void prepArc4Key(std::vector<unsigned char> key) override;
    void prepArc4Key(std::vector<unsigned char> key, int offset, int length) override;
    void E_Arc4(std::vector<unsigned char>& in, int offset, int length, std::vector<unsigned char>& out,
        int outOffset) override;
    void E_Arc4(std::vector<unsigned char>& buf, int offset, int length) override;
    void E_Arc4(std::vector<unsigned char>& in, std::vector<unsigned char>& out) override;
    void E_Arc4(std::vector<unsigned char>& buf) override;

    std::vector<unsigned char> state; // the permutation, 256 bytes
    int x;
    int y;
};
