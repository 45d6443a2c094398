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
    // BYTEOUT (T.88 E.2.3): moves the formed byte out and starts the next.
    void byteout();
    // Stores B: appends it to the coded bytes unless it is the byte formed before the
    // first BYTEOUT.
    void store();
    // Releases the coded bytes and every context; the coder must be made again for use.
    void release();
    bool released() const { return ints_.empty(); }

private:
    void renorme();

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

// ---- the coder under the names of the encoder's C interface ----
// INITENC: *coder becomes a fresh coder (all contexts in their starting state). 0, or 1
// without memory for the contexts (the coder is then released).
int arithmetic_coder_initialize(ArithCoder* coder);
// The entries below do nothing (or return 1) for a null or released coder.
// One decision in context index of the context array.
void arithmetic_bit_coding(ArithCoder* coder, unsigned char* contexts, size_t index, int bit);
void byteout(ArithCoder* coder);
// FLUSH and the end marker FF AC.
void flush(ArithCoder* coder);
// An integer of set IADH (1) .. IARI (12) (T.88 A.2); 1 for another set.
int arithmetic_coder_integer(ArithCoder* coder, int set, int value);
// A symbol ID of codeLength bits (T.88 A.3; 0 to 31 bits); 1 for another length.
int arithmetic_coder_integer_iaid(ArithCoder* coder, int codeLength, uint32_t value);
// Generic region coding, template 0, of the bitmap whose rows (width pixels packed 8 to
// a byte, the first pixel in the most significant bit) are rows[0 .. height - 1]; bits
// past the width are ignored. 1 for a null argument, a size below 0 or no memory.
int arithmetic_coder_BMP(ArithCoder* coder, const unsigned char* const* rows, int width, int height);
// Refinement coding, template 0, of the coded bitmap (the component) against the
// reference (its symbol) at reference offset (dx, dy).
void Refinement_BMP(ArithCoder* coder, const Bitmap* reference, const Bitmap* coded, int dx, int dy);
// Releases the coder's bytes and contexts.
void arithmetic_coder_free(ArithCoder* coder);
// Stores B (ArithCoder::store).
void emit(ArithCoder* coder);

} // namespace jb2
