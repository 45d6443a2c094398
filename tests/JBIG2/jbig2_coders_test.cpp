// The JBIG2 encoder's building blocks: the MQ coder and its integer, symbol-ID and
// region coders, the standard Huffman tables and code lengths, MMR, components, the heap
// and symbol matching.
#include "Jbig2Fixtures.h"

#include "Enhancements/JBIG2/arithmetic.h"
#include "Enhancements/JBIG2/heap.h"
#include "Enhancements/JBIG2/huffman.h"
#include "Enhancements/JBIG2/interface.h"
#include "Enhancements/JBIG2/marklist.h"
#include "Enhancements/JBIG2/mmr.h"
#include "Enhancements/JBIG2/symb.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace jb2;
using jb2_test::bitmapOf;
using jb2_test::rowsOf;

namespace {

std::string hex(const std::vector<unsigned char>& b)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        if (!s.empty()) s += ' ';
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

std::string bitsOf(const BitString& s)
{
    std::string r;
    for (unsigned char c : s.bytes())
        for (int i = 7; i >= 0; --i)
            r += ((c >> i) & 1) ? '1' : '0';
    return r;
}

TEST(MqCoder, AnnexH2TestSequenceByteForByte)
{
    static const unsigned char DECISIONS[32] = {
        0x00,
        0x02,
        0x00,
        0x51,
        0x00,
        0x00,
        0x00,
        0xC0,
        0x03,
        0x52,
        0x87,
        0x2A,
        0xAA,
        0xAA,
        0xAA,
        0xAA,
        0x82,
        0xC0,
        0x20,
        0x00,
        0xFC,
        0xD7,
        0x9E,
        0xF6,
        0xBF,
        0x7F,
        0xED,
        0x90,
        0x4F,
        0x46,
        0xA3,
        0xBF,
    };
    ArithCoder coder;
    unsigned char cx[1] = {0};
    for (unsigned char b : DECISIONS)
        for (int i = 7; i >= 0; --i)
            coder.encodeBit(cx, 0, (b >> i) & 1);
    coder.flush();
    EXPECT_EQ(hex(coder.bytes()),
        "84 C7 3B FC E1 A1 43 04 02 20 00 00 41 0D BB 86 F4 31 7F FF 88 FF 37 47 1A DB "
        "6A DF FF AC");
}

TEST(MqCoder, FlushRightAfterInitialisation)
{
    ArithCoder coder;
    coder.flush();
    EXPECT_EQ(hex(coder.bytes()), "FF 7F FF AC");
}

// Each higher coder must walk exactly the contexts and decisions of T.88 A.2, A.3 and
// the generic template: the same decisions coded by hand give the same bytes.
TEST(MqCoder, IntegerSymbolIdAndGenericCodersWalkTheStandardsContexts)
{
    struct Case {
        const char* name;
        void (*code)(ArithCoder&);
        std::vector<std::pair<int, int>> decisions; // (context, bit)
    };
    const std::vector<Case> cases = {
        {"0", [](ArithCoder& c) { c.integer(IADH, 0); }, {{1, 0}, {2, 0}, {4, 0}, {8, 0}}},
        {"-1", [](ArithCoder& c) { c.integer(IADH, -1); }, {{1, 1}, {3, 0}, {6, 0}, {12, 1}}},
        {"4", [](ArithCoder& c) { c.integer(IADH, 4); },
            {{1, 0}, {2, 1}, {5, 0}, {10, 0}, {20, 0}, {40, 0}, {80, 0}}},
        {"OOB", [](ArithCoder& c) { c.integerOOB(IADS); }, {{1, 1}, {3, 0}, {6, 0}, {12, 0}}},
        {"IAID 3 bits, 5", [](ArithCoder& c) { c.iaid(3, 5); }, {{1, 1}, {3, 0}, {6, 1}}},
        {"generic 1x1 black", [](ArithCoder& c) { c.genericTemplate0(bitmapOf({"#"})); }, {{0, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ArithCoder coder, byHand;
        k.code(coder);
        coder.flush();
        std::vector<unsigned char> cx(65536, 0);
        for (auto [c, bit] : k.decisions)
            byHand.encodeBit(cx.data(), static_cast<size_t>(c), bit);
        byHand.flush();
        EXPECT_EQ(hex(coder.bytes()), hex(byHand.bytes()));
    }
    // OOB moves its contexts away from the start: a following integer codes differently.
    ArithCoder afterOob, fresh;
    afterOob.integerOOB(IADS);
    afterOob.integer(IADS, 0);
    afterOob.flush();
    fresh.integerOOB(IADS);
    std::vector<unsigned char> cx(512, 0);
    fresh.encodeBit(cx.data(), 1, 0);
    fresh.encodeBit(cx.data(), 2, 0);
    fresh.encodeBit(cx.data(), 4, 0);
    fresh.encodeBit(cx.data(), 8, 0);
    fresh.flush();
    EXPECT_NE(hex(afterOob.bytes()), hex(fresh.bytes()));
}

TEST(HuffmanTables, StandardCodesAndRanges)
{
    const HuffStandard t;
    struct Case {
        int table;
        int64_t value;
        std::string bits; // prefix then range bits
    };
    const std::vector<Case> cases = {
        {1, 0,
            "0"
            "0000"},
        {1, 16,
            "10"
            "00000000"},
        {1, 272,
            "110"
            "0000000000000000"},
        {1, 65808, "111" + std::string(32, '0')},
        {3, -257, "11111111" + std::string(32, '0')},
        {3, -256,
            "11111110"
            "00000000"},
        {3, 0, "0"},
        {2, 75, "111110" + std::string(32, '0')},
        {4, 1, "0"},
        {6, 0,
            "00"
            "0000000"},
        {8, -1, "1010"},
        {12, 1, "0"},
        {12, 73, "11111111" + std::string(32, '0')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("B." + std::to_string(k.table) + " value " + std::to_string(k.value));
        BitString s;
        AddHuffNumToBuffer(s, t.table(k.table), k.value);
        s.align();
        std::string want = k.bits;
        while (want.size() % 8)
            want += '0';
        EXPECT_EQ(bitsOf(s), want);
    }
    BitString oob;
    AddHuffOOBToBuffer(oob, t.table(3));
    oob.align();
    EXPECT_EQ(bitsOf(oob), "11111000");
    BitString oob8;
    AddHuffOOBToBuffer(oob8, t.table(8));
    oob8.align();
    EXPECT_EQ(bitsOf(oob8), "01000000");

    // Values no line covers, and OOB of a table without one, are errors, never a silent 0.
    BitString none;
    EXPECT_THROW(AddHuffNumToBuffer(none, t.table(1), -1), Jb2Error);
    EXPECT_THROW(AddHuffNumToBuffer(none, t.table(4), 0), Jb2Error);
    EXPECT_THROW(AddHuffOOBToBuffer(none, t.table(1)), Jb2Error);
    EXPECT_TRUE(none.bytes().empty());
}

// Kraft sum of every standard table is exactly 1: the table data is complete.
TEST(HuffmanTables, EveryStandardTableIsComplete)
{
    const HuffStandard t;
    for (int n = 1; n <= 15; ++n) {
        double kraft = 0;
        for (const HuffLine& l : t.table(n).lines)
            if (l.prefixLength > 0) kraft += 1.0 / static_cast<double>(1u << l.prefixLength);
        EXPECT_DOUBLE_EQ(kraft, 1.0) << "B." << n;
    }
}

TEST(HuffmanCodeLengths, TiesLimitsAndLargeCounts)
{
    // Equal frequencies: the two lowest-numbered symbols merge first; a merged node is
    // preferred to a symbol of equal frequency.
    EXPECT_EQ(HuffCodeLengths({1, 1, 1}, 31), (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(HuffCodeLengths({0, 7, 0}, 31), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(HuffCodeLengths({5, 0, 5}, 31), (std::vector<int>{1, 0, 1}));

    auto kraft = [](const std::vector<int>& lengths) {
        double k = 0;
        for (int l : lengths)
            if (l > 0) k += 1.0 / static_cast<double>(uint64_t(1) << l);
        return k;
    };
    // Fibonacci frequencies make a tree as deep as there are symbols.
    std::vector<uint32_t> fib = {1, 1};
    while (fib.size() < 30)
        fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
    const std::vector<int> limited = HuffCodeLengths(fib, 15);
    EXPECT_LE(*std::max_element(limited.begin(), limited.end()), 15);
    EXPECT_LE(kraft(limited), 1.0);
    for (int l : limited)
        EXPECT_GT(l, 0);
    // Counts adding up far beyond 16 bits still give every used symbol a code.
    const std::vector<int> big = HuffCodeLengths({70000, 30000, 1, 1, 65535}, 31);
    for (int l : big)
        EXPECT_GT(l, 0);
    EXPECT_DOUBLE_EQ(kraft(big), 1.0);
    // More used symbols than the length field can address is an error.
    EXPECT_THROW(HuffCodeLengths(std::vector<uint32_t>(5, 1), 2), Jb2Error);

    EXPECT_EQ(HuffGetPrefCodes({1, 2, 3, 3}), (std::vector<uint32_t>{0, 2, 6, 7}));
}

TEST(Mmr, ModesAndLongRuns)
{
    struct Case {
        const char* name;
        int width;
        int blackFrom; // first black column of the single row (width: none)
        std::string bits;
    };
    const std::vector<Case> cases = {
        {"all white: V0", 8, 8, "1"},
        {"2560 white, 40 black", 2600, 2560,
            "001"
            "000000011111"
            "00110101"
            "000001101100"},
        {"1800 white, 50 black", 1850, 1800,
            "001"
            "00000001000"
            "10011"
            "000001010010"},
        {"1 white, 8 black: horizontal", 9, 1,
            "001"
            "000111"
            "000101"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bitmap b(k.width, 1);
        for (int x = k.blackFrom; x < k.width; ++x)
            b.set(x, 0);
        BitString s;
        MMREncode(s, b, false);
        std::string want = k.bits;
        while (want.size() % 8)
            want += '0';
        EXPECT_EQ(bitsOf(s), want);
    }
}

TEST(Components, RasterOrderBoxesAndCentroids)
{
    Bitmap stripe = bitmapOf({
        "#........#####..#",
        "........#.....#..",
        ".##.....#..#..#..",
        "...#....#.....#..",
        ".........#####...",
    });
    std::vector<Mark> marks = extract_all_marks(stripe);
    ASSERT_EQ(marks.size(), 5u);
    // Row 0: the dot, the ring, the far dot (same top row: left to right); then the
    // corner-touching pair in row 2; then the ring's inner dot.
    EXPECT_EQ(std::make_pair(marks[0].x, marks[0].y), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(marks[0].width, marks[0].height), std::make_pair(1, 1));
    EXPECT_EQ(std::make_pair(marks[0].cx, marks[0].cy), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(marks[1].x, marks[1].y), std::make_pair(8, 0));
    EXPECT_EQ(std::make_pair(marks[1].width, marks[1].height), std::make_pair(7, 5));
    EXPECT_EQ(rowsOf(marks[1].bitmap)[2], "#.....#"); // the inner dot is not the ring's
    EXPECT_EQ(std::make_pair(marks[2].x, marks[2].y), std::make_pair(16, 0));
    EXPECT_EQ(std::make_pair(marks[3].x, marks[3].y), std::make_pair(1, 2));
    EXPECT_EQ(rowsOf(marks[3].bitmap), (std::vector<std::string>{"##.", "..#"}));
    EXPECT_EQ(std::make_pair(marks[4].x, marks[4].y), std::make_pair(11, 2));
    for (int y = 0; y < stripe.height(); ++y)
        for (int x = 0; x < stripe.width(); ++x)
            EXPECT_EQ(stripe.get(x, y), 0);

    Bitmap empty(13, 3);
    EXPECT_TRUE(extract_all_marks(empty).empty());

    // Rounding of the centroid: 2 pixels at columns 0 and 3 give 1.5, which rounds to 2.
    Mark m;
    m.width = 4;
    m.height = 1;
    m.bitmap = bitmapOf({"#..#"});
    marktype_calc_centroid(m);
    EXPECT_EQ(m.cx, 2);
    EXPECT_EQ(m.cy, 0);
}

TEST(Heap, LargestFirstTiesInInsertionOrderAtTheTop)
{
    Heap<int> h;
    Heap<int>::Entry e;
    EXPECT_FALSE(h.popMax(e));
    h.insert(2.0f, 10, 1);
    h.insert(5.0f, 20, 2);
    h.insert(5.0f, 30, 3);
    h.insert(1.0f, 40, 4);
    std::vector<int> order;
    while (h.popMax(e))
        order.push_back(e.payload);
    EXPECT_EQ(order, (std::vector<int>{20, 30, 10, 40}));
    EXPECT_TRUE(h.empty());
}

Mark markOf(const std::vector<std::string>& rows)
{
    Mark m;
    m.bitmap = bitmapOf(rows);
    m.width = m.bitmap.width();
    m.height = m.bitmap.height();
    marktype_calc_centroid(m);
    return m;
}

std::unique_ptr<Symbol> symbolOf(const std::vector<std::string>& rows)
{
    Mark m = markOf(rows);
    auto s = std::make_unique<Symbol>();
    s->width = m.width;
    s->height = m.height;
    s->cx = m.cx;
    s->cy = m.cy;
    s->bitmap = std::move(m.bitmap);
    return s;
}

TEST(SymbolMatching, ScoresAndExactSizeRefinementMatching)
{
    const Mark a = markOf({"####", "#..#", "#..#", "####"});
    auto same = symbolOf({"####", "#..#", "#..#", "####"});
    auto oneOff = symbolOf({"####", "#..#", "#.##", "####"});
    EXPECT_DOUBLE_EQ(XOR_match(a, *same), 0.0);
    EXPECT_DOUBLE_EQ(XOR_match(a, *oneOff), 1.0 / 16);
    EXPECT_DOUBLE_EQ(WXOR_match(a, *oneOff), 0.0); // an isolated difference weighs nothing
    auto twoTogether = symbolOf({"####", "#..#", "####", "####"});
    EXPECT_DOUBLE_EQ(XOR_match(a, *twoTogether), 2.0 / 16);
    EXPECT_DOUBLE_EQ(WXOR_match(a, *twoTogether), 2.0 / 16);

    SymbolDict d;
    HeightClass c;
    c.height = 4;
    c.symbols.push_back(std::move(oneOff));
    d.classes.push_back(std::move(c));
    d.count = 1;
    EXPECT_NE(FindMatchInDict2T(d, a, 0.23, 1), nullptr);
    // A different width never matches with refinement, but within 2 without.
    const Mark wider = markOf({"#####", "#...#", "#..##", "#####"});
    EXPECT_EQ(FindMatchInDict2T(d, wider, 0.23, 1), nullptr);
    const Mark far = markOf({"#..#", "....", "....", "#..#"});
    EXPECT_EQ(FindMatchInDict2T(d, far, 0.23, 1), nullptr);
}

TEST(SymbolCache, ExportUnderBudgetKeepsUsedThenMostRecent)
{
    // Three cached symbols: one used in this stripe (slot 1), two older ones.
    SymbolCache cache;
    auto d = std::make_unique<SymbolDict>();
    HeightClass c;
    c.height = 8;
    const int lastUsed[3] = {0, 1, 0};
    const int used[3] = {0, 0, 3};
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_unique<Symbol>();
        s->width = 8 * (i + 1);
        s->height = 8;
        s->cost = (s->width * 8 + 7) / 8 + 4;
        s->usage = {0, used[i]};
        s->lastUsed = lastUsed[i];
        c.symbols.push_back(std::move(s));
    }
    d->classes.push_back(std::move(c));
    d->count = 3;
    cache.push_back(std::move(d));
    // costs 12, 20, 28: all fit in 60
    int64_t kept = 0;
    EXPECT_EQ(Indicate_Symb2ExportCache(cache, 1, 60, kept), 3);
    EXPECT_EQ(kept, 60);
    // Room at or below the used symbol's cost: only the used one stays.
    EXPECT_EQ(Indicate_Symb2ExportCache(cache, 1, -5, kept), 1);
    EXPECT_EQ(kept, 28);
    std::vector<int> flags;
    forEachSymbol(cache, [&](const Symbol& s) { flags.push_back(s.exported); });
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 1}));

    SymbolDict none;
    Update_Dicts(cache, none);
    EXPECT_EQ(SizeOfDict(cache), 1);
}

} // namespace
