// Symbol matching at its thresholds: pairs of marks whose scores lie just on either side
// of each acceptance limit (XOR 0.11 and 0.14, weighted XOR 0.23, the size tolerance,
// the centroid rule of refinement) are merged into one symbol or kept apart, as the
// encoder writes them and as jbig2dec decodes them; and the loss of Huffman mode, which
// replaces a merged mark by its symbol, on fixtures and on the corpus scans.
#include "Jbig2Fixtures.h"

#include "Enhancements/JBIG2/marklist.h"
#include "Enhancements/JBIG2/symb.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace jb2_test;

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// A 2 x 2 block of pixels with its top left at (x, y).
Pixels block(int x, int y)
{
    return {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
}

Pixels join(std::initializer_list<Pixels> parts)
{
    Pixels all;
    for (const Pixels& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Pixels (1..7 step 2, 1..7 step 2) in raster order: none touches another.
Pixels lattice(size_t n)
{
    Pixels p;
    for (int y = 1; y <= 7; y += 2)
        for (int x = 1; x <= 7; x += 2)
            if (p.size() < n) p.emplace_back(x, y);
    return p;
}

struct Pair {
    const char* name;
    int aw, ah;     // the first mark: a solid box, which becomes the symbol
    int bw, bh;     // the second: a solid box ...
    Pixels cleared; // ... with these pixels white
    int differing;  // XOR score x area of the union box
    int weighted;   // weighted XOR score x area
    int area;       // of the union box, the marks aligned by their centroids
    bool mergedWithoutRefinement, mergedWithRefinement;
};

// The cases with cleared pixels keep both centroids where they were ((5, 5) in 10 x 10,
// (10, 5) in 20 x 10): the union box is the marks' own, 100 or 200 pixels. The weighted
// score counts, for each differing pixel, its differing neighbours: isolated pixels
// weigh 0, a 2 x 2 block 12, an L of three 6, a pair 2.
const std::vector<Pair>& pairs()
{
    static const std::vector<Pair> all = {
        {"XOR 0.11, clustered: accepted by XOR alone", 10, 10, 10, 10,
            join({block(1, 1), block(4, 1), {{1, 4}, {2, 4}, {1, 5}}}), 11, 30, 100, true, true},
        {"XOR 0.12, clustered: the weighted score refuses", 10, 10, 10, 10,
            join({block(1, 1), block(4, 1), block(1, 4)}), 12, 36, 100, false, false},
        {"XOR 0.12, weighted 0.23: accepted", 20, 10, 20, 10,
            join({block(1, 1), block(4, 1), block(7, 1), {{10, 1}, {11, 1}, {10, 2}}, {{13, 1}, {14, 1}},
                {{16, 1}, {17, 1}}, {{1, 4}, {3, 4}, {5, 4}, {7, 4}, {9, 4}}}),
            24, 46, 200, true, true},
        {"XOR 0.12, weighted 0.24: refused", 20, 10, 20, 10,
            join({block(1, 1), block(4, 1), block(7, 1), block(10, 1),
                {{13, 1}, {15, 1}, {17, 1}, {1, 4}, {3, 4}, {5, 4}, {7, 4}, {9, 4}}}),
            24, 48, 200, false, false},
        {"XOR 0.14, isolated: accepted", 10, 10, 10, 10, lattice(14), 14, 0, 100, true, true},
        {"XOR 0.15, isolated: refused", 10, 10, 10, 10, lattice(15), 15, 0, 100, false, false},
        {"1 column wider: only without refinement", 40, 10, 41, 10, {}, 10, 18, 410, true, false},
        {"2 columns wider: only without refinement", 40, 10, 42, 10, {}, 20, 36, 420, true, false},
        {"3 columns wider: never", 40, 10, 43, 10, {}, 30, 110, 430, false, false},
        {"2 rows taller: only without refinement", 10, 40, 10, 42, {}, 20, 36, 420, true, false},
        {"3 rows taller: never", 10, 40, 10, 43, {}, 30, 110, 430, false, false},
        {"centroid a column apart: only without refinement", 10, 10, 10, 10,
            {{9, 1}, {9, 2}, {9, 3}, {9, 4}, {9, 5}, {9, 6}, {9, 7}, {9, 8}}, 12, 18, 110, true, false},
    };
    return all;
}

void drawPair(Page& page, const Pair& k, int ax, int ay, int bx, int by)
{
    for (int y = 0; y < k.ah; ++y)
        for (int x = 0; x < k.aw; ++x)
            page.set(ax + x, ay + y);
    for (int y = 0; y < k.bh; ++y)
        for (int x = 0; x < k.bw; ++x)
            page.set(bx + x, by + y);
    for (auto [x, y] : k.cleared)
        page.set(bx + x, by + y, 0);
}

// The pair alone on a page, side by side in the first stripe.
Page pageOf(const Pair& k)
{
    const int h = std::max(k.ah, k.bh);
    Page page(k.aw + k.bw + 8, 2 * h + 4);
    drawPair(page, k, 1, 1, k.aw + 6, 1);
    return page;
}

// Decodes the encoder's output with jbig2dec; an empty page when it does not decode.
Page decoded(const Encoded& e)
{
    Page got;
    const std::string problem = jbig2decode(e, got);
    if (!problem.empty()) ADD_FAILURE() << problem;
    return got;
}

// The number of new symbols of the page's first symbol dictionary segment.
uint32_t symbolsOf(const Encoded& e, bool huffman)
{
    const std::vector<Segment> dicts = segments(e.dic);
    if (dicts.empty()) return 0;
    // Flags, the AT pixels in arithmetic mode, SDNUMEXSYMS, then SDNUMNEWSYMS.
    return be32(&dicts[0].data[huffman ? 6 : 14]);
}

TEST(Jbig2Matching, PairsOnEitherSideOfEachThreshold)
{
    for (const Pair& k : pairs()) {
        SCOPED_TRACE(k.name);
        const Page page = pageOf(k);
        // The scores are as designed: the cases sit where they claim.
        jb2::Bitmap stripe = jb2::LoadRAW(page.px.data(), page.width, page.height);
        std::vector<jb2::Mark> marks = jb2::extract_all_marks(stripe);
        ASSERT_EQ(marks.size(), 2u);
        jb2::Symbol first;
        first.width = marks[0].width;
        first.height = marks[0].height;
        first.cx = marks[0].cx;
        first.cy = marks[0].cy;
        first.bitmap = std::move(marks[0].bitmap);
        EXPECT_DOUBLE_EQ(jb2::XOR_match(marks[1], first), double(k.differing) / k.area);
        EXPECT_DOUBLE_EQ(jb2::WXOR_match(marks[1], first), double(k.weighted) / k.area);

        for (bool huffman : {true, false}) {
            SCOPED_TRACE(huffman ? "Huffman mode, no refinement" : "arithmetic mode with refinement");
            const bool merged = huffman ? k.mergedWithoutRefinement : k.mergedWithRefinement;
            const Encoded e = encode(page, huffman);
            ASSERT_EQ(e.result, 0.0);
            EXPECT_EQ(symbolsOf(e, huffman), merged ? 1u : 2u);
            if (!wyr_test::readerAvailable("jbig2dec")) continue;
            const Page back = decoded(e);
            ASSERT_EQ(back.px.size(), page.px.size());
            // A merged mark is drawn as its symbol in Huffman mode; refinement codes the
            // difference, so the arithmetic road stays exact.
            EXPECT_EQ(differingPixels(back, page), huffman && merged ? size_t(k.differing) : 0u);
        }
    }
}

// The merged pairs of the table on one page, each pair's marks far from the others': in
// Huffman mode the decoded page loses exactly the pixels the merged marks differ by
// (a mark merged with another pair's symbol would lose other pixels).
TEST(Jbig2Matching, HuffmanModeLosesExactlyWhatTheMergedPairsDiffer)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    Page page(200, 1200);
    size_t expected = 0;
    int y = 2;
    for (const Pair& k : pairs()) {
        if (!k.mergedWithoutRefinement) continue;
        drawPair(page, k, 2, y, 100, y);
        expected += static_cast<size_t>(k.differing);
        y += std::max(k.ah, k.bh) + 6;
    }
    ASSERT_LT(y, page.height / 2) << "all pairs in the first stripe";
    const Encoded e = encode(page, true);
    ASSERT_EQ(e.result, 0.0);
    EXPECT_EQ(differingPixels(decoded(e), page), expected);
}

// The loss of Huffman mode on real scans: every mark replaced by a symbol differs from
// it in at most 14 % of the box the two span, and that box lies within 2 pixels of the
// mark's own on every side (sizes within 2, centroids close).
TEST(Jbig2Matching, HuffmanModeLossOnTheCorpusScansStaysWithinTheMatchingLimit)
{
    WYR_REQUIRE_CORPUS();
    WYR_REQUIRE_TOOL("jbig2dec");
    WYR_REQUIRE_TOOL("tifftopnm");
    for (const char* scan : {"feyn.tif", "witten.tif"}) {
        SCOPED_TRACE(scan);
        Page p;
        ASSERT_TRUE(corpusPage(scan, p));
        jb2::Bitmap bmp = jb2::LoadRAW(p.px.data(), p.width, p.height);
        double limit = 0;
        size_t black = 0;
        for (const jb2::Mark& m : jb2::extract_all_marks(bmp))
            limit += 0.14 * (m.width + 4) * (m.height + 4);
        for (unsigned char v : p.px)
            black += v != 0;
        const Encoded e = encode(p, true);
        ASSERT_EQ(e.result, 0.0);
        const size_t lost = differingPixels(decoded(e), p);
        EXPECT_LE(double(lost), limit) << lost << " pixels differ, of " << black << " black";
        EXPECT_GT(lost, 0u) << "Huffman mode merges the marks of a scan that differ a little";
    }
}

} // namespace
