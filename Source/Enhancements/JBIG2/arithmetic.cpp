#include "arithmetic.h"

#include <algorithm>
#include <new>

namespace jb2 {
namespace {

// T.88 Table E.1: Qe, the next state after an MPS and after an LPS, and whether an LPS
// exchanges the MPS sense. States 0 to 45 (state 46 is not used by the encoder).
struct QeRow {
    uint16_t qe;
    uint8_t nmps, nlps, sw;
};
const QeRow QE_TABLE[46] = {
    {0x5601, 1, 1, 1},
    {0x3401, 2, 6, 0},
    {0x1801, 3, 9, 0},
    {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0},
    {0x5601, 7, 6, 1},
    {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},
    {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0},
    {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0},
    {0x1601, 29, 21, 0},
    {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0},
    {0x4801, 18, 16, 0},
    {0x3801, 19, 17, 0},
    {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0},
    {0x2801, 22, 19, 0},
    {0x2401, 23, 20, 0},
    {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0},
    {0x1601, 27, 24, 0},
    {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0},
    {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0},
    {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0},
    {0x0521, 34, 31, 0},
    {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0},
    {0x0141, 38, 35, 0},
    {0x0111, 39, 36, 0},
    {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0},
    {0x0025, 42, 39, 0},
    {0x0015, 43, 40, 0},
    {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0},
};

// A context byte is I = state + 46 x MPS; the table below is indexed by I, with the
// exchange of MPS sense folded into the LPS index.
struct Ctbl {
    uint32_t qe;
    uint8_t mps, nmps, nlps;
};
struct CtblTable {
    Ctbl e[92];
    CtblTable()
    {
        for (int mps = 0; mps < 2; ++mps) {
            for (int s = 0; s < 46; ++s) {
                const QeRow& r = QE_TABLE[s];
                const int lpsMps = r.sw ? 1 - mps : mps;
                e[s + 46 * mps] = {r.qe, static_cast<uint8_t>(mps), static_cast<uint8_t>(r.nmps + 46 * mps),
                    static_cast<uint8_t>(r.nlps + 46 * lpsMps)};
            }
        }
    }
};
const CtblTable CTBL;

constexpr size_t REGION_CONTEXTS = 65536;
constexpr size_t INT_CONTEXTS = 512;

} // namespace

ArithCoder::ArithCoder() : region_(REGION_CONTEXTS, 0), ints_(INT_SETS * INT_CONTEXTS, 0) {}

void ArithCoder::store()
{
    if (BP_ >= 0) out_.push_back(static_cast<unsigned char>(B_));
    ++BP_;
}

void ArithCoder::byteout()
{
    if (B_ == 0xFF) {
        store();
        B_ = C_ >> 20;
        C_ &= 0xFFFFF;
        CT_ = 7;
        return;
    }
    if (C_ < 0x8000000) {
        store();
        B_ = C_ >> 19;
        C_ &= 0x7FFFF;
        CT_ = 8;
        return;
    }
    ++B_;
    if (B_ == 0xFF) {
        C_ &= 0x7FFFFFF;
        store();
        B_ = C_ >> 20;
        C_ &= 0xFFFFF;
        CT_ = 7;
    } else {
        store();
        B_ = C_ >> 19;
        C_ &= 0x7FFFF;
        CT_ = 8;
    }
}

void ArithCoder::renorme()
{
    do {
        A_ <<= 1;
        C_ <<= 1;
        if (--CT_ == 0) byteout();
    } while (!(A_ & 0x8000));
}

void ArithCoder::encodeBit(unsigned char* contexts, size_t cx, int bit)
{
    unsigned char& I = contexts[cx];
    const Ctbl& e = CTBL.e[I];
    const uint32_t qe = e.qe;
    A_ -= qe;
    if (bit == e.mps) {
        if (A_ & 0x8000) {
            C_ += qe;
            return;
        }
        if (A_ < qe)
            A_ = qe;
        else
            C_ += qe;
        I = e.nmps;
    } else {
        if (A_ < qe)
            C_ += qe;
        else
            A_ = qe;
        I = e.nlps;
    }
    renorme();
}

void ArithCoder::flush()
{
    const uint32_t t = C_ + A_;
    C_ |= 0xFFFF;
    if (C_ >= t) C_ -= 0x8000;
    C_ <<= CT_;
    byteout();
    C_ <<= CT_;
    byteout();
    store();
    if (B_ != 0xFF) {
        B_ = 0xFF;
        store();
    }
    B_ = 0xAC;
    store();
}

void ArithCoder::integer(IntSet set, int64_t value)
{
    // T.88 Table A.1: after the sign bit, a prefix chooses the range of |value| and the
    // number of value bits that follow.
    struct Range {
        int64_t low;
        unsigned prefix, prefixBits, valueBits;
    };
    static const Range intencrange[] = {
        {0, 0x0, 1, 2},
        {4, 0x2, 2, 4},
        {20, 0x6, 3, 6},
        {84, 0xE, 4, 8},
        {340, 0x1E, 5, 12},
        {4436, 0x1F, 5, 32},
    };
    unsigned char* cx = &ints_[set * INT_CONTEXTS];
    const int64_t magnitude = value < 0 ? -value : value;
    int r = 5;
    while (r > 0 && magnitude < intencrange[r].low)
        --r;
    const Range& range = intencrange[r];
    unsigned prev = 1;
    auto code = [&](int bit) {
        encodeBit(cx, prev, bit);
        prev = prev < 256 ? (prev << 1) | bit : (((prev << 1) | bit) & 511) | 256;
    };
    code(value < 0);
    for (int i = static_cast<int>(range.prefixBits) - 1; i >= 0; --i)
        code((range.prefix >> i) & 1);
    const uint64_t v = static_cast<uint64_t>(magnitude - range.low);
    for (int i = static_cast<int>(range.valueBits) - 1; i >= 0; --i)
        code(static_cast<int>((v >> i) & 1));
}

void ArithCoder::integerOOB(IntSet set)
{
    unsigned char* cx = &ints_[set * INT_CONTEXTS];
    encodeBit(cx, 1, 1);
    encodeBit(cx, 3, 0);
    encodeBit(cx, 6, 0);
    encodeBit(cx, 12, 0);
}

void ArithCoder::iaid(int codeLength, uint32_t value)
{
    if (codeLength == 0) return;
    if (iaid_.empty()) iaid_.assign(size_t(1) << codeLength, 0);
    uint32_t prev = 1;
    for (int i = codeLength - 1; i >= 0; --i) {
        const int bit = (value >> i) & 1;
        encodeBit(iaid_.data(), prev, bit);
        prev = (prev << 1) | static_cast<uint32_t>(bit);
    }
}

void ArithCoder::genericTemplate0(const Bitmap& bmp)
{
    // The 16-bit context, from already coded pixels at (column, row) offsets:
    // bits 15..11 (-2..2, -2) with A4 (-2,-2) and A3 (2,-2); bits 10..4 (-3..3, -1) with
    // A2 (-3,-1) and A1 (3,-1); bits 3..0 (-4..-1, 0).
    const int w = bmp.width(), h = bmp.height();
    unsigned char* cx = region_.data();
    for (int y = 0; y < h; ++y) {
        auto up2 = [&](int x) { return y >= 2 && x < w ? bmp.get(x, y - 2) : 0; };
        auto up1 = [&](int x) { return y >= 1 && x < w ? bmp.get(x, y - 1) : 0; };
        unsigned w2 = (up2(0) << 2) | (up2(1) << 1) | up2(2);
        unsigned w1 = (up1(0) << 3) | (up1(1) << 2) | (up1(2) << 1) | up1(3);
        unsigned w0 = 0;
        for (int x = 0; x < w; ++x) {
            const int bit = bmp.get(x, y);
            encodeBit(cx, (w2 << 11) | (w1 << 4) | w0, bit);
            w0 = ((w0 << 1) | static_cast<unsigned>(bit)) & 0xF;
            w1 = ((w1 << 1) | static_cast<unsigned>(up1(x + 4))) & 0x7F;
            w2 = ((w2 << 1) | static_cast<unsigned>(up2(x + 3))) & 0x1F;
        }
    }
}

void ArithCoder::refinementTemplate0(const Bitmap& ref, const Bitmap& coded, int dx, int dy)
{
    // The 13-bit context: bits 12..4 the reference pixels (-1..1, -1), (-1..1, 0),
    // (-1..1, 1) around the corresponding reference pixel, RA2 = (-1,-1); bits 3..1 the
    // coded pixels (-1..1, -1), RA1 = (-1,-1); bit 0 the coded pixel (-1, 0). Each row
    // keeps a 3-pixel window per row it reads and shifts one pixel in per column.
    unsigned char* cx = region_.data();
    for (int y = 0; y < coded.height(); ++y) {
        const int ry = y - dy;
        int rx = -dx;
        unsigned up = (ref.at(rx - 1, ry - 1) << 2) | (ref.at(rx, ry - 1) << 1) | ref.at(rx + 1, ry - 1);
        unsigned mid = (ref.at(rx - 1, ry) << 2) | (ref.at(rx, ry) << 1) | ref.at(rx + 1, ry);
        unsigned down = (ref.at(rx - 1, ry + 1) << 2) | (ref.at(rx, ry + 1) << 1) | ref.at(rx + 1, ry + 1);
        unsigned above = (coded.at(0, y - 1) << 1) | coded.at(1, y - 1);
        unsigned left = 0;
        for (int x = 0; x < coded.width(); ++x, ++rx) {
            const int bit = coded.get(x, y);
            encodeBit(cx, (up << 10) | (mid << 7) | (down << 4) | (above << 1) | left, bit);
            left = static_cast<unsigned>(bit);
            up = ((up << 1) | static_cast<unsigned>(ref.at(rx + 2, ry - 1))) & 7;
            mid = ((mid << 1) | static_cast<unsigned>(ref.at(rx + 2, ry))) & 7;
            down = ((down << 1) | static_cast<unsigned>(ref.at(rx + 2, ry + 1))) & 7;
            above = ((above << 1) | static_cast<unsigned>(coded.at(x + 2, y - 1))) & 7;
        }
    }
}

void ArithCoder::release()
{
    std::vector<unsigned char>().swap(out_);
    std::vector<unsigned char>().swap(region_);
    std::vector<unsigned char>().swap(ints_);
    std::vector<unsigned char>().swap(iaid_);
}

int arithmetic_coder_initialize(ArithCoder* coder)
{
    if (coder == nullptr) return 1;
    try {
        *coder = ArithCoder();
    } catch (const std::bad_alloc&) {
        coder->release();
        return 1;
    }
    return 0;
}

void arithmetic_bit_coding(ArithCoder* coder, unsigned char* contexts, size_t index, int bit)
{
    if (coder != nullptr && contexts != nullptr) coder->encodeBit(contexts, index, bit != 0);
}

void byteout(ArithCoder* coder)
{
    if (coder != nullptr) coder->byteout();
}

void flush(ArithCoder* coder)
{
    if (coder != nullptr) coder->flush();
}

int arithmetic_coder_integer(ArithCoder* coder, int set, int value)
{
    if (coder == nullptr || coder->released() || set < IADH || set >= INT_SETS) return 1;
    coder->integer(static_cast<IntSet>(set), value);
    return 0;
}

int arithmetic_coder_integer_iaid(ArithCoder* coder, int codeLength, uint32_t value)
{
    if (coder == nullptr || coder->released() || codeLength < 0 || codeLength > 31) return 1;
    try {
        coder->iaid(codeLength, value);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int arithmetic_coder_BMP(ArithCoder* coder, const unsigned char* const* rows, int width, int height)
{
    if (coder == nullptr || coder->released() || (rows == nullptr && height > 0) || width < 0 || height < 0)
        return 1;
    Bitmap bmp;
    if (CreateBMP(&bmp, width, height, 0) != 0) return 1;
    const int bytes = bmp.bytesPerRow();
    for (int y = 0; y < height; ++y) {
        if (bytes == 0) break;
        if (rows[y] == nullptr) return 1;
        unsigned char* r = bmp.row(y);
        std::copy(rows[y], rows[y] + bytes, r);
        if (width % 8 != 0) r[bytes - 1] &= static_cast<unsigned char>(0xFF << (8 - width % 8));
    }
    coder->genericTemplate0(bmp);
    return 0;
}

void Refinement_BMP(ArithCoder* coder, const Bitmap* reference, const Bitmap* coded, int dx, int dy)
{
    if (coder != nullptr && !coder->released() && reference != nullptr && coded != nullptr)
        coder->refinementTemplate0(*reference, *coded, dx, dy);
}

void arithmetic_coder_free(ArithCoder* coder)
{
    if (coder != nullptr) coder->release();
}

void emit(ArithCoder* coder)
{
    if (coder != nullptr) coder->store();
}

} // namespace jb2
