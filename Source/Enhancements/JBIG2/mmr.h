// MMR coding (ITU-T T.6 two-dimensional coding, code words of ITU-T T.4) of the collective
// bitmaps of Huffman-coded symbol dictionaries, by the compact pages' T.6 coder (T6Coder).
#pragma once

#include "bmp.h"
#include "huff.h"

namespace jb2 {

// Codes every row of the bitmap against the row above (an imaginary white row above the
// first), then EOFB when withEOFB is set, and fills the last byte with 0 bits.
void MMREncode(BitString& out, const Bitmap& bmp, bool withEOFB);

} // namespace jb2
