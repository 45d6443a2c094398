#include "mmr.h"

#include "Enhancements/MRC/T6Coder.h"
#include "jb2_encoders.h"

#include <cstdio>
#include <new>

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

int empty_bufferc(MMRCoder* coder, const int* bits, int offset)
{
    if (coder == nullptr || bits == nullptr || offset < 0) return 1;
    if (coder->buffer == nullptr || coder->position >= coder->capacity) {
        std::fprintf(stderr, "Error: overflow in empty_bufferc for MMR\n");
        return 1;
    }
    coder->buffer[coder->position] = bin2decbyte(bits + offset);
    return 0;
}

int EncodeBits(MMRCoder* coder, unsigned value, int count)
{
    if (coder == nullptr || count < 0 || count > 32) return 1;
    try {
        for (int i = count - 1; i >= 0; --i)
            coder->pending.push_back(static_cast<int>((value >> i) & 1));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    size_t done = 0;
    while (coder->pending.size() - done >= 8) {
        if (empty_bufferc(coder, coder->pending.data(), static_cast<int>(done)) != 0) return 1;
        ++coder->position;
        done += 8;
    }
    coder->pending.erase(coder->pending.begin(), coder->pending.begin() + static_cast<long>(done));
    return 0;
}

int EncodeFlush(MMRCoder* coder)
{
    if (coder == nullptr) return 1;
    if (coder->pending.empty()) return 0;
    if (coder->pending.size() > 7) {
        std::fprintf(stderr, "Error: nbits > 7 in EncodeFlush\n");
        return 1;
    }
    return EncodeBits(coder, 0, static_cast<int>(8 - coder->pending.size()));
}

int MMREncode(MMRCoder* coder, const Bitmap* bmp, int withEOFB)
{
    if (coder == nullptr || bmp == nullptr) return 1;
    BitString bits;
    try {
        MMREncode(bits, *bmp, withEOFB != 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    for (unsigned char b : bits.bytes())
        if (EncodeBits(coder, b, 8) != 0) return 1;
    return EncodeFlush(coder);
}

int BuildRuns(const Bitmap* bmp, int row, int* toWhite, int* toWhiteCount, int* toBlack, int* toBlackCount)
{
    if (bmp == nullptr || toWhite == nullptr || toBlack == nullptr || row < -1 || row >= bmp->height())
        return 1;
    const int w = bmp->width();
    std::vector<int> changes;
    try {
        changes.resize(T6Coder::listSize(w));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    int n = 0;
    if (row >= 0)
        n = T6Coder::changesOfPackedRow(bmp->row(row), w, changes.data());
    else
        T6Coder::whiteRow(w, changes.data());
    // Change i turns the row black when i is even, white when it is odd.
    int nw = 0, nb = 0;
    toWhite[nw++] = -1;
    toBlack[nb++] = -1;
    for (int i = 0; i < n; ++i)
        (i % 2 == 0 ? toBlack[nb++] : toWhite[nw++]) = changes[static_cast<size_t>(i)];
    for (int k = 0; k < 2; ++k) {
        toWhite[nw++] = w;
        toBlack[nb++] = w;
    }
    if (toWhiteCount != nullptr) *toWhiteCount = nw;
    if (toBlackCount != nullptr) *toBlackCount = nb;
    return 0;
}

int Create_BMP_from_TIFF(Bitmap* bmp, const unsigned char* const* rows, int height, int width)
{
    if (bmp == nullptr) return 1;
    *bmp = Bitmap();
    if ((rows == nullptr && height > 0) || height < 0 || CreateBMP(bmp, width, height, 0) != 0) return 1;
    for (int y = 0; y < height; ++y) {
        if (rows[y] == nullptr) {
            DestroyBMP(bmp);
            return 1;
        }
        packPixels(rows[y], width, bmp->row(y));
    }
    return 0;
}

int InitializeMMR(HuffNode** mode, HuffNode** white, HuffNode** black)
{
    if (mode == nullptr || white == nullptr || black == nullptr) return 1;
    *mode = *white = *black = nullptr;
    struct Tree {
        HuffNode** root;
        int count;
        T6Coder::Code (*code)(int);
    };
    const Tree trees[3] = {
        {mode, T6Coder::MODE_CODES, [](int i) { return T6Coder::modeCode(i); }},
        {white, T6Coder::RUN_CODES, [](int i) { return T6Coder::runCode(false, i); }},
        {black, T6Coder::RUN_CODES, [](int i) { return T6Coder::runCode(true, i); }},
    };
    for (const Tree& t : trees) {
        unsigned codes[T6Coder::RUN_CODES], lengths[T6Coder::RUN_CODES];
        for (int i = 0; i < t.count; ++i) {
            codes[i] = t.code(i).bits;
            lengths[i] = t.code(i).length;
        }
        if (BuildHuffTree(t.root, codes, lengths, t.count) != t.count) {
            FreeMMR(mode, white, black);
            return 1;
        }
    }
    return 0;
}

void FreeMMR(HuffNode** mode, HuffNode** white, HuffNode** black)
{
    for (HuffNode** root : {mode, white, black})
        if (root != nullptr) {
            FreeHuffTree(*root);
            *root = nullptr;
        }
}

} // namespace jb2
