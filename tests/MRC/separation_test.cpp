// The layer separator: the three layers of pages made here (blank, tiny, text, gray,
// text on white and on tinted paper), the rules of the steps that can be checked on
// their own, and the corpus scans composed back from their layers.
#include "Enhancements/MRC/mrc.h"
#include "Enhancements/MRC/segmentation.h"

#include "SeparationFixtures.h"
#include "TestSupport.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace separation;

bool onlyZeroAndOne(const std::vector<unsigned char>& mask)
{
    return std::all_of(mask.begin(), mask.end(), [](unsigned char v) { return v <= 1; });
}

size_t countSet(const std::vector<unsigned char>& v)
{
    return static_cast<size_t>(std::count_if(v.begin(), v.end(), [](unsigned char b) { return b != 0; }));
}

TEST(Separator, ABlankWhitePageHasNoMaskAWhiteBackgroundAndABlackForeground)
{
    for (int components : {1, 3}) {
        Image page = blank(200, 150, components, 255);
        Layers l = separate(page, 3);
        ASSERT_EQ(l.result, 1);
        EXPECT_EQ(countSet(l.mask), 0u) << components;
        EXPECT_TRUE(std::all_of(l.bg.begin(), l.bg.end(), [](unsigned char v) { return v == 255; }))
            << components;
        // No cell has a mask pixel, so the filling runs the start colour (black) in.
        EXPECT_TRUE(std::all_of(l.fg.begin(), l.fg.end(), [](unsigned char v) { return v == 0; }))
            << components;
    }
}

// Under 36 pixels in either direction the half image has no inner block: no mask, even
// for dark content; the background is the plain mean of each cell's inner pixels.
TEST(Separator, APageUnder36PixelsHasAnEmptyMaskAndCellMeanBackground)
{
    std::mt19937 rng(4);
    for (auto size : {std::make_pair(35, 80), std::make_pair(80, 35), std::make_pair(7, 9)}) {
        Image page = blank(size.first, size.second, 3, 0);
        for (auto& p : page.pixels)
            p = static_cast<unsigned char>(rng() % 256);
        fillRect(page, 2, 2, 4, 4, {0, 0, 0});
        Layers l = separate(page, 2);
        ASSERT_EQ(l.result, 1);
        EXPECT_EQ(countSet(l.mask), 0u) << size.first << "x" << size.second;
        for (int cy = 0; cy < l.bh; ++cy) {
            for (int cx = 0; cx < l.bw; ++cx) {
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, n = 0;
                    for (int y = 2 * cy; y < 2 * cy + 2; ++y)
                        for (int x = 2 * cx; x < 2 * cx + 2; ++x)
                            if (x >= 1 && x <= page.width - 2 && y >= 1 && y <= page.height - 2)
                                sum += page.at(x, y)[c], ++n;
                    const int expected = n > 0 ? sum / n : 255;
                    ASSERT_EQ(l.bg[(static_cast<size_t>(cy) * l.bw + cx) * 3 + c], expected)
                        << "cell " << cx << "," << cy << " channel " << c;
                }
            }
        }
        EXPECT_TRUE(std::all_of(l.fg.begin(), l.fg.end(), [](unsigned char v) { return v == 0; }));
    }
}

TEST(Separator, TextGoesIntoTheMaskAndTheForegroundTakesItsColour)
{
    struct Case {
        const char* name;
        int components;
        std::vector<unsigned char> ink;
        std::vector<unsigned char> foreground; // the foreground of a cell inside a stem
    };
    const std::vector<Case> cases = {
        {"black ink", 3, {20, 20, 20}, {0, 0, 0}},     // dark and neutral: 20 darker
        {"blue ink", 3, {20, 40, 160}, {20, 40, 160}}, // not neutral: as it is
        {"gray page, dark ink", 1, {15}, {0}},         // Y <= 20 gives 0
        {"gray page, mid ink", 1, {100}, {80}},        // Y - 20
    };
    for (const Case& c : cases) {
        Image page = textPage(401, 303, c.components, 245, c.ink); // odd sizes on purpose
        Layers l = separate(page);
        ASSERT_EQ(l.result, 1) << c.name;
        EXPECT_TRUE(onlyZeroAndOne(l.mask)) << c.name;
        size_t ink = 0, inkMasked = 0, paperMasked = 0;
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x) {
                const bool isInk = page.at(x, y)[0] == c.ink[0];
                const bool masked = l.mask[static_cast<size_t>(y) * page.width + x] != 0;
                ink += isInk;
                inkMasked += isInk && masked;
                paperMasked += !isInk && masked;
            }
        }
        EXPECT_GT(inkMasked, ink * 95 / 100) << c.name << ": the strokes are in the mask";
        EXPECT_EQ(paperMasked, 0u) << c.name << ": the paper is not";
        // The blank lower quarter: nothing.
        size_t blankMasked = 0;
        for (int y = page.height * 3 / 4; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                blankMasked += l.mask[static_cast<size_t>(y) * page.width + x];
        EXPECT_EQ(blankMasked, 0u) << c.name;
        // The stem of the first letter of the first line: x 40..42, y 60..83; the cell
        // (6, 11) covers x 36..41, y 66..71, and its counted pixels are stroke interior.
        const unsigned char* cell = &l.fg[(static_cast<size_t>(11) * l.fw + 6) * c.components];
        EXPECT_EQ(std::vector<unsigned char>(cell, cell + c.components), c.foreground) << c.name;
        // The background shows the paper.
        const unsigned char* paper = &l.bg[(static_cast<size_t>(l.bh - 2) * l.bw + 3) * c.components];
        EXPECT_EQ(paper[0], 245) << c.name;
        EXPECT_GT(psnr(page, compose(page, l)), 24.0) << c.name;
    }
}

// Pages on white paper keep exactly the layers they had before the separator learnt to
// follow the paper (the fingerprints were taken then).
TEST(Separator, WhitePaperPagesKeepTheirLayers)
{
    struct Case {
        const char* name;
        Image page;
        int bgFactor;
        std::uint64_t mask, bg, fg;
    };
    const Case cases[] = {
        {"office page, RGB", officePage(3), 2, 0x10d9a011e9d822c8, 0x9df1ec9ea7cbaaa6, 0x1f8368a80ffaaedb},
        {"office page, gray", officePage(1), 3, 0x35172314291e5563, 0x301e8f199670869b, 0x8632941ccbadbb49},
        {"strokes on 245", textPage(401, 303, 3, 245, {20, 20, 20}), 4, 0x18185203b5a541b7,
            0x25e4969458c34b6d, 0xfcd8ac990a231115},
    };
    for (const Case& c : cases) {
        Layers l = separate(c.page, c.bgFactor);
        ASSERT_EQ(l.result, 1) << c.name;
        EXPECT_EQ(fingerprint(l.mask), c.mask) << c.name;
        EXPECT_EQ(fingerprint(l.bg), c.bg) << c.name;
        EXPECT_EQ(fingerprint(l.fg), c.fg) << c.name;
    }
}

// Lines of Latin text rendered by ImageMagick (DejaVu Serif, black on white): the ink
// coverage of each pixel, 0 for paper to 255 for full ink.
Image renderedInk(const wyr_test::TempDir& dir, int width, int height)
{
    const char* lines[] = {"Quod erat demonstrandum: liber scriptus proferetur,",
        "in quo totum continetur, unde mundus iudicetur.", "Gallia est omnis divisa in partes tres, quarum",
        "unam incolunt Belgae, aliam Aquitani, tertiam qui",
        "ipsorum lingua Celtae, nostra Galli appellantur.",
        "Hi omnes lingua, institutis, legibus inter se differunt.",
        "Tityre, tu patulae recubans sub tegmine fagi silvestrem",
        "tenui Musam meditaris avena; nos patriae finis et dulcia",
        "linquimus arva. Nos patriam fugimus; tu, Tityre, lentus"};
    std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height)
        + " xc:white -fill black -font /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf -pointsize 21";
    int y = 50;
    for (const char* line : lines) {
        command += " -annotate +30+" + std::to_string(y) + " " + wyr_test::shellQuote(line);
        y += 34;
    }
    const std::string pgm = dir.file("ink.pgm");
    std::string log;
    if (wyr_test::run(command + " -depth 8 " + wyr_test::shellQuote(pgm), &log) != 0)
        throw std::runtime_error("convert failed: " + log);
    const std::string bytes = wyr_test::readFile(pgm);
    const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    if (bytes.compare(0, header.size(), header) != 0
        || bytes.size() != header.size() + size_t(width) * height)
        throw std::runtime_error("unexpected PGM from convert");
    Image ink = blank(width, height, 1, 0);
    for (size_t i = 0; i < ink.pixels.size(); ++i)
        ink.pixels[i]
            = static_cast<unsigned char>(255 - static_cast<unsigned char>(bytes[header.size() + i]));
    return ink;
}

// Text printed on white, cream, yellowed and dark paper (the tinted ones lit unevenly,
// their light falling off by a tenth across the page): the mask covers the glyphs (the
// page's own ink, rendered alone) and nothing of the paper around them, on every paper.
TEST(Separator, TextOnTintedPaperStaysInTheMask)
{
    WYR_REQUIRE_TOOL("convert");
    wyr_test::TempDir dir;
    const Image ink = renderedInk(dir, 760, 380);
    struct Paper {
        const char* name;
        int level;
        double shading;
    };
    const Paper papers[]
        = {{"white", 255, 0.0}, {"cream", 215, 0.1}, {"yellowed", 185, 0.1}, {"dark", 150, 0.1}};
    for (const Paper& p : papers) {
        const Image page = printOnPaper(ink, p.level, p.shading);
        Layers l = separate(page);
        ASSERT_EQ(l.result, 1) << p.name;
        if (p.level == 255) {
            // White paper is read as it is, so its layers are those of before the paper
            // step: the step leaves its gray images alone.
            std::vector<unsigned char> gray(ink.pixels.size()), half(ink.pixels.size());
            fnRGB2Y(page.pixels.data(), gray.data(), page.width, page.height);
            fnDecimation_Grayscale(gray.data(), page.width, page.height, half.data(), 2);
            const std::vector<unsigned char> before = gray, halfBefore = half;
            ASSERT_EQ(fnPaperNormalization(gray.data(), half.data(), page.width, page.height), 1);
            EXPECT_TRUE(gray == before && half == halfBefore) << "the white page was changed";
        }
        EXPECT_TRUE(onlyZeroAndOne(l.mask)) << p.name;
        // Glyph cores: pixels at least 60% ink. Paper: no ink within two pixels.
        size_t cores = 0, coresMasked = 0, paper = 0, paperMasked = 0;
        for (int y = 2; y < page.height - 2; ++y) {
            for (int x = 2; x < page.width - 2; ++x) {
                const bool masked = l.mask[static_cast<size_t>(y) * page.width + x] != 0;
                if (ink.at(x, y)[0] >= 153) {
                    ++cores;
                    coresMasked += masked;
                }
                bool nearInk = false;
                for (int dy = -2; dy <= 2 && !nearInk; ++dy)
                    for (int dx = -2; dx <= 2 && !nearInk; ++dx)
                        nearInk = ink.at(x + dx, y + dy)[0] != 0;
                if (!nearInk) {
                    ++paper;
                    paperMasked += masked;
                }
            }
        }
        ASSERT_GT(cores, 10000u);
        EXPECT_GE(coresMasked, cores * 95 / 100)
            << p.name << ": " << coresMasked << " of " << cores << " glyph core pixels in the mask";
        EXPECT_LE(paperMasked, paper / 500) << p.name << ": " << paperMasked << " paper pixels in the mask";
        // The layers keep the scan's own colours: a background cell of the margin is the
        // mean of the paper under it, tinted and shaded, not raised to white.
        const int cx = l.bw - 8, cy = l.bh - 4;
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int y = 2 * cy; y < 2 * cy + 2; ++y)
                for (int x = 2 * cx; x < 2 * cx + 2; ++x)
                    sum += page.at(x, y)[c];
            EXPECT_EQ(l.bg[(static_cast<size_t>(cy) * l.bw + cx) * 3 + c], sum / 4)
                << p.name << " channel " << c;
        }
    }
}

// A uniformly black area wider than the sampling window: its inner blocks are flat,
// get threshold 255, and join the text run that the mixed blocks at its edges start,
// so that the whole area goes into the mask.
TEST(Segmentation, ABlackAreaBetweenBackgroundBlocksIsMaskedWhole)
{
    const int W = 72, H = 48;
    std::vector<unsigned char> gray(W * H, 255);
    for (int y = 6; y < 24; ++y)
        for (int x = 18; x < 36; ++x)
            gray[y * W + x] = 0;
    std::vector<unsigned char> mask(W * H, 7), thresholds((W / 6) * (H / 6), 0);
    ASSERT_EQ(fnSegmentation(gray.data(), mask.data(), 6, W, H, thresholds.data()), 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(mask[y * W + x], gray[y * W + x] == 0 ? 1 : 0) << x << "," << y;
    EXPECT_EQ(thresholds[2 * (W / 6) + 4], 255) << "the flat black block";
    EXPECT_EQ(thresholds[0], 0) << "the outer ring is not visited";
}

// The thresholds of the block segmentation, each probed by a pair of small pages made
// for it, one on each side. A page is a row of blocks (72 x 18 pixels: ten blocks are
// visited, in block row 1, pixels y 6..11) on paper of 240, the level the separator
// gives the paper of every page it raises (on tinted paper the levels below are those
// of the raised gray image, so each threshold is relative to the paper). Each case
// gives the mask the segmentation must write, as rectangles.
namespace thresholds {

const int W = 72, H = 18, PAPER = 240;

struct Rect {
    int x, y, w, h;
};

struct Page {
    std::vector<unsigned char> gray;
    explicit Page(int paper = PAPER) : gray(static_cast<size_t>(W) * H, static_cast<unsigned char>(paper)) {}
    void set(int x, int y, int v) { gray[static_cast<size_t>(y) * W + x] = static_cast<unsigned char>(v); }
    // An ink stripe 2 pixels wide at x, over the sampling windows of the block row (y 3..14).
    void stripe(int x, int v = 40)
    {
        for (int y = 3; y < 15; ++y)
            set(x, y, v), set(x + 1, y, v);
    }
};

// A flat block at block column 3 (x 18..23) between two text blocks (ink stripes at
// x 12 and x 27) and followed by paper, which closes the run of text blocks: dark
// levels a and b and light level c over its pixels, d at its 9 inner samples (so that
// their mean, m, is d), `dark` of its 27 other pixels dark (a and b in turn, along its
// top and bottom rows first, where their contrast to the paper keeps the edge rule
// away); its ring of samples beyond the block cycles through `ring`.
Page flatBetweenText(int a, int b, int c, int d, int dark, const std::vector<int>& ring)
{
    Page p;
    p.stripe(12);
    p.stripe(27);
    const int x0 = 18, y0 = 6;
    int k = 0;
    for (int y : {0, 5, 1, 4, 2, 3}) {
        for (int x = 0; x < 6; ++x) {
            if (x % 2 == 1 && y % 2 == 1) {
                p.set(x0 + x, y0 + y, d);
            } else {
                p.set(x0 + x, y0 + y, k < dark ? (k % 2 ? b : a) : c);
                ++k;
            }
        }
    }
    size_t r = 0;
    for (int dy : {-3, -1, 1, 3, 5, 7})
        for (int dx : {-3, -1, 1, 3, 5, 7})
            if (!(dx > 0 && dx < 6 && dy > 0 && dy < 6)) p.set(x0 + dx, y0 + dy, ring[r++ % ring.size()]);
    return p;
}

// Ring samples of 14 distinct levels, light and dark in turn (with the 9 inner ones,
// 15 distinct levels: at least the 12 of a third of the block).
const std::vector<int> RING = {210, 222, 211, 223, 212, 224, 213, 225, 214, 226, 215, 227, 216, 228};
// The same ring with 10 and 11 distinct levels (11 and 12 with the inner ones).
const std::vector<int> RING11 = {210, 222, 211, 223, 212, 224, 213, 225, 214, 226};
const std::vector<int> RING12 = {210, 222, 211, 223, 212, 224, 213, 225, 214, 226, 215};

// The block statistics of this probe: the dark class of 204 and 216 averages 210, the
// light class of 223 and d averages 228 (a spread of 18 <= 20: flat), the block is no
// background (18 > 15); its mean deviation from m = d is 9 + (d - 228): 14 for d = 233.
const Rect TEXT_LEFT = {12, 6, 2, 6}, TEXT_RIGHT = {27, 6, 2, 6}, FLAT = {18, 6, 6, 6};

struct Case {
    const char* rule;
    Page page;
    std::vector<Rect> mask;
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    // Flat when |hi - lo| <= 20: a stripe 20 levels below the paper is flat (background,
    // no mask); 21 below, it is text and goes into the mask.
    for (int spread : {20, 21}) {
        Page p;
        p.stripe(20, PAPER - spread);
        out.push_back({spread == 20 ? "spread 20: flat" : "spread 21: text", p,
            spread == 20 ? std::vector<Rect>{} : std::vector<Rect>{{20, 6, 2, 6}}});
    }
    // A block with one dark pixel is flat while |hi - lo| <= 49.
    for (int spread : {49, 50}) {
        Page p;
        p.set(21, 9, PAPER - spread);
        out.push_back({spread == 49 ? "one dark pixel, spread 49: flat" : "one dark pixel, spread 50: text",
            p, spread == 49 ? std::vector<Rect>{} : std::vector<Rect>{{21, 9, 1, 1}}});
    }
    // A flat block with fewer than 12 dark pixels is background: it closes the run of
    // the text block before it, and the text block after it starts a run of its own.
    // With 12 it is flat (state 2) and joins the run, which takes it whole (its
    // threshold is 255).
    out.push_back({"flat, 11 dark pixels: background", flatBetweenText(204, 216, 223, 233, 11, RING),
        {TEXT_LEFT, TEXT_RIGHT}});
    out.push_back({"flat, 12 dark pixels: flat", flatBetweenText(204, 216, 223, 233, 12, RING),
        {TEXT_LEFT, FLAT, TEXT_RIGHT}});
    // The same with fewer than 12 distinct levels among the samples: background.
    out.push_back({"flat, 11 levels: background", flatBetweenText(204, 216, 223, 233, 18, RING11),
        {TEXT_LEFT, TEXT_RIGHT}});
    out.push_back({"flat, 12 levels: flat", flatBetweenText(204, 216, 223, 233, 18, RING12),
        {TEXT_LEFT, FLAT, TEXT_RIGHT}});
    // A flat block whose pixels deviate from m by more than 14 on average is busy: the
    // run it meets is dropped (the text block before it loses its mask), and it is
    // erased; at 14 it joins the run.
    out.push_back({"mean deviation 14: flat", flatBetweenText(204, 216, 223, 233, 18, RING),
        {TEXT_LEFT, FLAT, TEXT_RIGHT}});
    out.push_back({"mean deviation 15: busy", flatBetweenText(204, 216, 222, 234, 18, RING), {TEXT_RIGHT}});
    // A text block whose light level differs from the row's background level (128 at
    // the start of a row) by more than 110 is busy, and loses its mask...
    for (int paper : {238, 239}) {
        Page p(paper);
        p.stripe(8);
        out.push_back({paper == 238 ? "background difference 110: text" : "background difference 111: busy",
            p, paper == 238 ? std::vector<Rect>{{8, 6, 2, 6}} : std::vector<Rect>{}});
    }
    // ... unless 30 (5/6) or more of its 36 pixels are dark.
    for (int ink : {29, 30}) {
        Page p(239);
        for (int i = 0; i < ink; ++i)
            p.set(6 + i % 6, 6 + i / 6, 40);
        out.push_back({ink == 29 ? "busy, 29 dark pixels: busy" : "busy, 30 dark pixels: text", p,
            ink == 29 ? std::vector<Rect>{} : std::vector<Rect>{{6, 6, 6, 5}}});
    }
    return out;
}

} // namespace thresholds

TEST(SegmentationThresholds, EachSideOfEveryThresholdGivesItsMask)
{
    for (const thresholds::Case& c : thresholds::cases()) {
        std::vector<unsigned char> mask(c.page.gray.size(), 9);
        std::vector<unsigned char> t((thresholds::W / 6) * (thresholds::H / 6), 0);
        ASSERT_EQ(
            fnSegmentation(c.page.gray.data(), mask.data(), 6, thresholds::W, thresholds::H, t.data()), 1);
        std::vector<unsigned char> expected(mask.size(), 0);
        for (const thresholds::Rect& r : c.mask)
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x)
                    expected[static_cast<size_t>(y) * thresholds::W + x] = 1;
        std::string got, want;
        for (int y = 6; y < 12; ++y) {
            for (int x = 0; x < thresholds::W; ++x) {
                got += mask[static_cast<size_t>(y) * thresholds::W + x] ? '#' : '.';
                want += expected[static_cast<size_t>(y) * thresholds::W + x] ? '#' : '.';
            }
            got += '\n';
            want += '\n';
        }
        EXPECT_TRUE(mask == expected) << c.rule << "\nmask:\n" << got << "expected:\n" << want;
    }
}

TEST(Segmentation, PagesUnder18PixelsAreNotVisited)
{
    const int W = 17, H = 40;
    std::vector<unsigned char> gray(W * H);
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<unsigned char>(i * 37);
    std::vector<unsigned char> mask(W * H, 9), thresholds((W / 6) * (H / 6), 0);
    ASSERT_EQ(fnSegmentation(gray.data(), mask.data(), 6, W, H, thresholds.data()), 1);
    EXPECT_EQ(countSet(mask), 0u);
    EXPECT_EQ(countSet(thresholds), 0u);
}

// A dark bar on light paper: with sharp edges it is a stroke and stays in the mask. A
// bar that fades out over many rows (a shading) is kept by the block classification
// but then removed whole: its mask is thick and varies in gray, and its top and bottom
// edges have little contrast to the outside.
TEST(Segmentation, ShadingsLeaveTheMaskAndSharpBarsStay)
{
    const int W = 120, H = 90;
    auto bar = [&](int step) {
        std::vector<unsigned char> gray(W * H, 235);
        for (int y = 0; y < H; ++y) {
            const int d = std::abs(y - 45); // the bar's core is rows 41..49
            const int v = d <= 4 ? 40 : 40 + (d - 4) * step;
            for (int x = 12; x < 108; ++x)
                gray[y * W + x] = static_cast<unsigned char>(std::min(235, v));
        }
        std::vector<unsigned char> mask(W * H), thresholds((W / 6) * (H / 6));
        EXPECT_EQ(fnSegmentation(gray.data(), mask.data(), 6, W, H, thresholds.data()), 1);
        return countSet(mask);
    };
    EXPECT_GE(bar(60), 96u * 9u) << "a sharp bar is kept";
    EXPECT_EQ(bar(3), 0u) << "a shading is erased";
}

// The paper step on gray pages made here: what it raises and what it leaves alone.
TEST(SeparatorSteps, PaperNormalizationRaisesTintedPaperAndLeavesTheRest)
{
    const int W = 512, H = 384;
    // Paper of the level `paper` (times `light(x)`), with grain, and what is drawn on it.
    auto page = [&](int paper, double shading, unsigned seed) {
        std::vector<unsigned char> g(static_cast<size_t>(W) * H);
        std::mt19937 rng(seed);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                g[static_cast<size_t>(y) * W + x] = static_cast<unsigned char>(std::clamp(
                    static_cast<int>(paper * (1.0 - shading * x / W)) + static_cast<int>(rng() % 9) - 4, 0,
                    255));
        return g;
    };
    auto strokes = [&](std::vector<unsigned char>& g, unsigned char ink) {
        for (int y0 = 40; y0 + 24 < H - 40; y0 += 40)
            for (int x0 = 40; x0 + 16 < W - 40; x0 += 26)
                for (int y = y0; y < y0 + 24; ++y)
                    for (int x = x0; x < x0 + 3; ++x)
                        g[static_cast<size_t>(y) * W + x] = ink;
    };
    auto rect = [&](std::vector<unsigned char>& g, int x0, int y0, int w, int h, int v) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                g[static_cast<size_t>(y) * W + x] = static_cast<unsigned char>(v);
    };
    auto mean = [&](const std::vector<unsigned char>& g, int x0, int y0, int w, int h) {
        long sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                sum += g[static_cast<size_t>(y) * W + x];
        return static_cast<double>(sum) / (w * h);
    };
    auto normalise = [&](std::vector<unsigned char> g) {
        std::vector<unsigned char> half(g.size());
        fnDecimation_Grayscale(g.data(), W, H, half.data(), 2);
        EXPECT_EQ(fnPaperNormalization(g.data(), half.data(), W, H), 1);
        std::vector<unsigned char> again(g.size());
        fnDecimation_Grayscale(g.data(), W, H, again.data(), 2);
        EXPECT_TRUE(std::equal(again.begin(), again.begin() + (W / 2) * (H / 2), half.begin()))
            << "the half image is made again from the normalised one";
        return g;
    };

    // Left as they are: white paper, also paper of 232 (below the level tinted paper
    // is raised to) with a shaded box, a page where most tiles show no flat light
    // level, a page of flat light and dark areas (a photograph's highlights and
    // shadows).
    std::vector<unsigned char> white = page(245, 0.0, 1);
    strokes(white, 20);
    std::vector<unsigned char> office = page(232, 0.0, 5);
    strokes(office, 20);
    rect(office, 100, 300, 300, 60, 190);
    std::vector<unsigned char> busy(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            busy[static_cast<size_t>(y) * W + x]
                = static_cast<unsigned char>(128 + 100 * std::sin(x / 9.0) * std::cos(y / 11.0));
    rect(busy, 0, 0, 128, 64, 170); // one flat patch in it
    std::vector<unsigned char> photo = page(170, 0.0, 2);
    rect(photo, 0, 0, W / 3, H, 25);
    rect(photo, W / 3, H / 2, W / 3, H / 2, 90);
    for (const auto* g : {&white, &office, &busy, &photo})
        EXPECT_TRUE(normalise(*g) == *g);

    // Raised: text on cream, yellowed and dark paper, lit unevenly. The paper goes to
    // 240 across the page; the ink keeps its ratio to the paper.
    for (int paper : {215, 185, 150}) {
        std::vector<unsigned char> g = page(paper, 0.15, 3);
        strokes(g, static_cast<unsigned char>(paper / 6));
        const std::vector<unsigned char> out = normalise(g);
        EXPECT_NEAR(mean(out, 0, 0, 30, H), 240, 6) << paper << ": the paper at the left";
        EXPECT_NEAR(mean(out, W - 30, 0, 30, H), 240, 6) << paper << ": the paper at the right";
        EXPECT_NEAR(mean(out, 40, 40, 3, 24), 40, 4) << paper << ": a stroke";
    }

    // A tinted box on tinted paper keeps its shade against the paper (as it does on
    // white paper): 150 on 200 becomes 180 on 240, not paper.
    std::vector<unsigned char> boxed = page(200, 0.0, 4);
    strokes(boxed, 30);
    rect(boxed, 192, 128, 192, 192, 150);
    const std::vector<unsigned char> out = normalise(boxed);
    EXPECT_NEAR(mean(out, 0, 0, 30, H), 240, 6);
    EXPECT_NEAR(mean(out, 240, 180, 100, 100), 180, 8);

    // Nothing to do below 2 x 2 pixels.
    unsigned char one = 100, halfOne = 0;
    EXPECT_EQ(fnPaperNormalization(&one, &halfOne, 1, 1), 1);
    EXPECT_EQ(one, 100);
}

TEST(SeparatorSteps, GrayConversionWeights)
{
    const unsigned char rgb[] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 30};
    unsigned char gray[6];
    fnRGB2Y(rgb, gray, 6, 1);
    // (2449 R + 4809 G + 934 B + 4096) >> 13
    const unsigned char expected[] = {255, 0, 76, 150, 29, 124};
    EXPECT_EQ(std::memcmp(gray, expected, 6), 0);
}

TEST(SeparatorSteps, OtsuSplitClimbsFromTheMiddle)
{
    int lo = -1, hi = -1;
    const unsigned char one[] = {77};
    const int oneCount[] = {36};
    calc_min_gamma_Otsu(one, oneCount, 1, 6, &lo, &hi);
    EXPECT_EQ(lo, 77);
    EXPECT_EQ(hi, 77);
    const unsigned char two[] = {10, 200};
    const int twoCounts[] = {1, 35};
    calc_min_gamma_Otsu(two, twoCounts, 2, 6, &lo, &hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 200);
    // Two clusters: the split moves from the middle (after 30) to the gap.
    const unsigned char values[] = {10, 20, 30, 200, 210, 220, 230};
    const int counts[] = {5, 5, 5, 5, 5, 5, 6};
    calc_min_gamma_Otsu(values, counts, 7, 6, &lo, &hi);
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, (200 * 5 + 210 * 5 + 220 * 5 + 230 * 6) / 21);
}

TEST(SeparatorSteps, WithinClassSplitClimbsToTheSmallestWithinClassVariance)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> values;
        std::vector<int> counts;
        int lo, hi, variance;
    };
    const Case cases[] = {
        // Fewer than three values: both means 0.
        {"one value", {77}, {36}, 0, 0, 0},
        {"two values", {10, 200}, {1, 35}, 0, 0, 0},
        // The middle split (after 30) is already the gap: within-class variance
        // (7000 - 300^2 / 15 + 979900 - 4530^2 / 21) / 36 = (1000 + 2715) / 36 = 103.
        {"two clusters", {10, 20, 30, 200, 210, 220, 230}, {5, 5, 5, 5, 5, 5, 6}, 20, 215, 103},
        // From the middle (after 20) the left step is worse, the right climb moves twice:
        // (3000 - 100^2 / 4 + 625000 - 2500^2 / 10) / 14 = 500 / 14 = 35.
        {"right climb", {10, 20, 30, 40, 250}, {1, 1, 1, 1, 10}, 25, 250, 35},
        // From the middle (after 242) the left climb moves twice, to the split after 10;
        // the right climb finds nothing better: (0 + 297720 - 1220^2 / 5) / 15 = 2.
        {"left climb", {10, 240, 242, 244, 246, 248}, {10, 1, 1, 1, 1, 1}, 10, 244, 2},
        // The histogram of a page of 120 million pixels, whose class sums squared pass
        // 64 bits: (1.5e10 - 9e8^2 / 6e7 + 3.075e12 - 1.35e10^2 / 6e7) / 1.2e8 = 325.
        {"a page's histogram", {10, 20, 200, 250}, {30000000, 30000000, 30000000, 30000000}, 15, 225, 325},
    };
    for (const Case& c : cases) {
        int lo = -1, hi = -1;
        const int v = calc_min_gamma(
            c.values.data(), c.counts.data(), static_cast<unsigned>(c.values.size()), 6, &lo, &hi);
        EXPECT_EQ(lo, c.lo) << c.name;
        EXPECT_EQ(hi, c.hi) << c.name;
        EXPECT_EQ(v, c.variance) << c.name;
        if (c.values.size() >= 3) {
            // The between-class split agrees on these: the two variances add up to the total.
            int olo = -1, ohi = -1;
            calc_min_gamma_Otsu(
                c.values.data(), c.counts.data(), static_cast<unsigned>(c.values.size()), 6, &olo, &ohi);
            EXPECT_EQ(olo, c.lo) << c.name;
            EXPECT_EQ(ohi, c.hi) << c.name;
        }
    }
}

TEST(SeparatorSteps, SmoothingCopiesTheInteriorAndClipClamps)
{
    // 5 x 4: the interior is rows 1 and 2, columns 1 to 3.
    std::vector<unsigned char> src(20), dst(20, 0xEE);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>(i + 1);
    fnSmoothing(src.data(), dst.data(), 5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool interior = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            EXPECT_EQ(dst[y * 5 + x], interior ? src[y * 5 + x] : 0xEE) << x << "," << y;
        }
    // Under 3 x 3 there is no interior.
    std::vector<unsigned char> thin(src.size(), 0xEE);
    fnSmoothing(src.data(), thin.data(), 2, 10);
    fnSmoothing(src.data(), thin.data(), 10, 2);
    EXPECT_TRUE(std::all_of(thin.begin(), thin.end(), [](unsigned char b) { return b == 0xEE; }));
    EXPECT_EQ(clip(-5), 0);
    EXPECT_EQ(clip(0), 0);
    EXPECT_EQ(clip(137), 137);
    EXPECT_EQ(clip(255), 255);
    EXPECT_EQ(clip(300), 255);
}

// WHITE_MASK_GENERATION on a white 168 x 144 page (7 x 6 cells of 24) with one mask
// pixel at (84, 60), in cell (3, 2): that cell and its four neighbours are taken, and
// each change below keeps one of them out.
TEST(SeparatorSteps, WhiteMaskTakesNearWhiteCellsAroundTheMask)
{
    const int W = 168, H = 144;
    struct Page {
        std::vector<unsigned char> rgb = std::vector<unsigned char>(static_cast<size_t>(W) * H * 3, 255);
        std::vector<unsigned char> mask = std::vector<unsigned char>(static_cast<size_t>(W) * H, 0);
        std::vector<int> marks = std::vector<int>(static_cast<size_t>(W) * H, -1);
        void paint(int x0, int y0, int w, int h, int r, int g, int b)
        {
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x) {
                    unsigned char* p = &rgb[(static_cast<size_t>(y) * W + x) * 3];
                    p[0] = static_cast<unsigned char>(r), p[1] = static_cast<unsigned char>(g),
                    p[2] = static_cast<unsigned char>(b);
                }
        }
    };
    // The cells taken (x, y), in a case.
    using Cells = std::vector<std::pair<int, int>>;
    const Cells all = {{3, 2}, {2, 2}, {4, 2}, {3, 1}, {3, 3}};
    auto without = [&](std::pair<int, int> cell) {
        Cells c;
        for (auto a : all)
            if (a != cell) c.push_back(a);
        return c;
    };
    struct Case {
        const char* name;
        std::function<void(Page&)> change;
        Cells taken;
    };
    const std::vector<Case> cases = {
        {"white page", [](Page&) {}, all},
        {"the mask pixel 47 from the top edge",
            [](Page& p) {
                p.mask[static_cast<size_t>(60) * W + 84] = 0;
                p.mask[static_cast<size_t>(47) * W + 84] = 1;
            },
            {}},
        {"the mask pixel 48 from the top edge, in cell (3, 2)",
            [](Page& p) {
                p.mask[static_cast<size_t>(60) * W + 84] = 0;
                p.mask[static_cast<size_t>(48) * W + 84] = 1;
            },
            all},
        {"a marked pixel in the cell, clear of the mask",
            [](Page& p) { p.marks[static_cast<size_t>(50) * W + 75] = 0; }, {}},
        {"a marked pixel beside the mask pixel",
            [](Page& p) { p.marks[static_cast<size_t>(61) * W + 85] = 3; }, all},
        {"19 pixels of the cell with blue 220", [](Page& p) { p.paint(72, 70, 19, 1, 255, 255, 220); }, all},
        {"20 pixels of the cell with blue 220", [](Page& p) { p.paint(72, 70, 20, 1, 255, 255, 220); }, {}},
        {"the cell's channel means adding up to 692", [](Page& p) { p.paint(72, 48, 24, 24, 231, 231, 230); },
            {}},
        {"the cell's channel means adding up to 693", [](Page& p) { p.paint(72, 48, 24, 24, 231, 231, 231); },
            all},
        {"a marked pixel in the left neighbour",
            [](Page& p) { p.marks[static_cast<size_t>(50) * W + 50] = 0; }, without({2, 2})},
        {"a mask pixel in the upper neighbour, too close to the edge to be examined itself",
            [](Page& p) { p.mask[static_cast<size_t>(40) * W + 80] = 1; }, without({3, 1})},
        {"4 inner pixels of the upper neighbour at 230",
            [](Page& p) { p.paint(73, 30, 4, 1, 230, 255, 255); }, all},
        {"5 inner pixels of the upper neighbour at 230",
            [](Page& p) { p.paint(73, 30, 5, 1, 230, 255, 255); }, without({3, 1})},
        {"the border of the lower neighbour at 230", [](Page& p) { p.paint(72, 72, 24, 1, 230, 230, 230); },
            all},
        // Integer channel means: 575 pixels of red 231 and one of 230 make a mean of 230.
        {"the lower neighbour's red 231 throughout", [](Page& p) { p.paint(72, 72, 24, 24, 231, 255, 255); },
            all},
        {"the lower neighbour's red mean 230",
            [](Page& p) {
                p.paint(72, 72, 24, 24, 231, 255, 255);
                p.paint(72, 95, 1, 1, 230, 255, 255);
            },
            without({3, 3})},
    };
    for (const Case& c : cases) {
        Page p;
        p.mask[static_cast<size_t>(60) * W + 84] = 1;
        c.change(p);
        std::vector<unsigned char> out(static_cast<size_t>(W) * H, 7);
        WHITE_MASK_GENERATION(p.rgb.data(), p.mask.data(), p.marks.data(), out.data(), W, H);
        for (int cy = 0; cy < H / 24; ++cy) {
            for (int cx = 0; cx < W / 24; ++cx) {
                const bool taken
                    = std::find(c.taken.begin(), c.taken.end(), std::make_pair(cx, cy)) != c.taken.end();
                bool ok = true;
                for (int y = cy * 24; y < cy * 24 + 24 && ok; ++y)
                    for (int x = cx * 24; x < cx * 24 + 24 && ok; ++x) {
                        const size_t i = static_cast<size_t>(y) * W + x;
                        ok = out[i] == (taken ? (p.mask[i] ? 0 : 1) : 7);
                    }
                EXPECT_TRUE(ok) << c.name << ": cell " << cx << "," << cy
                                << (taken ? " is taken" : " is left");
            }
        }
    }
}

TEST(SeparatorSteps, FillMaskIsEightConnected)
{
    // Two squares that touch only at a corner, and a third apart.
    const int W = 10, H = 6;
    std::vector<unsigned char> im(W * H, 0);
    im[1 * W + 1] = im[1 * W + 2] = im[2 * W + 1] = im[2 * W + 2] = 1;
    im[3 * W + 3] = im[3 * W + 4] = im[4 * W + 3] = 1;
    im[1 * W + 8] = 1;
    EXPECT_EQ(Fill_Mask(im.data(), W, H, 1, 5, 0, 0), 1) << "a pixel without oldValue does nothing";
    EXPECT_EQ(std::count(im.begin(), im.end(), 5), 0);
    EXPECT_EQ(Fill_Mask(im.data(), W, H, 1, 5, 2, 1), 1);
    EXPECT_EQ(std::count(im.begin(), im.end(), 5), 7);
    EXPECT_EQ(im[1 * W + 8], 1);
    EXPECT_EQ(Fill_Mask(im.data(), W, H, 1, 5, 20, 1), 1) << "outside the image";
}

TEST(SeparatorSteps, FillingRunsColoursIntoWhiteTiles)
{
    // A 24 x 8 gray image, three tiles: the first holds one solid pixel, the second is
    // white, the third holds two; a second row of tiles is white throughout.
    const int W = 24, H = 16;
    std::vector<unsigned char> im(W * H, 255);
    im[3 * W + 2] = 40;
    im[1 * W + 17] = 100;
    im[6 * W + 20] = 120;
    DataFilling_x(im.data(), W, H, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(im[y * W + x], 40) << "the first tile grows from its one pixel";
    // The white tile takes the mean of the next tile's non-white pixels after the
    // propagation, which equals neither 100 nor 120.
    const unsigned char second = im[0 * W + 8];
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            ASSERT_EQ(im[y * W + x], second);
    EXPECT_GT(second, 100);
    EXPECT_LT(second, 120);
    // The white row ends with the last fill colour.
    for (int x = 0; x < W; ++x)
        ASSERT_EQ(im[12 * W + x], second) << x;
    // Other component counts have no white; nothing changes.
    std::vector<unsigned char> two(8 * 8 * 2, 255);
    DataFilling_x(two.data(), 8, 8, 2);
    EXPECT_EQ(countSet(two), two.size());
}

TEST(Separator, RefusesUnusableArgumentsWithoutTouchingTheLayers)
{
    Image page = textPage(120, 120, 3, 240, {0, 0, 0});
    std::vector<unsigned char> bg(60 * 60 * 3, 0xAB), fg(20 * 20 * 3, 0xAB), mask(120 * 120, 0xAB);
    struct Case {
        int width, height, components, bgFactor, fgFactor;
        bool nullSource;
    };
    const Case cases[] = {{0, 120, 3, 2, 6, false}, {120, -1, 3, 2, 6, false}, {120, 120, 2, 2, 6, false},
        {120, 120, 4, 2, 6, false}, {120, 120, 3, 0, 6, false}, {120, 120, 3, 2, 0, false},
        {120, 120, 3, 2, 6, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(fnMRC_Encoder(c.nullSource ? nullptr : page.pixels.data(), c.width, c.height, c.components,
                      c.bgFactor, c.fgFactor, bg.data(), fg.data(), mask.data()),
            0);
    }
    for (const auto* v : {&bg, &fg, &mask})
        EXPECT_TRUE(std::all_of(v->begin(), v->end(), [](unsigned char b) { return b == 0xAB; }));
    EXPECT_EQ(fnMRC_Encoder(page.pixels.data(), 120, 120, 3, 2, 6, bg.data(), fg.data(), nullptr), 0);
}

// The corpus scans: each composed back from its layers stays close to the scan, the
// mask holds the print where the paper is light, and the page's margin has no mask.
TEST(Separator, CorpusScansComposeBackCloseToTheScan)
{
    WYR_REQUIRE_CORPUS();
    struct Scan {
        const char* name;
        double minPsnr;       // measured, less a margin
        double minTextInMask; // share of the darkest pixels that are in the mask
        int blankX, blankY, blankW, blankH;
    };
    const Scan scans[] = {
        // Measured: 19.37 dB, 100% of the print in the mask.
        {"lucasta.047.jpg", 18.5, 0.99, 0, 0, 100, 100},
        // Measured: 22.94 dB, 38.7% of the dark pixels (the text, not the charts' dark
        // bars, which stay in the background) on this page's yellowed paper.
        {"colorpage.030.jpg", 22.0, 0.35, 0, 0, 20, 20},
        // Measured: 24.35 dB, 94.8% of the print on this page's brown, unevenly lit
        // paper. (With the print left to the background, as before the separator
        // followed the paper, the composed page came closer to the scan, 30.7 dB, and
        // could not be read.)
        {"1555.007.jpg", 23.5, 0.9, 0, 0, 20, 20},
    };
    for (const Scan& s : scans) {
        const std::string path = wyr_test::corpusDir() + "/" + s.name;
        if (!wyr_test::fileExists(path)) continue;
        Image page = decodeJpeg(path);
        Layers l = separate(page);
        ASSERT_EQ(l.result, 1) << s.name;
        EXPECT_TRUE(onlyZeroAndOne(l.mask)) << s.name;
        const double quality = psnr(page, compose(page, l));
        EXPECT_GT(quality, s.minPsnr) << s.name;
        size_t dark = 0, darkMasked = 0;
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x) {
                const bool isDark = page.at(x, y)[0] < 60;
                dark += isDark;
                darkMasked += isDark && l.mask[static_cast<size_t>(y) * page.width + x];
            }
        }
        const double share = dark ? static_cast<double>(darkMasked) / dark : 1.0;
        EXPECT_GE(share, s.minTextInMask) << s.name;
        size_t blankMasked = 0;
        for (int y = s.blankY; y < s.blankY + s.blankH; ++y)
            for (int x = s.blankX; x < s.blankX + s.blankW; ++x)
                blankMasked += l.mask[static_cast<size_t>(y) * page.width + x];
        EXPECT_EQ(blankMasked, 0u) << s.name;
        std::printf("%s: PSNR %.2f dB, %.1f%% of the dark pixels in the mask, %zu mask pixels\n", s.name,
            quality, 100 * share, countSet(l.mask));
    }
}

} // namespace
