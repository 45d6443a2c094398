// The code tables and trees under their C names: the standard Huffman tables with their
// decoding trees, the coding of a number or the out-of-band value, code lengths from
// frequencies, the MMR coder record, and the MMR decoding trees, which must decode the
// project's own MMR output (the page coder's, on the corpus scans and edge widths, and the
// symbol coder's) back to exactly the page.
#include "Jbig2Fixtures.h"

#include "Enhancements/JBIG2/huffman.h"
#include "Enhancements/JBIG2/mmr.h"
#include "Enhancements/MRC/T6Coder.h"
#include "Enhancements/MRC/mmr.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace jb2;
using jb2_test::bitmapOf;
using jb2_test::rowsOf;

namespace {

// The leaf index the tree reaches for a code of length bits, or -1.
int walk(const HuffNode* root, unsigned code, int length)
{
    const HuffNode* n = root;
    for (int b = length - 1; b >= 0 && n != nullptr && !n->leaf; --b)
        n = n->child[(code >> b) & 1];
    return n != nullptr && n->leaf ? n->index : -1;
}

TEST(HuffmanEntries, StandardTablesTheirTreesAndTheCodingOfNumbers)
{
    HuffStandard store;
    ASSERT_EQ(InitializeHuffStandard(&store), 0);
    for (int n = 1; n <= 15; ++n) {
        const HuffTable& t = store.table(n);
        ASSERT_NE(t.tree, nullptr) << "B." << n;
        for (size_t i = 0; i < t.lines.size(); ++i) {
            if (t.lines[i].prefixLength == 0) continue;
            EXPECT_EQ(walk(t.tree.get(), t.lines[i].code, t.lines[i].prefixLength), static_cast<int>(i))
                << "B." << n << " line " << i;
        }
    }

    struct Case {
        int table, value;
        int code, prefixLength, range, rangeLength;
        const char* messages;
    };
    const std::vector<Case> cases = {
        {1, 0, 0, 1, 0, 4, ""},
        {1, 16, 2, 2, 0, 8, ""},
        {1, 65808, 7, 3, 0, 32, ""},
        {1, 65810, 7, 3, 2, 32, ""},
        {1, -1, 0, 0, 0, 0, "ERROR!   EncodeHuffNum: Below HTLOW\nERROR!   EncodeHuffNum: Length = 0\n"},
        {3, -257, 0xFF, 8, 0, 32, ""},
        {3, -260, 0xFF, 8, 3, 32, ""},
        {4, 0, 0, 0, 0, 0, "ERROR!   EncodeHuffNum: Below HTLOW\nERROR!   EncodeHuffNum: Length = 0\n"},
        {14, 3, 0, 0, 0, 0, "ERROR!   EncodeHuffNum: Above HTHIGH\nERROR!   EncodeHuffNum: Length = 0\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("B." + std::to_string(k.table) + " value " + std::to_string(k.value));
        int code = -1, pl = -1, rv = -1, rl = -1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(EncodeHuffNum(&store.table(k.table), k.value, &code, &pl, &rv, &rl),
            k.prefixLength + k.rangeLength);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.messages);
        EXPECT_EQ(std::vector<int>({code, pl, rv, rl}),
            std::vector<int>({k.code, k.prefixLength, k.range, k.rangeLength}));
    }
    int code = -1, length = -1;
    EncodeHuffOOB(&store.table(3), &code, &length);
    EXPECT_EQ(std::make_pair(code, length), std::make_pair(0x3E, 6));
    code = length = -7;
    testing::internal::CaptureStderr();
    EncodeHuffOOB(&store.table(1), &code, &length);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR!   EncodeHuffOOB: Table Does Not Support OOB\n");
    EXPECT_EQ(std::make_pair(code, length), std::make_pair(-7, -7)) << "the outputs are left alone";

    // A table built from its definition is the standard one.
    HuffTable b1;
    const int lines[3][2] = {{1, 4}, {2, 8}, {3, 16}};
    BuildHUFFTABLE(&b1, {0, 0, 0, 3, 0, 3}, lines);
    ASSERT_EQ(b1.lines.size(), store.table(1).lines.size());
    for (size_t i = 0; i < b1.lines.size(); ++i) {
        EXPECT_EQ(b1.lines[i].code, store.table(1).lines[i].code);
        EXPECT_EQ(b1.lines[i].rangeLow, store.table(1).lines[i].rangeLow);
    }
    EXPECT_EQ(b1.hthigh, 65808);
    FreeHuffStandard(&store);
    for (int n = 1; n <= 15; ++n)
        EXPECT_TRUE(store.table(n).lines.empty() && store.table(n).tree == nullptr);

    // A code that ends on or passes through another is no prefix code.
    for (const std::vector<unsigned>& lengths : {std::vector<unsigned>{1, 2}, std::vector<unsigned>{2, 1}}) {
        const unsigned codes[2] = {lengths[0] == 1 ? 0u : 1u, lengths[0] == 1 ? 1u : 0u};
        HuffNode* root = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(BuildHuffTree(&root, codes, lengths.data(), 2), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR!   BuildHuffTree: Invalid Prefix Codes\n");
        FreeHuffTree(root);
    }
    HuffNode* node = nullptr;
    ASSERT_EQ(NewHuffNode(&node), 0);
    EXPECT_TRUE(node->leaf == 0 && node->child[0] == nullptr && node->child[1] == nullptr);
    FreeHuffTree(node);
}

TEST(HuffmanEntries, CodeLengthsFromFrequencies)
{
    // Equal frequencies: the two lowest-numbered symbols merge first, the lower on the
    // left; then the third symbol, smaller than the merged node, becomes the left child.
    std::vector<FreqNode> nodes(6);
    for (int i = 0; i < 3; ++i)
        nodes[i].frequency = 1;
    const int root = build_tree(nodes.data(), 3);
    ASSERT_EQ(root, 4);
    EXPECT_EQ(std::make_pair(nodes[3].left, nodes[3].right), std::make_pair(0, 1));
    EXPECT_EQ(std::make_pair(nodes[4].left, nodes[4].right), std::make_pair(2, 3));
    EXPECT_EQ(std::make_pair(nodes[0].frequency, nodes[0].frozen), std::make_pair(uint64_t(0), uint64_t(1)));
    EXPECT_EQ(nodes[4].frozen, 3u);
    std::vector<HuffCodeRecord> codes(3);
    convert_tree_to_code(nodes.data(), codes.data(), 0, 0, root, 3);
    std::vector<std::pair<unsigned, unsigned>> got;
    for (const HuffCodeRecord& c : codes)
        got.emplace_back(c.code, c.length);
    EXPECT_EQ(got, (std::vector<std::pair<unsigned, unsigned>>{{2, 2}, {3, 2}, {0, 1}}));
    // A merged node and a symbol of equal frequency: the merged node is taken first.
    std::vector<FreqNode> tie(6);
    tie[0].frequency = tie[1].frequency = 1;
    tie[2].frequency = 2;
    ASSERT_EQ(build_tree(tie.data(), 3), 4);
    EXPECT_EQ(std::make_pair(tie[4].left, tie[4].right), std::make_pair(3, 2));
    // One used symbol makes no tree (the segment writer gives it length 1).
    std::vector<FreqNode> one(4);
    one[1].frequency = 9;
    EXPECT_EQ(build_tree(one.data(), 2), -1);
    EXPECT_EQ(HuffCodeLengths({0, 9}, 31), (std::vector<int>{0, 1}));
}

std::string bits(const unsigned char* b, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        for (int k = 7; k >= 0; --k)
            s += (b[i] >> k) & 1 ? '1' : '0';
    return s;
}

TEST(MmrEntries, TheCoderRecordBuildRunsAndBitmapsFromRows)
{
    // Bits cross bytes; the last byte is filled with 0 bits; nothing past the capacity.
    unsigned char out[3] = {0xAA, 0xAA, 0xAA};
    MMRCoder c;
    c.buffer = out;
    c.capacity = 2;
    ASSERT_EQ(EncodeBits(&c, 0x5, 3), 0);
    ASSERT_EQ(EncodeBits(&c, 0x3FF, 10), 0);
    EXPECT_EQ(c.position, 1u);
    ASSERT_EQ(EncodeFlush(&c), 0);
    EXPECT_EQ(bits(out, 3),
        "10111111"
        "11111000"
        "10101010");
    testing::internal::CaptureStderr();
    EXPECT_EQ(EncodeBits(&c, 0xFF, 8), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: overflow in empty_bufferc for MMR\n");
    EXPECT_EQ(out[2], 0xAA);

    // After pending bits the bitmap's MMR code follows them directly.
    const Bitmap bmp = bitmapOf({"..##.#..", "###....#", "........"});
    std::vector<unsigned char> buffer(64, 0);
    MMRCoder r;
    r.buffer = buffer.data();
    r.capacity = buffer.size();
    ASSERT_EQ(EncodeBits(&r, 0x1, 2), 0);
    ASSERT_EQ(MMREncode(&r, &bmp, 1), 0);
    BitString expected;
    expected.put(1, 2);
    MMREncode(expected, bmp, true);
    expected.align();
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + static_cast<long>(r.position)),
        expected.bytes());

    int toWhite[16], toBlack[16], nw = 0, nb = 0;
    ASSERT_EQ(BuildRuns(&bmp, 0, toWhite, &nw, toBlack, &nb), 0);
    EXPECT_EQ(std::vector<int>(toBlack, toBlack + nb), (std::vector<int>{-1, 2, 5, 8, 8}));
    EXPECT_EQ(std::vector<int>(toWhite, toWhite + nw), (std::vector<int>{-1, 4, 6, 8, 8}));
    ASSERT_EQ(BuildRuns(&bmp, 1, toWhite, &nw, toBlack, &nb), 0);
    EXPECT_EQ(std::vector<int>(toBlack, toBlack + nb), (std::vector<int>{-1, 0, 7, 8, 8}));
    EXPECT_EQ(std::vector<int>(toWhite, toWhite + nw), (std::vector<int>{-1, 3, 8, 8}));
    ASSERT_EQ(BuildRuns(&bmp, -1, toWhite, &nw, toBlack, &nb), 0);
    EXPECT_EQ(std::vector<int>(toBlack, toBlack + nb), (std::vector<int>{-1, 8, 8}));
    EXPECT_EQ(BuildRuns(&bmp, 3, toWhite, &nw, toBlack, &nb), 1);

    const unsigned char r0[3] = {1, 0, 1}, r1[3] = {0, 0, 1};
    const unsigned char* rows[2] = {r0, r1};
    Bitmap made;
    ASSERT_EQ(Create_BMP_from_TIFF(&made, rows, 2, 3), 0);
    EXPECT_EQ(rowsOf(made), (std::vector<std::string>{"#.#", "..#"}));
    const unsigned char* broken[2] = {r0, nullptr};
    EXPECT_EQ(Create_BMP_from_TIFF(&made, broken, 2, 3), 1);
    EXPECT_TRUE(made.empty());
}

// A T.6 decoder over the InitializeMMR trees: the rows of a width x height page as
// changing elements (the first colour of a row white), or "" when the data is not T.6.
struct Decoder {
    HuffNode *mode = nullptr, *white = nullptr, *black = nullptr;
    Decoder() { EXPECT_EQ(InitializeMMR(&mode, &white, &black), 0); }
    ~Decoder() { FreeMMR(&mode, &white, &black); }

    const std::string* data = nullptr;
    size_t at = 0; // the next bit

    int next(const HuffNode* root)
    {
        const HuffNode* n = root;
        while (n != nullptr && !n->leaf) {
            if (at >= data->size() * 8) return -1;
            const int bit = (static_cast<unsigned char>((*data)[at / 8]) >> (7 - at % 8)) & 1;
            ++at;
            n = n->child[bit];
        }
        return n == nullptr ? -1 : n->index;
    }
    int run(bool isBlack)
    {
        int total = 0;
        for (;;) {
            const int code = next(isBlack ? black : white);
            if (code < 0) return -1;
            total += T6Coder::runOfCode(code);
            if (code < 64) return total; // a terminating code ends the run
        }
    }

    // The page, one byte per pixel, 1 black; false when the data does not decode.
    bool decode(const std::string& bytes, int width, int height, std::vector<unsigned char>& page)
    {
        data = &bytes;
        at = 0;
        page.assign(static_cast<size_t>(width) * height, 0);
        std::vector<int> reference; // changes of the row above: white above the first
        for (int y = 0; y < height; ++y) {
            std::vector<int> current;
            int a0 = -1;
            bool isBlack = false;
            while (a0 < width) {
                // b1: the first change of the reference row right of a0 to the other
                // colour (change i turns the row black when i is even); b2 the next.
                size_t i = 0;
                while (i < reference.size() && (reference[i] <= a0 || (i % 2 == 0) == isBlack))
                    ++i;
                const int b1 = i < reference.size() ? reference[i] : width;
                const int b2 = i + 1 < reference.size() ? reference[i + 1] : width;
                const int m = next(mode);
                if (m == 0) {
                    a0 = b2;
                } else if (m == 1) {
                    const int r1 = run(isBlack), r2 = run(!isBlack);
                    if (r1 < 0 || r2 < 0) return false;
                    const int a1 = std::max(a0, 0) + r1, a2 = a1 + r2;
                    if (a2 > width) return false;
                    for (int a : {a1, a2})
                        if (a < width) current.push_back(a);
                    a0 = a2;
                } else if (m >= 2 && m <= 8) {
                    const int a1 = b1 + (m - 5);
                    if (a1 < 0 || a1 > width) return false;
                    if (a1 < width) current.push_back(a1);
                    a0 = a1;
                    isBlack = !isBlack;
                } else {
                    return false;
                }
            }
            for (size_t k = 0; k < current.size(); k += 2) {
                const int end = k + 1 < current.size() ? current[k + 1] : width;
                for (int x = current[k]; x < end; ++x)
                    page[static_cast<size_t>(y) * width + x] = 1;
            }
            reference = current;
        }
        // EOFB: two EOL codes.
        return next(mode) == 9 && next(mode) == 9;
    }
};

// The page coder's output for a page of one byte per pixel (1 black; the coder takes
// non-zero as white).
std::string pageCoder(const std::vector<unsigned char>& black, int width, int height)
{
    std::vector<unsigned char> px(black.size());
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = black[i] ? 0 : 255;
    char* data = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    EXPECT_EQ(encoding_main(3, 0, px.data(), f, width, height), 1);
    std::fclose(f);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

TEST(MmrEntries, TheDecodingTreesReadTheProjectsOwnMmrBackExactly)
{
    Decoder d;
    ASSERT_NE(d.mode, nullptr);
    // Every code word sits at its index in its tree.
    for (int i = 0; i < T6Coder::MODE_CODES; ++i)
        EXPECT_EQ(walk(d.mode, T6Coder::modeCode(i).bits, T6Coder::modeCode(i).length), i);
    for (int i = 0; i < T6Coder::RUN_CODES; ++i) {
        EXPECT_EQ(walk(d.white, T6Coder::runCode(false, i).bits, T6Coder::runCode(false, i).length), i);
        EXPECT_EQ(walk(d.black, T6Coder::runCode(true, i).bits, T6Coder::runCode(true, i).length), i);
    }

    std::vector<std::pair<std::string, jb2_test::Page>> pages;
    for (int w : {1, 31, 32, 33, 2550, 8191, 8192, 9000}) {
        jb2_test::Page p(w, 12);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < w; ++x)
                if ((x * 7 + y * 13) % 11 < 3 + y % 3 || (y == 5 && x < 2700) || (y == 9 && x >= w / 3))
                    p.set(x, y);
        pages.emplace_back("width " + std::to_string(w), p);
    }
    if (!wyr_test::corpusDir().empty() && wyr_test::haveTool("tifftopnm"))
        for (const char* scan : {"feyn.tif", "witten.tif"}) {
            jb2_test::Page p;
            ASSERT_TRUE(jb2_test::corpusPage(scan, p)) << scan;
            pages.emplace_back(scan, p);
        }
    for (const auto& [name, p] : pages) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> back;
        ASSERT_TRUE(d.decode(pageCoder(p.px, p.width, p.height), p.width, p.height, back));
        EXPECT_TRUE(back == p.px) << "the decoded page differs";
    }
    // The symbol coder's MMR (set bits black), with EOFB.
    const jb2_test::Page& p = pages[1].second;
    const Bitmap bmp = LoadRAW(p.px.data(), p.width, p.height);
    BitString symbols;
    MMREncode(symbols, bmp, true);
    std::vector<unsigned char> back;
    ASSERT_TRUE(
        d.decode(std::string(symbols.bytes().begin(), symbols.bytes().end()), p.width, p.height, back));
    EXPECT_TRUE(back == p.px);
}

} // namespace
