// The MQ arithmetic encoder of ITU-T T.88 Annex E with the integer coder (Annex A.2), the
// symbol-ID coder (Annex A.3), generic region coding with template 0 and refinement
// coding with template 0. One coder serves one segment: its contexts run on through the
// segment and its bytes are taken after flush().
#pragma once

#include "bmp.h"

#include <cstdint>
#include <vector>

namespace jb2 {

// The integer context sets (T.88 Annex A.2 names).
enum IntSet { IADH = 1, IADS, IADT, IADW, IAEX, IAFS, IAIT, IARDH, IARDW, IARDX, IARDY, IARI, INT_SETS };

class ArithCoder {
public:
    ArithCoder();

    // One decision in context cx of the array (T.88 E.2.2 to E.2.6).
    void encodeBit(unsigned char* contexts, size_t cx, int bit);
    void integer(IntSet set, int64_t value);
    // The out-of-band value: 1, 0, 0, 0 in contexts 1, 3, 6, 12 of the set.
    void integerOOB(IntSet set);
    // A symbol ID of codeLength bits (SBSYMCODELEN); codeLength 0 codes nothing.
    void iaid(int codeLength, uint32_t value);
    // Generic region, template 0, nominal AT pixels, no typical prediction.
    void genericTemplate0(const Bitmap& bmp);
    // Refinement, template 0, RA1 = RA2 = (-1, -1), no typical prediction: coded pixel
    // (x, y) is predicted from reference pixel (x - dx, y - dy).
    void refinementTemplate0(const Bitmap& reference, const Bitmap& coded, int dx, int dy);
    // FLUSH (T.88 E.2.9) and the end marker FF AC.
    void flush();

    const std::vector<unsigned char>& bytes() const { return out_; }

private:
    void byteout();
    void renorme();
    void store();

    uint32_t C_ = 0;
    uint32_t A_ = 0x8000;
    int CT_ = 12;
    unsigned B_ = 0;
    int64_t BP_ = -1;
    std::vector<unsigned char> out_;
    std::vector<unsigned char> region_;
    std::vector<unsigned char> ints_;
    std::vector<unsigned char> iaid_;
};

} // namespace jb2
