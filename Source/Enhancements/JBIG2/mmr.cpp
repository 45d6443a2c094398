#include "mmr.h"

#include "Enhancements/MRC/T6Coder.h"

#include <utility>
#include <vector>

namespace jb2 {

void MMREncode(BitString& out, const Bitmap& bmp, bool withEOFB)
{
    // The bitmap's rows are packed the way T6Coder reads them (1 black, the first
    // pixel in the most significant bit); the row above the first is white.
    const int w = bmp.width();
    std::vector<int> reference(T6Coder::listSize(w)), current(T6Coder::listSize(w));
    T6Coder::whiteRow(w, reference.data());
    std::vector<unsigned char> coded;
    T6Coder coder(coded);
    for (int y = 0; y < bmp.height(); ++y) {
        T6Coder::changesOfPackedRow(bmp.row(y), w, current.data());
        coder.codeRow(reference.data(), current.data(), w);
        std::swap(reference, current);
    }
    if (withEOFB)
        coder.finish();
    else
        coder.flush();
    if (out.aligned()) {
        out.appendBytes(coded);
    } else {
        for (unsigned char b : coded)
            out.put(b, 8);
    }
}

} // namespace jb2
