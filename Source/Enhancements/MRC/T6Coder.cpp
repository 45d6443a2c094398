#include "Enhancements/MRC/T6Coder.h"

#include <cstring>

namespace {

using Code = T6Coder::Code;

// T.4 Table 2: terminating codes, run lengths 0 to 63.
const Code WT_CODE[64] = {{0b00110101, 8}, {0b000111, 6}, {0b0111, 4}, {0b1000, 4}, {0b1011, 4}, {0b1100, 4},
    {0b1110, 4}, {0b1111, 4}, {0b10011, 5}, {0b10100, 5}, {0b00111, 5}, {0b01000, 5}, {0b001000, 6},
    {0b000011, 6}, {0b110100, 6}, {0b110101, 6}, {0b101010, 6}, {0b101011, 6}, {0b0100111, 7}, {0b0001100, 7},
    {0b0001000, 7}, {0b0010111, 7}, {0b0000011, 7}, {0b0000100, 7}, {0b0101000, 7}, {0b0101011, 7},
    {0b0010011, 7}, {0b0100100, 7}, {0b0011000, 7}, {0b00000010, 8}, {0b00000011, 8}, {0b00011010, 8},
    {0b00011011, 8}, {0b00010010, 8}, {0b00010011, 8}, {0b00010100, 8}, {0b00010101, 8}, {0b00010110, 8},
    {0b00010111, 8}, {0b00101000, 8}, {0b00101001, 8}, {0b00101010, 8}, {0b00101011, 8}, {0b00101100, 8},
    {0b00101101, 8}, {0b00000100, 8}, {0b00000101, 8}, {0b00001010, 8}, {0b00001011, 8}, {0b01010010, 8},
    {0b01010011, 8}, {0b01010100, 8}, {0b01010101, 8}, {0b00100100, 8}, {0b00100101, 8}, {0b01011000, 8},
    {0b01011001, 8}, {0b01011010, 8}, {0b01011011, 8}, {0b01001010, 8}, {0b01001011, 8}, {0b00110010, 8},
    {0b00110011, 8}, {0b00110100, 8}};

const Code BT_CODE[64] = {{0b0000110111, 10}, {0b010, 3}, {0b11, 2}, {0b10, 2}, {0b011, 3}, {0b0011, 4},
    {0b0010, 4}, {0b00011, 5}, {0b000101, 6}, {0b000100, 6}, {0b0000100, 7}, {0b0000101, 7}, {0b0000111, 7},
    {0b00000100, 8}, {0b00000111, 8}, {0b000011000, 9}, {0b0000010111, 10}, {0b0000011000, 10},
    {0b0000001000, 10}, {0b00001100111, 11}, {0b00001101000, 11}, {0b00001101100, 11}, {0b00000110111, 11},
    {0b00000101000, 11}, {0b00000010111, 11}, {0b00000011000, 11}, {0b000011001010, 12}, {0b000011001011, 12},
    {0b000011001100, 12}, {0b000011001101, 12}, {0b000001101000, 12}, {0b000001101001, 12},
    {0b000001101010, 12}, {0b000001101011, 12}, {0b000011010010, 12}, {0b000011010011, 12},
    {0b000011010100, 12}, {0b000011010101, 12}, {0b000011010110, 12}, {0b000011010111, 12},
    {0b000001101100, 12}, {0b000001101101, 12}, {0b000011011010, 12}, {0b000011011011, 12},
    {0b000001010100, 12}, {0b000001010101, 12}, {0b000001010110, 12}, {0b000001010111, 12},
    {0b000001100100, 12}, {0b000001100101, 12}, {0b000001010010, 12}, {0b000001010011, 12},
    {0b000000100100, 12}, {0b000000110111, 12}, {0b000000111000, 12}, {0b000000100111, 12},
    {0b000000101000, 12}, {0b000001011000, 12}, {0b000001011001, 12}, {0b000000101011, 12},
    {0b000000101100, 12}, {0b000001011010, 12}, {0b000001100110, 12}, {0b000001100111, 12}};

// T.4 Table 3: make-up codes, run lengths 64 to 1728 in steps of 64.
const Code WM_CODE[27] = {{0b11011, 5}, {0b10010, 5}, {0b010111, 6}, {0b0110111, 7}, {0b00110110, 8},
    {0b00110111, 8}, {0b01100100, 8}, {0b01100101, 8}, {0b01101000, 8}, {0b01100111, 8}, {0b011001100, 9},
    {0b011001101, 9}, {0b011010010, 9}, {0b011010011, 9}, {0b011010100, 9}, {0b011010101, 9},
    {0b011010110, 9}, {0b011010111, 9}, {0b011011000, 9}, {0b011011001, 9}, {0b011011010, 9},
    {0b011011011, 9}, {0b010011000, 9}, {0b010011001, 9}, {0b010011010, 9}, {0b011000, 6}, {0b010011011, 9}};

const Code BM_CODE[27] = {{0b0000001111, 10}, {0b000011001000, 12}, {0b000011001001, 12},
    {0b000001011011, 12}, {0b000000110011, 12}, {0b000000110100, 12}, {0b000000110101, 12},
    {0b0000001101100, 13}, {0b0000001101101, 13}, {0b0000001001010, 13}, {0b0000001001011, 13},
    {0b0000001001100, 13}, {0b0000001001101, 13}, {0b0000001110010, 13}, {0b0000001110011, 13},
    {0b0000001110100, 13}, {0b0000001110101, 13}, {0b0000001110110, 13}, {0b0000001110111, 13},
    {0b0000001010010, 13}, {0b0000001010011, 13}, {0b0000001010100, 13}, {0b0000001010101, 13},
    {0b0000001011010, 13}, {0b0000001011011, 13}, {0b0000001100100, 13}, {0b0000001100101, 13}};

// T.4 Table 3 (extended make-up codes, both colours): 1792 to 2560 in steps of 64.
const Code EM_CODE[13] = {{0b00000001000, 11}, {0b00000001100, 11}, {0b00000001101, 11}, {0b000000010010, 12},
    {0b000000010011, 12}, {0b000000010100, 12}, {0b000000010101, 12}, {0b000000010110, 12},
    {0b000000010111, 12}, {0b000000011100, 12}, {0b000000011101, 12}, {0b000000011110, 12},
    {0b000000011111, 12}};

// T.4 Table 4 (two-dimensional code table) and the EOL code.
const Code EOL_CODE = {0b000000000001, 12};
const Code PASS_CODE = {0b0001, 4};
const Code HORIZONTAL_CODE = {0b001, 3};
// Vertical mode by a1 - b1 + 3: VL3, VL2, VL1, V0, VR1, VR2, VR3.
const Code VERTICAL_CODE[7]
    = {{0b0000010, 7}, {0b000010, 6}, {0b010, 3}, {0b1, 1}, {0b011, 3}, {0b000011, 6}, {0b0000011, 7}};

// Run lengths from which the make-up codes start; T.4 has no single code above 2560,
// so longer runs repeat the 2560 code.
const int MAKEUP_MIN = 64;
const int EXTENDED_MIN = 1792;
const int LONGEST_MAKEUP = 2560;

// Eight bytes as one number, the first byte most significant.
inline uint64_t bigEndian64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

} // namespace

T6Coder::Code T6Coder::runCode(bool black, int index)
{
    if (index < 64) return (black ? BT_CODE : WT_CODE)[index];
    if (index < 91) return (black ? BM_CODE : WM_CODE)[index - 64];
    return EM_CODE[index - 91];
}

int T6Coder::runOfCode(int index)
{
    if (index < 64) return index;
    if (index < 91) return (index - 63) * MAKEUP_MIN;
    return EXTENDED_MIN + (index - 91) * MAKEUP_MIN;
}

T6Coder::Code T6Coder::modeCode(int index)
{
    if (index == 0) return PASS_CODE;
    if (index == 1) return HORIZONTAL_CODE;
    if (index < 9) return VERTICAL_CODE[index - 2];
    return EOL_CODE;
}

int T6Coder::changesOfPackedRow(const unsigned char* row, int width, int* changes)
{
    int n = 0;
    const int bytes = (width + 7) / 8;
    uint64_t left = 0; // the pixel left of the word, in bit 0: white left of the row
    for (int at = 0; at < bytes; at += 8) {
        uint64_t word = 0;
        if (bytes - at >= 8) {
            word = bigEndian64(row + at);
        } else {
            for (int i = 0; at + i < bytes; ++i)
                word |= static_cast<uint64_t>(row[at + i]) << (56 - 8 * i);
        }
        // Bit 63 - k is set where pixel k of the word differs from the one left of it.
        uint64_t change = word ^ ((word >> 1) | (left << 63));
        left = word & 1;
        const int first = at * 8;
        if (width - first < 64) change &= ~uint64_t(0) << (64 - (width - first));
        while (change != 0) {
            const int k = __builtin_clzll(change);
            changes[n++] = first + k;
            change &= ~(uint64_t(1) << (63 - k));
        }
    }
    changes[n] = changes[n + 1] = changes[n + 2] = width;
    return n;
}

void T6Coder::whiteRow(int width, int* changes)
{
    changes[0] = changes[1] = changes[2] = width;
}

void T6Coder::put(uint32_t code, int length)
{
    pending = (pending << length) | code;
    pendingBits += length;
    bits += static_cast<uint64_t>(length);
    if (pendingBits >= 32) {
        pendingBits -= 32;
        const uint32_t word = static_cast<uint32_t>(pending >> pendingBits);
        const unsigned char b[4]
            = {static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
                static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
        out.insert(out.end(), b, b + 4);
    }
}

void T6Coder::putZeros(long count)
{
    while (count > 0) {
        const int n = count > 16 ? 16 : static_cast<int>(count);
        put(0, n);
        count -= n;
    }
}

// The codes of one run: make-up codes for the multiples of 64, then the terminating
// code.
void T6Coder::putRun(bool black, int run)
{
    const Code* makeup = black ? BM_CODE : WM_CODE;
    const Code* terminating = black ? BT_CODE : WT_CODE;
    while (run >= LONGEST_MAKEUP + MAKEUP_MIN) {
        put(EM_CODE[12].bits, EM_CODE[12].length);
        run -= LONGEST_MAKEUP;
    }
    if (run >= EXTENDED_MIN) {
        const Code& c = EM_CODE[run / 64 - EXTENDED_MIN / 64];
        put(c.bits, c.length);
    } else if (run >= MAKEUP_MIN) {
        const Code& c = makeup[run / 64 - 1];
        put(c.bits, c.length);
    }
    put(terminating[run % 64].bits, terminating[run % 64].length);
}

void T6Coder::codeRow(const int* reference, const int* current, int width)
{
    int a0 = -1; // before the row: the first element searched for may be position 0
    bool black = false;
    int ia = 0;
    int ib = 0;
    for (;;) {
        while (current[ia] <= a0)
            ++ia;
        const int a1 = current[ia];
        while (reference[ib] <= a0)
            ++ib;
        // b1 changes away from a0's colour: an even element for white, odd for black.
        int j = ib;
        if ((j & 1) != (black ? 1 : 0)) ++j;
        const int b1 = reference[j];
        const int b2 = reference[j + 1];
        if (b2 < a1) {
            put(PASS_CODE.bits, PASS_CODE.length);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            const Code& c = VERTICAL_CODE[a1 - b1 + 3];
            put(c.bits, c.length);
            a0 = a1;
            black = !black;
        } else {
            const int a2 = current[ia + 1];
            const int start = a0 < 0 ? 0 : a0;
            put(HORIZONTAL_CODE.bits, HORIZONTAL_CODE.length);
            putRun(black, a1 - start);
            putRun(!black, a2 - a1);
            a0 = a2;
        }
        if (a0 >= width) break;
    }
}

void T6Coder::finish()
{
    put(EOL_CODE.bits, EOL_CODE.length);
    put(EOL_CODE.bits, EOL_CODE.length);
    flush();
}

void T6Coder::flush()
{
    if (pendingBits % 8 != 0) put(0, 8 - pendingBits % 8);
    drain();
}

void T6Coder::drain()
{
    while (pendingBits >= 8) {
        pendingBits -= 8;
        out.push_back(static_cast<unsigned char>(pending >> pendingBits));
    }
}
