// MMR coding (ITU-T T.6 two-dimensional coding, code words of ITU-T T.4) of the collective
// bitmaps of Huffman-coded symbol dictionaries, by the compact pages' T.6 coder (T6Coder).
#pragma once

#include "bmp.h"
#include "huff.h"
#include "huffman.h"

#include <cstddef>
#include <vector>

namespace jb2 {

// Codes every row of the bitmap against the row above (an imaginary white row above the
// first), then EOFB when withEOFB is set, and fills the last byte with 0 bits.
void MMREncode(BitString& out, const Bitmap& bmp, bool withEOFB);

// ---- the MMR coder under the names of the encoder's C interface ----
// The coder record: a caller-owned output buffer of capacity bytes, the bytes written
// to it, and the bits not yet packed into a byte (one int each, 0 or 1).
struct MMRCoder {
    unsigned char* buffer = nullptr;
    std::size_t position = 0;
    std::size_t capacity = 0;
    std::vector<int> pending;
};
// Those returning int give 0 on success and 1 on failure. Nothing is written at or past
// the capacity: such a byte is refused with "Error: overflow in empty_bufferc for MMR"
// on standard error (the coding cannot go on), and one that no memory can be had for
// fails the same way without a message.

// Codes every row of the bitmap (MMREncode) after what the record holds, then flushes.
int MMREncode(MMRCoder* coder, const Bitmap* bmp, int withEOFB);
// Appends the low count bits (0 to 32) of value, most significant first, and writes every
// complete byte.
int EncodeBits(MMRCoder* coder, unsigned value, int count);
// Fills the pending bits with 0 bits to a byte and writes it; nothing pending, nothing
// written. More than 7 pending ("Error: nbits > 7 in EncodeFlush") cannot occur.
int EncodeFlush(MMRCoder* coder);
// Packs the 8 bit values bits[offset .. offset + 7] into the byte at the position; the
// caller then advances the position.
int empty_bufferc(MMRCoder* coder, const int* bits, int offset);
// The changing elements of row (-1: an imaginary white row above the first), each list
// starting with -1 and ending with the width twice: toWhite the columns where a white
// pixel follows a black one, toBlack those of the black pixels that follow a white one
// or start the row. Each list needs (width + 1) / 2 + 3 entries; the counts include
// the -1 and the two widths. 1 for a null argument or a row outside the bitmap.
int BuildRuns(const Bitmap* bmp, int row, int* toWhite, int* toWhiteCount, int* toBlack, int* toBlackCount);
// *bmp becomes the bitmap of height rows of width bytes, one per pixel, a non-zero byte
// (1) black.
int Create_BMP_from_TIFF(Bitmap* bmp, const unsigned char* const* rows, int height, int width);
// The decoding trees of T.6 MMR data: the mode codes (leaves carry T6Coder's mode index:
// 0 pass, 1 horizontal, 2 to 8 vertical with a1 - b1 = index - 5, 9 EOL) and the white
// and black run codes (leaves carry T6Coder's run-code index, which T6Coder::runOfCode
// turns into a run length). 0, or 1 without memory (the three roots null).
int InitializeMMR(HuffNode** mode, HuffNode** white, HuffNode** black);
// Releases the three trees and makes the roots null.
void FreeMMR(HuffNode** mode, HuffNode** white, HuffNode** black);

} // namespace jb2
