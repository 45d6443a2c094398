// T6Coder: the two-dimensional coding of ITU-T T.6 (CCITT Group 4, MMR) with the code
// words of ITU-T T.4, one row at a time into a byte buffer, bits most significant
// first. Rows are given as their changing elements, so the coder does not care how
// the pixels are stored (one byte or one bit each).
//
// The mode decisions follow T.4 4.2.1.3 exactly (pass mode when b2 lies left of a1,
// vertical when |a1 - b1| <= 3, else horizontal), so the code is the one every coder
// that keeps to the standard writes: the same bytes as libtiff's Group 4 coder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class T6Coder {
public:
    // A code word of ITU-T T.4: `length` bits, right-aligned in `bits`.
    struct Code {
        std::uint16_t bits;
        std::uint8_t length;
    };
    // The code words of the runs of one colour, as T.4 lists them: index 0 to 63 the
    // terminating codes of runs 0 to 63 (Table 2), 64 to 90 the make-up codes of 64 to
    // 1728 (Table 3), 91 to 103 the extended make-up codes of 1792 to 2560 (shared by
    // both colours). runOfCode gives the run length an index stands for.
    static const int RUN_CODES = 104;
    static Code runCode(bool black, int index);
    static int runOfCode(int index);
    // The mode codes of T.4 Table 4 by index: 0 pass, 1 horizontal, 2 to 8 vertical
    // VL3, VL2, VL1, V0, VR1, VR2, VR3 (a1 - b1 = index - 5), 9 EOL.
    static const int MODE_CODES = 10;
    static Code modeCode(int index);

    // A list of changing elements: the positions where a pixel differs from the one
    // to its left (the pixel left of the row counts as white), ascending, followed by
    // three copies of the width, so that the coder can look two elements past the
    // last one. Element i turns the colour to black when i is even, to white when it
    // is odd. A row of width pixels needs a list of listSize(width) entries.
    static size_t listSize(int width) { return static_cast<size_t>(width) + 3; }
    // The list of a row of width pixels packed 8 to a byte, the first pixel in the
    // most significant bit, 1 for black (the first colour of a row, white, is 0);
    // bits past width in the last byte are ignored. Returns the number of elements
    // before the three copies of width.
    static int changesOfPackedRow(const unsigned char* row, int width, int* changes);
    // The list of an all-white row: the reference of the first row.
    static void whiteRow(int width, int* changes);

    // Appends to out, which the caller owns.
    explicit T6Coder(std::vector<unsigned char>& out) : out(out) {}
    T6Coder(const T6Coder&) = delete;
    T6Coder& operator=(const T6Coder&) = delete;

    // Codes the row whose changing elements are current against the row above it
    // (reference); both lists are of rows of width pixels.
    void codeRow(const int* reference, const int* current, int width);
    // count zero bits (fill bits between rows, T.4 4.1.3).
    void putZeros(long count);
    // EOFB (two EOL codes, T.6 2.4), then zero bits to the byte boundary; everything
    // is in out afterwards.
    void finish();
    // Zero bits to the byte boundary, without EOFB (a JBIG2 symbol dictionary gives
    // the byte count of its MMR-coded bitmaps instead); everything is in out
    // afterwards.
    void flush();
    // Bits coded so far, fill bits included.
    uint64_t bitCount() const { return bits; }

    // Appends the code of length bits (0 to 32; code below 2^length).
    void put(uint32_t code, int length);
    // The codes of one run of pixels of a colour: make-up codes for the multiples of
    // 64, then the terminating code.
    void putRun(bool black, int run);
    // Moves the complete bytes of what is coded into out; at most 7 bits stay pending.
    void drain();

private:
    std::vector<unsigned char>& out;
    uint64_t pending = 0; // the low pendingBits bits are not yet in out
    int pendingBits = 0;
    uint64_t bits = 0;
};
