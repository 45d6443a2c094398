#include "jb2_encoders.h"

#include "arithmetic.h"
#include "jb2.h"
#include "mmr.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace jb2 {
namespace {

double ticks()
{
    return static_cast<double>(static_cast<unsigned long>(clock()));
}

enum SegmentType {
    SYMBOL_DICTIONARY = 0,
    IMMEDIATE_TEXT_REGION = 6,
    PAGE_INFORMATION = 48,
    END_OF_STRIPE = 50
};

// The segment header (T.88 7.2) with a zero data length; returns the offset of the data
// length field. retention: bit 0 this segment retained, bit 1 the referred one. The
// referred-to segment number takes 1, 2 or 4 bytes as this segment's number is at most
// 256, at most 65536, or larger (T.88 7.2.5); a page number above 255 takes the 4-byte
// page association field.
size_t segmentHeader(
    OutBuffer& out, uint32_t number, int type, int retention, const uint32_t* referred, uint32_t page)
{
    out.put32(number);
    out.put8(static_cast<unsigned>(type) | (page > 255 ? 0x40 : 0));
    out.put8(((referred != nullptr ? 1u : 0u) << 5) | static_cast<unsigned>(retention));
    if (referred != nullptr) {
        if (number <= 256)
            out.put8(*referred);
        else if (number <= 65536)
            out.put16(*referred);
        else
            out.put32(*referred);
    }
    if (page > 255)
        out.put32(page);
    else
        out.put8(page);
    const size_t at = out.position();
    out.put32(0);
    return at;
}

void finishSegment(OutBuffer& out, size_t lengthAt)
{
    out.patch32(lengthAt, static_cast<uint32_t>(out.position() - lengthAt - 4));
}

void putBytes(OutBuffer& out, const std::vector<unsigned char>& bytes)
{
    out.put(bytes.data(), bytes.size());
}

// Export flags (T.88 6.5.10) as run lengths, alternately not exported and exported,
// starting with a not-exported run: over the cached symbols by their export flags, then
// the new symbols, all exported; without a cache the runs 0 and newSymbols.
std::vector<int64_t> exportRuns(const SymbolCache* cache, int newSymbols)
{
    if (cache == nullptr) return {0, newSymbols};
    std::vector<int64_t> runs;
    int kind = 0;
    int64_t length = 0;
    forEachSymbol(*cache, [&](const Symbol& s) {
        if (s.exported == kind) {
            ++length;
        } else {
            runs.push_back(length);
            kind ^= 1;
            length = 1;
        }
    });
    if (newSymbols > 0) {
        if (kind == 1) {
            length += newSymbols;
        } else {
            runs.push_back(length);
            length = newSymbols;
        }
    }
    runs.push_back(length);
    return runs;
}

} // namespace

void WriteDictDataARITH(ArithCoder& coder, const SymbolDict& dict)
{
    for (const HeightClass& c : dict.classes) {
        coder.integer(IADH, c.heightDelta);
        for (const auto& s : c.symbols) {
            coder.integer(IADW, s->widthDelta);
            coder.genericTemplate0(s->bitmap);
        }
        coder.integerOOB(IADW);
    }
}

void WriteDictDataMMR(BitString& bits, const HuffStandard& t, const SymbolDict& dict)
{
    for (const HeightClass& c : dict.classes) {
        AddHuffNumToBuffer(bits, t.table(4), c.heightDelta);
        int64_t totalWidth = 0;
        for (const auto& s : c.symbols) {
            AddHuffNumToBuffer(bits, t.table(2), s->widthDelta);
            totalWidth += s->width;
        }
        AddHuffOOBToBuffer(bits, t.table(2));
        if (totalWidth > 0x7FFFFFFF) throw Jb2Error(JB2_ERR_INTERNAL, "height class too wide");
        Bitmap collective(static_cast<int>(totalWidth), c.height);
        int x = 0;
        for (const auto& s : c.symbols) {
            for (int y = 0; y < c.height; ++y)
                for (int sx = 0; sx < s->width; ++sx)
                    if (s->bitmap.get(sx, y)) collective.set(x + sx, y);
            x += s->width;
        }
        BitString mmr;
        MMREncode(mmr, collective, false);
        AddHuffNumToBuffer(bits, t.table(1), static_cast<int64_t>(mmr.bytes().size()));
        bits.align();
        bits.appendBytes(mmr.bytes());
    }
}

void Encode_Export(OutBuffer& out, ArithCoder& coder, const SymbolCache* cache, int newSymbols)
{
    for (int64_t r : exportRuns(cache, newSymbols))
        coder.integer(IAEX, r);
    coder.flush();
    out.put(coder.bytes().data(), coder.bytes().size());
}

void Encode_Export(
    OutBuffer& out, BitString& bits, const HuffStandard& t, const SymbolCache* cache, int newSymbols)
{
    for (int64_t r : exportRuns(cache, newSymbols))
        AddHuffNumToBuffer(bits, t.table(1), r);
    bits.align();
    out.put(bits.bytes().data(), bits.bytes().size());
}

namespace {

// A symbol dictionary segment whose export flags run over the cache (null: a first or
// fresh dictionary, which exports all its symbols) and then the dictionary's symbols.
void symbolDictionary(OutBuffer& out, const SegmentContext& c, SymbolDict& dict, uint32_t number,
    const uint32_t* referred, uint32_t exported, const SymbolCache* cache)
{
    Arrange_Dictionary(&dict);
    const size_t lengthAt = segmentHeader(out, number, SYMBOL_DICTIONARY, 0x01, referred, 0);
    if (c.arithmetic) {
        // SDTEMPLATE 0 and its AT pixels at their nominal places (3,-1), (-3,-1), (2,-2), (-2,-2).
        static const unsigned char AT[8] = {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE};
        out.put16(0x0000);
        out.put(AT, sizeof AT);
    } else {
        out.put16(0x0001); // SDHUFF: DH B.4, DW B.2, BMSIZE B.1
    }
    out.put32(exported);
    out.put32(static_cast<uint32_t>(dict.count));
    if (c.arithmetic) {
        // One MQ code stream for the symbols and the export flags.
        ArithCoder coder;
        WriteDictDataARITH(coder, dict);
        Encode_Export(out, coder, cache, dict.count);
    } else {
        BitString bits;
        WriteDictDataMMR(bits, *c.tables, dict);
        Encode_Export(out, bits, *c.tables, cache, dict.count);
    }
    finishSegment(out, lengthAt);
}

// The commonest gap >= 0 between consecutive instances of a strip (SBDSOFFSET), the
// smallest among equally common ones, at most 15; 0 with fewer than two gaps.
int commonestGap(const TextList& text)
{
    std::map<int64_t, int> counts;
    int gaps = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i].strip != text[i - 1].strip) continue;
        const int64_t gap = static_cast<int64_t>(text[i].S) - (text[i - 1].S + text[i - 1].symbol->width - 1);
        if (gap < 0) continue;
        ++counts[gap];
        ++gaps;
    }
    if (gaps < 2) return 0;
    int64_t best = 0;
    int bestCount = 0;
    for (const auto& [gap, n] : counts)
        if (n > bestCount) {
            best = gap;
            bestCount = n;
        }
    return static_cast<int>(std::min<int64_t>(best, 15));
}

// The symbol ID Huffman table (T.88 7.4.3.1.7): code lengths of the symbols from their
// use in this stripe, sent with the 35 run codes; returns the symbols' codes and lengths.
void symbolIdTable(BitString& bits, const SymbolCache& cache, int slot, std::vector<uint32_t>& codes,
    std::vector<int>& lengths)
{
    std::vector<uint32_t> weights;
    forEachSymbol(cache, [&](const Symbol& s) { weights.push_back(static_cast<uint32_t>(s.usage[slot])); });
    // Lengths travel as run codes 0 to 31; 16 is what common decoders take.
    int limit = 16;
    while (limit < 31 && (size_t(1) << limit) < weights.size())
        ++limit;
    lengths = HuffCodeLengths(weights, limit);
    codes = HuffGetPrefCodes(lengths);

    struct Run {
        int code;
        int extra, extraBits;
    };
    std::vector<Run> runs;
    const size_t n = lengths.size();
    for (size_t i = 0; i < n;) {
        const int L = lengths[i];
        if (L != 0) {
            size_t r = 0;
            while (r < 6 && i + 1 + r < n && lengths[i + 1 + r] == L)
                ++r;
            if (r >= 3) {
                runs.push_back({L, 0, 0});
                runs.push_back({32, static_cast<int>(r - 3), 2});
            } else {
                for (size_t k = 0; k <= r; ++k)
                    runs.push_back({L, 0, 0});
            }
            i += 1 + r;
        } else {
            size_t z = 0;
            while (z < 138 && i + z < n && lengths[i + z] == 0)
                ++z;
            if (z >= 11)
                runs.push_back({34, static_cast<int>(z - 11), 7});
            else if (z >= 3)
                runs.push_back({33, static_cast<int>(z - 3), 3});
            else
                for (size_t k = 0; k < z; ++k)
                    runs.push_back({0, 0, 0});
            i += z;
        }
    }
    std::vector<uint32_t> frequency(35, 0);
    for (const Run& r : runs)
        ++frequency[r.code];
    const std::vector<int> runLengths = HuffCodeLengths(frequency, 15); // sent in 4 bits each
    const std::vector<uint32_t> runCodes = HuffGetPrefCodes(runLengths);
    for (int l : runLengths)
        bits.put(static_cast<uint32_t>(l), 4);
    for (const Run& r : runs) {
        bits.put(runCodes[r.code], runLengths[r.code]);
        if (r.extraBits > 0) bits.put(static_cast<uint32_t>(r.extra), r.extraBits);
    }
    bits.align();
}

// Walks the instances strip by strip (T.88 6.4.5 inverted) and hands the coder the
// values to code, in order: the strip's delta T, the first S or delta S of each instance,
// the instance itself with its CURT (which returns the instance's width), the strip end.
template <typename Coder>
void walkInstances(const TextList& text, int64_t stripT, int dsOffset, Coder& coder)
{
    int64_t firstS = 0;
    for (size_t i = 0; i < text.size();) {
        const int strip = text[i].strip;
        const int64_t d = text[i].T - stripT;
        const int64_t dt = d >= 0 ? d / 8 : -((7 - d) / 8);
        coder.deltaT(dt);
        stripT += 8 * dt;
        int64_t curS = 0;
        for (bool first = true; i < text.size() && text[i].strip == strip; ++i, first = false) {
            const TextEntry& e = text[i];
            if (first) {
                coder.firstS(e.S - firstS);
                firstS = e.S;
            } else {
                coder.deltaS(e.S - curS - dsOffset);
            }
            curS = e.S + coder.instance(e, e.T - stripT) - 1;
        }
        coder.stripEnd();
    }
}

struct ArithTextCoder {
    ArithCoder coder;
    int codeLength;
    bool refinement;
    double refineTicks = 0;

    void deltaT(int64_t v) { coder.integer(IADT, v); }
    void firstS(int64_t v) { coder.integer(IAFS, v); }
    void deltaS(int64_t v) { coder.integer(IADS, v); }
    void stripEnd() { coder.integerOOB(IADS); }
    int instance(const TextEntry& e, int64_t curT)
    {
        coder.integer(IAIT, curT);
        coder.iaid(codeLength, static_cast<uint32_t>(e.symbol->position));
        if (!refinement) return e.symbol->width;
        coder.integer(IARI, e.RI);
        if (!e.RI) return e.symbol->width;
        const double r0 = ticks();
        const int rdw = e.refined.width() - e.symbol->width;
        const int rdh = e.refined.height() - e.symbol->height;
        auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
        coder.integer(IARDW, rdw);
        coder.integer(IARDH, rdh);
        coder.integer(IARDX, e.dx - floorHalf(rdw));
        coder.integer(IARDY, e.dy - floorHalf(rdh));
        coder.refinementTemplate0(e.symbol->bitmap, e.refined, e.dx, e.dy);
        refineTicks += ticks() - r0;
        return e.refined.width();
    }
};

struct HuffmanTextCoder {
    BitString& bits;
    const HuffStandard& t;
    const std::vector<uint32_t>& codes;
    const std::vector<int>& lengths;

    void deltaT(int64_t v) { AddHuffNumToBuffer(bits, t.table(12), v); }
    void firstS(int64_t v) { AddHuffNumToBuffer(bits, t.table(6), v); }
    void deltaS(int64_t v) { AddHuffNumToBuffer(bits, t.table(8), v); }
    void stripEnd() { AddHuffOOBToBuffer(bits, t.table(8)); }
    int instance(const TextEntry& e, int64_t curT)
    {
        bits.put(static_cast<uint32_t>(curT), 3); // LOGSBSTRIPS bits
        bits.put(codes[e.symbol->position], lengths[e.symbol->position]);
        return e.symbol->width;
    }
};

// Arithmetic mode: the initial STRIPT 0 (IADT), then the instances, in one MQ stream.
void textDataArith(
    OutBuffer& out, const SegmentContext& c, const TextList& text, int codeLength, int dsOffset)
{
    const double t0 = ticks();
    ArithTextCoder coder{ArithCoder(), codeLength, c.refinement != 0};
    coder.deltaT(0);
    walkInstances(text, 0, dsOffset, coder);
    coder.coder.flush();
    c.params->t_refine += coder.refineTicks;
    c.params->t_textdata += ticks() - t0 - coder.refineTicks;
    putBytes(out, coder.coder.bytes());
}

// Huffman mode: the initial STRIPT 1 (Table B.12, so STRIPT starts at -8), then the
// instances; the bit string ends on a byte boundary.
void textDataHuffman(BitString& bits, const SegmentContext& c, const TextList& text,
    const std::vector<uint32_t>& codes, const std::vector<int>& lengths, int dsOffset)
{
    const double t0 = ticks();
    HuffmanTextCoder coder{bits, *c.tables, codes, lengths};
    coder.deltaT(1);
    walkInstances(text, -8, dsOffset, coder);
    bits.align();
    c.params->t_textdata += ticks() - t0;
}

} // namespace

void EncodePageInfoSegment(OutBuffer& out, uint32_t width, uint32_t height, int combinationOperator,
    uint32_t number, uint32_t maxStripeRows, uint32_t page)
{
    const size_t lengthAt = segmentHeader(out, number, PAGE_INFORMATION, 0, nullptr, page);
    out.put32(width);
    out.put32(height);
    out.put32(0); // X resolution
    out.put32(0); // Y resolution
    if (combinationOperator != 0 && combinationOperator != 2)
        throw Jb2Error(JB2_ERR_INTERNAL, "Page COMBOP not supported");
    out.put8(combinationOperator == 2 ? 0x10 : 0x00);
    // Page striping information: bit 15 "page is striped", bits 0-14 the maximum
    // stripe height, which no stripe of the page exceeds.
    if (maxStripeRows > 0x7FFF) throw Jb2Error(JB2_ERR_INTERNAL, "stripe taller than 32767 rows");
    out.put16(maxStripeRows != 0 ? static_cast<uint16_t>(0x8000 | maxStripeRows) : 0x0000);
    finishSegment(out, lengthAt);
}

void EncodeDictionary(OutBuffer& out, const SegmentContext& c, SymbolDict& dict, uint32_t number)
{
    symbolDictionary(out, c, dict, number, nullptr, static_cast<uint32_t>(dict.count), nullptr);
}

void EncodeDynamicDict(OutBuffer& out, const SegmentContext& c, const SymbolCache& cache, SymbolDict& newDict,
    uint32_t number, uint32_t referred, int K)
{
    symbolDictionary(out, c, newDict, number, &referred, static_cast<uint32_t>(K + newDict.count), &cache);
}

void EncodeTextData(
    OutBuffer& out, const SegmentContext& c, SymbolCache& cache, const TextList& text, int dsOffset, int slot)
{
    // Symbol IDs are positions in cache order, in SBSYMCODELEN = ceil(log2 SBNUMSYMS) bits.
    int position = 0;
    forEachSymbol(cache, [&](const Symbol& s) { const_cast<Symbol&>(s).position = position++; });
    const int numSyms = position;
    int codeLength = 0;
    while ((int64_t(1) << codeLength) < numSyms)
        ++codeLength;
    if (c.arithmetic) {
        textDataArith(out, c, text, codeLength, dsOffset);
    } else {
        BitString bits;
        std::vector<uint32_t> codes;
        std::vector<int> lengths;
        symbolIdTable(bits, cache, slot, codes, lengths);
        textDataHuffman(bits, c, text, codes, lengths, dsOffset);
        putBytes(out, bits.bytes());
    }
}

void EncodeText(OutBuffer& out, const SegmentContext& c, SymbolCache& cache, const TextList& text,
    uint32_t number, uint32_t referred, uint32_t width, uint32_t height, uint32_t firstRow, uint32_t page,
    int slot)
{
    const int dsOffset = text.size() > 1 ? commonestGap(text) : 0;

    const size_t lengthAt = segmentHeader(out, number, IMMEDIATE_TEXT_REGION, 0x02, &referred, page);
    out.put32(width);
    out.put32(height);
    out.put32(0);
    out.put32(firstRow);
    out.put8(0); // external combination operator OR
    // SBHUFF bit 0, SBREFINE bit 1, LOGSBSTRIPS 3 (bits 2-3), REFCORNER bottom left,
    // SBDSOFFSET bits 10-14.
    unsigned flags = (c.arithmetic ? 0u : 1u) | (c.refinement ? 2u : 0u) | (3u << 2)
        | (static_cast<unsigned>(dsOffset & 0x1F) << 10);
    out.put16(flags);
    if (!c.arithmetic) out.put16(0x0010); // FS B.6, DS B.8, DT B.12, refinement B.14, size B.1
    if (c.arithmetic && c.refinement) {
        static const unsigned char RAT[4] = {0xFF, 0xFF, 0xFF, 0xFF}; // RA1 = RA2 = (-1, -1)
        out.put(RAT, sizeof RAT);
    }
    out.put32(static_cast<uint32_t>(text.size()));
    EncodeTextData(out, c, cache, text, dsOffset, slot);
    finishSegment(out, lengthAt);
}

void EndOfStripe(OutBuffer& out, uint32_t endRow, uint32_t number, uint32_t page)
{
    const size_t lengthAt = segmentHeader(out, number, END_OF_STRIPE, 0, nullptr, page);
    out.put32(endRow);
    finishSegment(out, lengthAt);
}

void dec2bin(BitString& bits, uint32_t value, int n)
{
    bits.put(value, n);
}

unsigned char bin2decbyte(const int* bits)
{
    unsigned v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 1) | (bits[i] != 0 ? 1u : 0u);
    return static_cast<unsigned char>(v);
}

size_t empty_buffer(const int* bits)
{
    const unsigned char b = bin2decbyte(bits);
    return JB2_DATA_OUT(&b, 1, 1);
}

} // namespace jb2
