// The JBIG2 encoder as the compact page calls it: segment bytes and numbering, the
// parameter block, failures, and jbig2dec decoding pages made at run time (and the
// scans of ../shared/corpus) back to exactly the input.
#include "Jbig2Fixtures.h"

#include "Enhancements/JBIG2/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace jb2_test;

namespace {

std::string hex(const std::vector<unsigned char>& b, size_t n = std::string::npos)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size() && i < n; ++i) {
        if (!s.empty()) s += ' ';
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// Draws a small filled box: a component of its own shape.
void box(Page& p, int x, int y, int w, int h)
{
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            p.set(x + i, y + j);
}

TEST(Jbig2Encoder, BlankPageIsThePageInformationSegmentAlone)
{
    const Page blank(1237, 1753);
    const Encoded e = encode(blank);
    ASSERT_EQ(e.result, 0.0);
    EXPECT_EQ(e.params.status, JB2_OK);
    EXPECT_EQ(e.params.dic_length, 0);
    EXPECT_EQ(hex(e.page),
        "00 00 00 00 30 00 01 00 00 00 13 00 00 04 D5 00 00 06 D9 00 00 00 00 00 00 00 00 00 83 6D");
}

// One expected segment: which buffer, number, type, referred-to segments, page, and for
// end-of-stripe segments the end row.
struct Seg {
    char buffer; // 'd' dictionary, 'p' page
    uint32_t number;
    int type;
    std::vector<uint32_t> referred;
    uint32_t page;
    int endRow;
};

std::vector<Seg> layout(const Encoded& e)
{
    std::vector<Seg> out;
    for (const Segment& s : segments(e.dic))
        out.push_back({'d', s.number, s.type, s.referred, s.page, -1});
    for (const Segment& s : segments(e.page))
        out.push_back(
            {'p', s.number, s.type, s.referred, s.page, s.type == 50 ? int(be32(s.data.data())) : -1});
    std::sort(out.begin(), out.end(), [](const Seg& a, const Seg& b) { return a.number < b.number; });
    return out;
}

std::string describe(const std::vector<Seg>& segs)
{
    std::string s;
    for (const Seg& g : segs) {
        s += std::string(1, g.buffer) + std::to_string(g.number) + ":t" + std::to_string(g.type);
        for (uint32_t r : g.referred)
            s += ">" + std::to_string(r);
        s += "@" + std::to_string(g.page);
        if (g.endRow >= 0) s += "=" + std::to_string(g.endRow);
        s += " ";
    }
    return s;
}

TEST(Jbig2Encoder, SegmentsAndTheirNumbersPerStripeCase)
{
    struct Case {
        const char* name;
        Page page;
        uint32_t pages;
        std::string want;
    };
    std::vector<Case> cases;
    {
        Page p(20, 5); // stripes of 3 and 2 rows, a new shape in each
        box(p, 1, 0, 2, 2);
        box(p, 5, 3, 3, 2);
        cases.push_back({"new symbols in both stripes", std::move(p), 1,
            "p0:t48@1 d1:t0@0 p2:t6>1@1 p3:t50@1=3 d4:t0>1@0 p5:t6>4@1 p6:t50@1=5 "});
    }
    {
        Page p(20, 5);
        box(p, 5, 3, 3, 2);
        cases.push_back({"black only in the second stripe", std::move(p), 1,
            "p0:t48@1 p1:t50@1=3 d2:t0@0 p3:t6>2@1 p4:t50@1=5 "});
    }
    {
        Page p(20, 6);
        box(p, 1, 0, 2, 2);
        box(p, 9, 4, 2, 2);
        cases.push_back({"second stripe only reuses the cache", std::move(p), 1,
            "p0:t48@1 d1:t0@0 p2:t6>1@1 p3:t50@1=3 p4:t6>1@1 p5:t50@1=6 "});
    }
    {
        Page p(9, 1);
        p.set(4, 0);
        cases.push_back({"height 1: one stripe", std::move(p), 1, "p0:t48@1 d1:t0@0 p2:t6>1@1 p3:t50@1=1 "});
    }
    {
        Page p(9, 1);
        p.set(4, 0);
        cases.push_back({"two pages", std::move(p), 2,
            "p0:t48@1 d1:t0@0 p2:t6>1@1 p3:t50@1=1 p5:t48@2 d6:t0@0 p7:t6>6@2 p8:t50@2=1 "});
    }
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (bool huffman : {false, true}) {
            SCOPED_TRACE(huffman ? "huffman" : "arithmetic");
            const Encoded e = encode(k.page, huffman, 5 << 20, 5 << 20, k.pages);
            ASSERT_EQ(e.result, 0.0);
            EXPECT_EQ(describe(layout(e)), k.want);
            if (k.pages == 1) {
                WYR_REQUIRE_TOOL("jbig2dec");
                EXPECT_EQ(jbig2decCheck(e, k.page), "");
            }
        }
    }
}

// The page information announces the real stripe height (T.88 7.4.8.6): half the
// page, at most 32767 rows, so that a page taller than 65534 rows gets more stripes.
// No stripe is taller: a stripe without black pixels before one with them ends with
// its own end-of-stripe segment, and every region lies inside its stripe.
TEST(Jbig2Encoder, StripesAreNoTallerThanThePageAnnounces)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    struct Case {
        int height;
        int stripe;      // rows of every stripe but the last
        bool lastOnly;   // black only in the last stripe
        int endOfStripe; // end-of-stripe segments written
    };
    const Case cases[] = {
        {1, 1, false, 1},
        {1000, 500, false, 2},
        {2400, 1200, false, 2},
        {2400, 1200, true, 2},
        {33000, 16500, false, 2},
        {70000, 32767, false, 3},
        {70000, 32767, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.lastOnly ? " rows, black in the last stripe" : " rows"));
        Page p(24, c.height);
        for (int first = 0; first < c.height; first += c.stripe) {
            if (c.lastOnly && first + c.stripe < c.height) continue;
            if (c.height == 1)
                p.set(3, 0);
            else
                box(p, 2 + first % 7, first + 1, 3, 2);
        }
        for (bool huffman : {false, true}) {
            SCOPED_TRACE(huffman ? "huffman" : "arithmetic");
            const Encoded e = encode(p, huffman);
            ASSERT_EQ(e.result, 0.0);
            const std::vector<Segment> segs = segments(e.page);
            ASSERT_FALSE(segs.empty());
            ASSERT_EQ(segs[0].type, 48);
            ASSERT_EQ(segs[0].data.size(), 19u);
            EXPECT_EQ((segs[0].data[17] << 8) | segs[0].data[18], 0x8000 | c.stripe);
            uint32_t stripeStart = 0;
            int ends = 0;
            for (const Segment& s : segs) {
                if (s.type == 6) {
                    const uint32_t height = be32(&s.data[4]), y = be32(&s.data[12]);
                    EXPECT_GE(y, stripeStart);
                    EXPECT_LE(y + height, stripeStart + static_cast<uint32_t>(c.stripe));
                } else if (s.type == 50) {
                    const uint32_t end = be32(s.data.data());
                    EXPECT_GT(end, stripeStart);
                    EXPECT_LE(end - stripeStart, static_cast<uint32_t>(c.stripe));
                    stripeStart = end;
                    ++ends;
                }
            }
            EXPECT_EQ(ends, c.endOfStripe);
            EXPECT_EQ(stripeStart, static_cast<uint32_t>(c.height));
            EXPECT_EQ(jbig2decCheck(e, p), "");
        }
    }
}

TEST(Jbig2Encoder, SegmentFieldsByteForByte)
{
    Page p(40, 4); // three shapes in the first stripe, none in the second
    box(p, 1, 0, 2, 2);
    box(p, 6, 0, 3, 2);
    box(p, 12, 0, 4, 1); // gaps of 4 (three white columns) between the boxes
    const Encoded e = encode(p);
    ASSERT_EQ(e.result, 0.0);
    // Symbol dictionary: number 1, type 0, retained, page 0; flags 0, the nominal AT
    // pixels, 3 exported, 3 new, an MQ stream ending FF AC.
    EXPECT_EQ(hex(e.dic, 6), "00 00 00 01 00 01");
    EXPECT_EQ(e.dic[6], 0x00);
    const std::vector<Segment> dict = segments(e.dic);
    ASSERT_EQ(dict.size(), 1u);
    EXPECT_EQ(hex(dict[0].data, 18), "00 00 03 FF FD FF 02 FE FE FE 00 00 00 03 00 00 00 03");
    EXPECT_EQ(hex({dict[0].data.end() - 2, dict[0].data.end()}), "FF AC");
    // Text region: 40 x 2 at row 0, flags SBREFINE, LOGSBSTRIPS 3, SBDSOFFSET = the
    // commonest gap (4), the refinement AT pixels, 3 instances.
    const std::vector<Segment> page = segments(e.page);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[1].retention, 0x02);
    EXPECT_EQ(hex(page[1].data, 27),
        "00 00 00 28 00 00 00 02 00 00 00 00 00 00 00 00 00 10 0E FF FF FF FF 00 00 00 03");
    EXPECT_EQ(hex(page[2].data), "00 00 00 02");

    const Encoded h = encode(p, true);
    ASSERT_EQ(h.result, 0.0);
    EXPECT_EQ(hex(segments(h.dic)[0].data, 10), "00 01 00 00 00 03 00 00 00 03");
    EXPECT_EQ(hex(segments(h.page)[1].data, 25),
        "00 00 00 28 00 00 00 02 00 00 00 00 00 00 00 00 00 10 0D 00 10 00 00 00 03");
}

TEST(Jbig2Encoder, ParameterBlockInAndOut)
{
    Page p(30, 10);
    box(p, 2, 2, 5, 5);
    const Encoded arith = encode(p);
    ASSERT_EQ(arith.result, 0.0);
    EXPECT_EQ(arith.params.match_threshold, 23.0); // read, not divided in place
    EXPECT_EQ(arith.params.usage_slots, 2);
    EXPECT_EQ(arith.params.reserved3, 0);
    EXPECT_EQ(arith.params.pdf_output, 0);

    // Refinement forces arithmetic coding.
    Encoded forced;
    {
        Encoded e;
        e.dic.assign(1 << 16, 0);
        e.page.assign(1 << 16, 0);
        JB2_ENCODE_PARAMS q = arith.params;
        q.pixels = p.px.data();
        q.dic_buffer = e.dic.data();
        q.data_buffer = e.page.data();
        q.dic_capacity = q.data_capacity = 1 << 16;
        q.arithmetic = 0;
        q.refinement = 1;
        ASSERT_EQ(JB2_encode_mpms_DynamSymbolCaching(&q), 0.0);
        EXPECT_EQ(q.arithmetic, 1);
        e.dic.resize(q.dic_length);
        e.page.resize(q.data_length);
        forced = std::move(e);
    }
    EXPECT_EQ(hex(forced.dic), hex(arith.dic));
    EXPECT_EQ(hex(forced.page), hex(arith.page));
}

TEST(Jbig2Encoder, FailuresAreResultsAndTheNextCallStartsAfresh)
{
    Page p(200, 60);
    for (int i = 0; i < 12; ++i)
        box(p, 3 + 16 * i, 5 + (i % 3) * 15, 3 + i, 4 + i % 5);
    const Encoded good = encode(p);
    ASSERT_EQ(good.result, 0.0);
    ASSERT_GT(good.params.dic_length, 0);

    struct Case {
        const char* name;
        int dicCapacity, dataCapacity, status;
    };
    const std::vector<Case> cases = {
        {"page buffer one byte short", 5 << 20, good.params.data_length - 1, JB2_ERR_DATA_OVERFLOW},
        {"page buffer empty", 5 << 20, 0, JB2_ERR_DATA_OVERFLOW},
        {"dictionary buffer one byte short", good.params.dic_length - 1, 5 << 20, JB2_ERR_DIC_OVERFLOW},
        {"dictionary buffer of 10 bytes", 10, 5 << 20, JB2_ERR_DIC_OVERFLOW},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Encoded e = encode(p, false, k.dicCapacity, k.dataCapacity);
        EXPECT_EQ(e.result, 1.0);
        EXPECT_EQ(e.params.status, k.status);
        EXPECT_EQ(e.params.dic_length, 0);
        EXPECT_EQ(e.params.data_length, 0);
        // Exactly enough room is enough.
        const Encoded again = encode(p);
        EXPECT_EQ(hex(again.dic), hex(good.dic));
        EXPECT_EQ(hex(again.page), hex(good.page));
    }
    const Encoded exact = encode(p, false, good.params.dic_length, good.params.data_length);
    EXPECT_EQ(exact.result, 0.0);

    // Blocks that describe no image.
    JB2_ENCODE_PARAMS q = good.params;
    q.pixels = nullptr;
    EXPECT_EQ(JB2_encode_mpms_DynamSymbolCaching(&q), 1.0);
    EXPECT_EQ(q.status, JB2_ERR_PARAMS);
    q = good.params;
    q.pixels = p.px.data();
    q.width = 0;
    EXPECT_EQ(JB2_encode_mpms_DynamSymbolCaching(&q), 1.0);
    EXPECT_EQ(q.status, JB2_ERR_PARAMS);
    EXPECT_EQ(JB2_encode_mpms_DynamSymbolCaching(nullptr), 1.0);
}

// Pages wider than 16-bit coordinates reach: marks far right still land where they were.
TEST(Jbig2Encoder, WidePageKeepsItsCoordinates)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    Page p(33000, 3);
    box(p, 10, 0, 3, 2);
    box(p, 32770, 1, 4, 2);
    box(p, 32990, 0, 2, 3);
    for (bool huffman : {false, true}) {
        const Encoded e = encode(p, huffman);
        ASSERT_EQ(e.result, 0.0);
        EXPECT_EQ(jbig2decCheck(e, p), "") << (huffman ? "huffman" : "arithmetic");
    }
}

Page noisePage(int w, int h, double density, unsigned seed, int step = 1)
{
    Page p(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int y = 0; y < h; y += step)
        for (int x = 0; x < w; x += step)
            if (u(rng) < density) p.set(x, y);
    return p;
}

TEST(Jbig2Encoder, SmallAndOddSizesDecodeExactly)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    std::vector<std::pair<std::string, Page>> pages;
    for (auto [w, h] :
        std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {17, 5}, {13, 1}, {9, 2}, {100, 5}, {31, 33}}) {
        pages.emplace_back(
            std::to_string(w) + "x" + std::to_string(h) + " noise", noisePage(w, h, 0.5, w * 31 + h));
        Page solid(w, h);
        std::fill(solid.px.begin(), solid.px.end(), 255); // any non-zero byte is black
        pages.emplace_back(std::to_string(w) + "x" + std::to_string(h) + " solid", std::move(solid));
    }
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        const Encoded e = encode(page);
        ASSERT_EQ(e.result, 0.0);
        EXPECT_EQ(jbig2decCheck(e, page), "");
        // Without refinement a component may stand for a symbol within the match limits:
        // Huffman mode is exact only where every repeated shape repeats exactly.
        const bool exact = name.find("solid") != std::string::npos;
        const Encoded h = encode(page, true);
        ASSERT_EQ(h.result, 0.0);
        EXPECT_EQ(jbig2decCheck(h, page, exact), "") << "huffman";
    }
}

// Isolated dots only: every component is the same 1 x 1 symbol, so Huffman mode is
// lossless too; one symbol used far more than 65535 times in a stripe still gets a code.
TEST(Jbig2Encoder, ManyInstancesOfFewSymbols)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    const Page dots = noisePage(3000, 1000, 0.4, 7, 2);
    for (bool huffman : {false, true}) {
        const Encoded e = encode(dots, huffman);
        ASSERT_EQ(e.result, 0.0);
        EXPECT_EQ(jbig2decCheck(e, dots), "") << (huffman ? "huffman" : "arithmetic");
    }
}

// Exact in the compact page's mode. Huffman mode matches shapes within 2 pixels without
// refinement: it must decode cleanly to a page of the same size, not necessarily to the
// same pixels.
void expectBothModesDecode(const Page& page)
{
    const Encoded e = encode(page);
    ASSERT_EQ(e.result, 0.0);
    EXPECT_EQ(jbig2decCheck(e, page), "");
    const Encoded h = encode(page, true);
    ASSERT_EQ(h.result, 0.0);
    EXPECT_EQ(jbig2decCheck(h, page, false), "") << "huffman";
}

// Symbols used 1, 1, 2, 3, 5, ... times in one stripe: an unlimited Huffman code would
// need lengths past what jbig2dec takes; the symbol ID table stays decodable and exact.
TEST(Jbig2Encoder, SkewedSymbolUseStaysWithinTheCodeLengthLimit)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    const int kinds = 19;
    std::vector<uint32_t> uses = {1, 1};
    while (uses.size() < kinds)
        uses.push_back(uses[uses.size() - 1] + uses[uses.size() - 2]);
    const std::vector<int> unlimited = jb2::HuffCodeLengths(uses, 63);
    ASSERT_GT(*std::max_element(unlimited.begin(), unlimited.end()), 16);
    // One-row lines whose widths differ by 3, so that no two kinds match; the most used
    // are the shortest. All in the first stripe.
    Page p(4000, 160);
    int x = 0, y = 0;
    for (int k = 0; k < kinds; ++k) {
        const int width = 1 + 3 * k;
        for (uint32_t n = 0; n < uses[kinds - 1 - k]; ++n) {
            if (x + width >= p.width) {
                x = 0;
                y += 2;
            }
            box(p, x, y, width, 1);
            x += width + 1;
        }
    }
    ASSERT_LT(y, 80);
    const Encoded e = encode(p, true);
    ASSERT_EQ(e.result, 0.0);
    EXPECT_EQ(jbig2decCheck(e, p), "");
}

TEST(Jbig2Encoder, RenderedTextHalftoneAndNoiseDecodeExactly)
{
    for (const char* tool : {"jbig2dec", "groff", "gs", "pbmnoise", "pamditherbw", "pamtopnm", "pgmramp"})
        WYR_REQUIRE_TOOL(tool);
    std::vector<std::pair<std::string, Page>> pages;
    for (int dpi : {200, 300, 600}) {
        Page p;
        ASSERT_TRUE(textPage(dpi, p)) << dpi;
        pages.emplace_back("text at " + std::to_string(dpi) + " dpi", std::move(p));
    }
    Page dither, noise;
    ASSERT_TRUE(pageFromCommand("pgmramp -ellipse 700 500 | pamditherbw -floyd", dither));
    pages.emplace_back("halftone", std::move(dither));
    ASSERT_TRUE(pageFromCommand("pbmnoise -randomseed=5 900 700", noise));
    pages.emplace_back("noise", std::move(noise));
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        expectBothModesDecode(page);
    }
}

// A small symbol cache: the second stripe keeps only some cached symbols (a referring
// dictionary that drops symbols) or none (a fresh dictionary), and the budget grows to
// what the stripe needed.
TEST(Jbig2Encoder, SmallCacheBudgetsKeepTheRoadLossless)
{
    for (const char* tool : {"jbig2dec", "groff", "gs", "pamtopnm"})
        WYR_REQUIRE_TOOL(tool);
    Page text;
    ASSERT_TRUE(textPage(200, text));
    Page boxes(60, 20); // shapes of the second stripe unlike those of the first
    box(boxes, 1, 1, 3, 3);
    box(boxes, 9, 2, 5, 4);
    box(boxes, 1, 12, 4, 6);
    box(boxes, 20, 11, 7, 2);
    std::set<std::string> kinds;
    for (const Page* page : {&text, &boxes})
        for (int32_t budget : {0, 300, 3000, 30000}) {
            SCOPED_TRACE("budget " + std::to_string(budget));
            for (bool huffman : {false, true}) {
                const Encoded e = encode(*page, huffman, 5 << 20, 5 << 20, 1, budget);
                ASSERT_EQ(e.result, 0.0);
                EXPECT_GE(e.params.cache_budget, budget);
                EXPECT_EQ(jbig2decCheck(e, *page, !huffman || page == &boxes), "")
                    << (huffman ? "huffman" : "arithmetic");
                const std::vector<Segment> dicts = segments(e.dic);
                ASSERT_GE(dicts.size(), 1u);
                if (dicts.size() == 1)
                    kinds.insert("one dictionary");
                else
                    kinds.insert(dicts[1].referred.empty() ? "fresh" : "referring");
            }
        }
    EXPECT_TRUE(kinds.count("fresh") && kinds.count("referring")) << kinds.size();
}

TEST(Jbig2Encoder, CorpusScansDecodeExactly)
{
    WYR_REQUIRE_CORPUS();
    WYR_REQUIRE_TOOL("jbig2dec");
    WYR_REQUIRE_TOOL("tifftopnm");
    for (const char* scan : {"feyn.tif", "witten.tif"}) {
        SCOPED_TRACE(scan);
        Page p;
        ASSERT_TRUE(corpusPage(scan, p));
        expectBothModesDecode(p);
    }
}

} // namespace

namespace {

TEST(WyrtoolJbig2, WritesWhatJbig2decReadsAndRefusesBadInput)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    const std::string tool = wyr_test::binaryDir() + "/host/wyrtool";
    ASSERT_TRUE(wyr_test::fileExists(tool)) << tool;
    wyr_test::TempDir dir;
    Page p(50, 9);
    box(p, 2, 1, 4, 3);
    box(p, 20, 5, 6, 4);
    writePbm(dir.file("in.pbm"), p);
    auto q = [](const std::string& s) { return wyr_test::shellQuote(s); };
    const std::string outs = " " + q(dir.file("g")) + " " + q(dir.file("p"));
    for (const char* mode : {"", " --huffman"}) {
        SCOPED_TRACE(mode);
        std::string out;
        ASSERT_EQ(wyr_test::run(q(tool) + " jbig2 " + q(dir.file("in.pbm")) + outs + mode, &out), 0) << out;
        Encoded e;
        const std::string g = wyr_test::readFile(dir.file("g")), pg = wyr_test::readFile(dir.file("p"));
        e.dic.assign(g.begin(), g.end());
        e.page.assign(pg.begin(), pg.end());
        EXPECT_EQ(jbig2decCheck(e, p), "");
    }
    wyr_test::writeFile(dir.file("bad.pbm"), "P4\n5");
    std::string out;
    EXPECT_EQ(wyr_test::run(q(tool) + " jbig2 " + q(dir.file("bad.pbm")) + outs, &out), 2);
    EXPECT_NE(out.find("wyrtool jbig2:"), std::string::npos) << out;
    EXPECT_EQ(wyr_test::run(q(tool) + " jbig2 " + q(dir.file("in.pbm")), &out), 2);
}

} // namespace
