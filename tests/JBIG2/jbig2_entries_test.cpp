// The JBIG2 encoder's C-style entries: bitmaps (with BMP files ImageMagick writes),
// components, boundaries and fills, the heap, the output layer, the dictionary and
// text-list operations, the parts of the segments and the MQ coder's entries.
#include "Jbig2Fixtures.h"

#include "Enhancements/JBIG2/arithmetic.h"
#include "Enhancements/JBIG2/heap.h"
#include "Enhancements/JBIG2/interface.h"
#include "Enhancements/JBIG2/jb2_encoders.h"
#include "Enhancements/JBIG2/marklist.h"
#include "Enhancements/JBIG2/symb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace jb2;
using jb2_test::bitmapOf;
using jb2_test::Page;
using jb2_test::rowsOf;

namespace {

// The bits past the width of every row's last byte are 0.
bool padBitsClear(const Bitmap& b)
{
    if (b.width() % 8 == 0) return true;
    for (int y = 0; y < b.height(); ++y)
        if (b.row(y)[b.bytesPerRow() - 1] & (0xFF >> (b.width() % 8))) return false;
    return true;
}

std::string hex(const unsigned char* b, size_t n)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (!s.empty()) s += ' ';
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

std::string hex(const std::vector<unsigned char>& b)
{
    return hex(b.data(), b.size());
}

TEST(BitmapEntries, CreateInvertDestroyAndLoadRaw)
{
    Bitmap b;
    ASSERT_EQ(CreateBMP(&b, 13, 3, 0), 0);
    EXPECT_EQ(rowsOf(b), (std::vector<std::string>(3, std::string(13, '.'))));
    ASSERT_EQ(CreateBMP(&b, 13, -1, 1), 0); // -1 rows is one row; invert 1 is black
    EXPECT_EQ(rowsOf(b), (std::vector<std::string>{std::string(13, '#')}));
    EXPECT_TRUE(padBitsClear(b));
    b.clear(4, 0);
    InvertBMP(&b);
    EXPECT_EQ(rowsOf(b), (std::vector<std::string>{"....#........"}));
    EXPECT_TRUE(padBitsClear(b));
    DestroyBMP(&b);
    EXPECT_TRUE(b.empty());

    // Refused sizes leave the record empty.
    ASSERT_EQ(CreateBMP(&b, 8, 8, 0), 0);
    for (auto [w, h] : {std::pair{-1, 4}, {4, -2}, {INT_MAX, 1}}) {
        EXPECT_EQ(CreateBMP(&b, w, h, 0), 1) << w << "x" << h;
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(pbm_alloc(w, h), nullptr);
    }
    Bitmap* p = pbm_alloc(9, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rowsOf(*p), (std::vector<std::string>(2, std::string(9, '.'))));
    DestroyBMP(p);
    delete p;

    // Any non-zero byte is black, rows follow each other directly.
    const unsigned char px[] = {0, 1, 255, 0, 0, 7, 0, 0, 1, 0};
    ASSERT_EQ(LoadRAW(px, &b, 5, 2), 0);
    EXPECT_EQ(rowsOf(b), (std::vector<std::string>{".##..", "#..#."}));
    EXPECT_EQ(LoadRAW(nullptr, &b, 5, 2), 1);
    EXPECT_TRUE(b.empty());

    // Row arrays over one zero-filled block.
    unsigned char** rows = get_img(3, 4, 2);
    ASSERT_NE(rows, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i], rows[0] + 6 * i);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(rows[i][k], 0);
    }
    free_img(rows);
    free_img(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_img(INT_MAX, INT_MAX, 1), nullptr);
    EXPECT_EQ(mget_spc(-1, 4), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "==> calloc() error\n==> calloc() error\n");
    void* z = mget_spc(5, 3);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(std::memcmp(z, std::string(15, '\0').data(), 15), 0);
    std::free(z);
}

// A page with both colours in its first and last columns: pixels set by a hash of the
// position, the top right pixel black and the bottom left one white.
Page patternPage(int w, int h)
{
    Page p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (((x * 7 + y * 13) ^ (x * y)) % 5 < 2) p.set(x, y);
    p.set(w - 1, 0);
    p.set(0, h - 1, 0);
    return p;
}

bool samePixels(const Bitmap& b, const Page& p)
{
    if (b.width() != p.width || b.height() != p.height) return false;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (b.get(x, y) != (p.px[static_cast<size_t>(y) * p.width + x] != 0)) return false;
    return padBitsClear(b);
}

uint32_t le32(const std::string& b, size_t at)
{
    return uint32_t(static_cast<unsigned char>(b[at]))
        | (uint32_t(static_cast<unsigned char>(b[at + 1])) << 8)
        | (uint32_t(static_cast<unsigned char>(b[at + 2])) << 16)
        | (uint32_t(static_cast<unsigned char>(b[at + 3])) << 24);
}

void putLe32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// ImageMagick writes bilevel BMPs with the black palette entry first. The other order
// is the same file with the entries swapped and every pixel byte inverted (padding bits
// past the width become 1); ImageMagick must read it back as the same page.
std::string whiteFirst(const std::string& bmp)
{
    std::string b = bmp;
    const size_t palette = 14 + le32(b, 14);
    for (int i = 0; i < 4; ++i)
        std::swap(b[palette + i], b[palette + 4 + i]);
    for (size_t i = le32(b, 10); i < b.size(); ++i)
        b[i] = static_cast<char>(~b[i]);
    return b;
}

TEST(BitmapEntries, LoadBmpReadsWhatImageMagickWritesInBothPaletteOrders)
{
    WYR_REQUIRE_TOOL("convert");
    wyr_test::TempDir dir;
    auto q = [](const std::string& s) { return wyr_test::shellQuote(s); };
    for (auto [w, h] : {std::pair{1, 3}, {31, 5}, {32, 4}, {33, 6}, {2550, 40}}) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE(name);
        const Page page = patternPage(w, h);
        const std::string pbm = dir.file(name + ".pbm"), bmp = dir.file(name + ".bmp");
        jb2_test::writePbm(pbm, page);
        std::string out;
        ASSERT_EQ(wyr_test::run("convert " + q(pbm) + " -type bilevel BMP3:" + q(bmp), &out), 0) << out;
        const std::string blackFirst = wyr_test::readFile(bmp);
        ASSERT_EQ(le32(blackFirst, 10), 62u) << "a 40-byte header and two palette entries";
        ASSERT_EQ(blackFirst.substr(54, 8), std::string("\0\0\0\0\xff\xff\xff\0", 8));
        const std::string other = dir.file(name + "-white-first.bmp");
        wyr_test::writeFile(other, whiteFirst(blackFirst));
        ASSERT_EQ(wyr_test::run("convert " + q(other) + " " + q(dir.file("back.pbm")), &out), 0) << out;
        Page back;
        ASSERT_TRUE(jb2_test::readPbm(dir.file("back.pbm"), back));
        ASSERT_EQ(back.px, page.px) << "ImageMagick reads the swapped file as another page";
        for (const std::string& file : {bmp, other}) {
            Bitmap b;
            testing::internal::CaptureStderr();
            EXPECT_EQ(LoadBMP(file.c_str(), &b), 0) << file;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_TRUE(samePixels(b, page)) << file;
        }
    }
}

TEST(BitmapEntries, LoadBmpRefusesDamagedHeadersAndKeepsNothing)
{
    // A 9 x 3 black-first BMP: 62 bytes of headers and palette, rows of 2 bytes padded to 4.
    std::string good = "BM" + std::string(60, '\0');
    putLe32(good, 2, 74);
    putLe32(good, 10, 62);
    putLe32(good, 14, 40);
    putLe32(good, 18, 9);
    putLe32(good, 22, 3);
    good[26] = 1;
    good[28] = 1;
    good.replace(58, 3, "\xff\xff\xff");
    good += std::string("\x80\x80\0\0\x7f\x00\0\0\xff\xff\0\0", 12);
    wyr_test::TempDir dir;
    const std::string path = dir.file("x.bmp");
    wyr_test::writeFile(path, good);
    Bitmap b;
    ASSERT_EQ(LoadBMP(path.c_str(), &b), 0);
    // Bottom row first; the second palette entry is white, so a set bit is white.
    EXPECT_EQ(rowsOf(b), (std::vector<std::string>{".........", "#.......#", ".#######."}));

    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint32_t>> fields; // 32-bit values written at offsets
        size_t length;                                   // the file cut to this length (0: whole)
        const char* message;
    };
    const std::vector<Case> cases = {
        {"shorter than its header", {}, 30, "Unexpected EOF in input file"},
        {"no signature", {{0, 0x0A4D5842}}, 0, "Invalid .BMP file format!"},
        {"8 bits per pixel", {{28, 8}}, 0, "Invalid .BMP, Incorrect Bits Per Pixel"},
        {"more rows than the file holds", {{22, 4}}, 0, "Unexpected EOF in input file"},
        {"rows cut short", {}, 70, "Unexpected EOF in input file"},
        {"a height of 0", {{22, 0}}, 0, "Invalid .BMP file format!"},
        {"a negative height", {{22, uint32_t(-3)}}, 0, "Invalid .BMP file format!"},
        {"a width of 0", {{18, 0}}, 0, "Invalid .BMP file format!"},
        {"a negative width", {{18, uint32_t(-9)}}, 0, "Invalid .BMP file format!"},
        {"2^31 x 2^31 pixels", {{18, 0x7FFFFFF0}, {22, 0x7FFFFFF0}}, 0, "Unexpected EOF in input file"},
        {"pixel data past the end", {{10, 5000}}, 0, "Invalid .BMP file format!"},
        {"pixel data inside the palette", {{10, 58}}, 0, "Invalid .BMP file format!"},
        {"compressed", {{30, 1}}, 0, "Invalid .BMP file format!"},
        {"an information header past the end", {{14, 4000}}, 0, "Invalid .BMP file format!"},
        {"a palette past the end", {{14, 60}}, 0, "Unexpected EOF in input file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string bad = good;
        for (auto [at, v] : k.fields)
            putLe32(bad, at, v);
        if (k.length) bad.resize(k.length);
        wyr_test::writeFile(path, bad);
        ASSERT_EQ(CreateBMP(&b, 64, 64, 1), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadBMP(path.c_str(), &b), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("ERROR!   ") + k.message + "\n");
        EXPECT_TRUE(b.empty());
    }
    // What cannot be opened, and what is no regular file, is refused at once without a
    // message: a FIFO without a writer would block the open for ever.
    const std::string fifo = dir.file("fifo.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& refused : {dir.file("absent.bmp"), dir.path(), fifo}) {
        SCOPED_TRACE(refused);
        ASSERT_EQ(CreateBMP(&b, 8, 8, 1), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadBMP(refused.c_str(), &b), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(b.empty());
    }
}

TEST(ComponentEntries, ListsExtractionBoundariesAndFills)
{
    // The list: marks appended to one already there, in extraction order, counted.
    const std::vector<std::string> rows = {"#..##", "...#.", ".#..."};
    Mark stripe;
    stripe.bitmap = bitmapOf(rows);
    Bitmap copy = bitmapOf(rows);
    const std::vector<Mark> expected = extract_all_marks(copy);
    marklist head = nullptr;
    Mark first;
    first.x = 99;
    ASSERT_NE(marklist_add(&head, std::move(first)), nullptr);
    int count = -5;
    head = extract_all_marks_num(head, &stripe, 1, 8, &count);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(marklist_length(head), 4);
    EXPECT_EQ(head->data.x, 99);
    const marklist_node* n = head->next;
    for (const Mark& m : expected) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(std::make_pair(n->data.x, n->data.y), std::make_pair(m.x, m.y));
        EXPECT_EQ(rowsOf(n->data.bitmap), rowsOf(m.bitmap));
        EXPECT_EQ(n->link, nullptr);
        n = n->next;
    }
    EXPECT_EQ(rowsOf(stripe.bitmap), (std::vector<std::string>(3, ".....")));
    head = extract_all_marks_num(head, &stripe, 1, 8, &count);
    EXPECT_EQ(count, 0);
    marklist_free(&head);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(marklist_length(head), 0);

    // next_pixel walks raster order from where it stands, then gives 1 and (0, 0).
    stripe.bitmap = bitmapOf({"......#..", "#........"});
    int x = 0, y = 0;
    EXPECT_EQ(next_pixel(&stripe, &x, &y), 0);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(6, 0));
    ++x;
    EXPECT_EQ(next_pixel(&stripe, &x, &y), 0);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 1));
    ++x;
    EXPECT_EQ(next_pixel(&stripe, &x, &y), 1);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    // One component cut out; a white or outside start gives a mark of size 0.
    stripe.bitmap = bitmapOf({".##.", "####", ".#.#"});
    EXPECT_EQ(boundary_extract_nested(&stripe, 0, 0).width, 0);
    EXPECT_EQ(boundary_extract_nested(&stripe, 4, 0).width, 0);

    // The outer boundary, clockwise from the component's leftmost pixel in the row:
    // the start comes again at the end.
    boundary b;
    boundary_init(&b);
    ASSERT_EQ(boundary_trace_inside8(&stripe, &b, 2, 0), 0);
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < b.count; ++i)
        points.emplace_back(b.x[i], b.y[i]);
    EXPECT_EQ(points,
        (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 1}, {1, 2}, {0, 1}, {1, 0}}));
    int l, r, t, bo;
    boundary_bounds(&b, &l, &r, &t, &bo);
    EXPECT_EQ(std::vector<int>({l, r, t, bo}), (std::vector<int>{0, 3, 0, 2}));
    boundary_start(&b, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 0));
    const Mark cut = boundary_extract_nested(&stripe, 2, 0);
    EXPECT_EQ(std::vector<int>({cut.x, cut.y, cut.width, cut.height}),
        (std::vector<int>{l, t, r - l + 1, bo - t + 1}));
    boundary_free(&b);
    EXPECT_EQ(b.count, 0);
    boundary_start(&b, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    // An isolated pixel is one point; a start with black above and above-left is told.
    stripe.bitmap = bitmapOf({"##..", ".#.#"});
    ASSERT_EQ(boundary_trace_inside8(&stripe, &b, 3, 1), 0);
    EXPECT_EQ(b.count, 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(boundary_trace_inside8(&stripe, &b, 1, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dir=7\n");
    EXPECT_GE(b.count, 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(boundary_trace_inside8(&stripe, &b, 2, 0), 1);
    EXPECT_EQ(boundary_trace_inside8(&stripe, &b, 9, 0), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");

    // Fills: a component moved into a target at an offset, clipped to it; a hole filled.
    stripe.bitmap = bitmapOf({"##..#", ".#.##", "#...."});
    Mark target;
    ASSERT_EQ(marktype_alloc(&target, 2, 2), 0);
    ASSERT_EQ(marktype_fillextract8(&stripe, &target, 1, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(rowsOf(stripe.bitmap), (std::vector<std::string>{"....#", "...##", "....."}));
    EXPECT_EQ(rowsOf(target.bitmap), (std::vector<std::string>{".#", "#."}));
    stripe.bitmap = bitmapOf({"###.", "#.#.", "###."});
    ASSERT_EQ(marktype_alloc(&target, 3, 3), 0);
    ASSERT_EQ(marktype_fillextract8(&stripe, &target, 1, 1, -1, -1, 0, 1), 0);
    EXPECT_EQ(rowsOf(stripe.bitmap), (std::vector<std::string>{"###.", "###.", "###."}));
    EXPECT_EQ(rowsOf(target.bitmap), (std::vector<std::string>{"...", "...", "..#"}));
    EXPECT_EQ(marktype_fillextract8(&stripe, nullptr, 3, 0, 0, 0, 1, 0), 0); // not value: nothing
    EXPECT_EQ(rowsOf(stripe.bitmap)[0], "###.");
    testing::internal::CaptureStderr();
    EXPECT_EQ(marktype_fillextract8(&stripe, nullptr, 4, 0, 0, 0, 1, 0), 1);
    EXPECT_EQ(marktype_fillextract8(&stripe, nullptr, 0, 0, 0, 0, 2, 0), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    marktype_init(&target);
    EXPECT_TRUE(target.bitmap.empty());
    marktype_free(&target);
    marktype_fill_cleanup();
}

TEST(HeapEntries, LargestFirstPayloadsAndRelease)
{
    heap h;
    ASSERT_EQ(initialize_heap(&h), 0);
    int cells[4] = {};
    int* out = &cells[0];
    EXPECT_EQ(get_heap_max(&h, &out), 0);
    EXPECT_EQ(out, &cells[0]) << "an empty heap leaves the payload alone";
    const float keys[4] = {2, 5, 5, 1};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(heap_insert(&h, keys[i], &cells[i], 10 * (i + 1)), 0);
    maintain_heap(&h, 0);
    maintain_heap(&h, 7);
    std::vector<int> values;
    std::vector<int*> payloads;
    while (h.size() > 0) {
        values.push_back(get_heap_max(&h, &out));
        payloads.push_back(out);
    }
    EXPECT_EQ(values, (std::vector<int>{20, 30, 10, 40}));
    EXPECT_EQ(payloads, (std::vector<int*>{&cells[1], &cells[2], &cells[0], &cells[3]}));
    ASSERT_EQ(heap_insert(&h, 1, &cells[0], 1), 0);
    free_heap(&h);
    EXPECT_EQ(get_heap_max(&h, &out), 0);
}

TEST(OutputLayerEntries, WritesStayInsideTheBuffersAndReadsDoNothing)
{
    std::vector<unsigned char> page(16 + 8, 0xA5), dic(8 + 8, 0xA5);
    INTERFACE_INI(page.data(), dic.data(), 16, 8);
    // A segment's data length back-patched the way the writers do it.
    const unsigned char header[4] = {1, 2, 3, 4}, zero[4] = {}, data[6] = {9, 9, 9, 9, 9, 9};
    const unsigned char length[4] = {0, 0, 0, 6};
    EXPECT_EQ(JB2_DATA_OUT(header, 1, 4), 4u);
    EXPECT_EQ(JB2_DATA_OUT(zero, 4, 1), 1u);
    EXPECT_EQ(JB2_DATA_OUT(data, 2, 3), 3u);
    EXPECT_EQ(JB2_DATA_SEEK(-10), 4);
    EXPECT_EQ(JB2_DATA_OUT(length, 1, 4), 4u);
    EXPECT_EQ(JB2_DATA_SEEK(6), 14);
    // What does not fit is refused whole; seeks stay inside the buffer.
    EXPECT_EQ(JB2_DATA_OUT(data, 1, 3), 0u);
    EXPECT_EQ(JB2_DATA_OUT(data, SIZE_MAX / 2, 3), 0u);
    EXPECT_EQ(JB2_DATA_SEEK(-15), -1);
    EXPECT_EQ(JB2_DATA_SEEK(3), -1);
    EXPECT_EQ(JB2_DATA_SEEK(LONG_MAX), -1);
    EXPECT_EQ(JB2_DATA_SEEK(LONG_MIN), -1);
    EXPECT_EQ(JB2_DATA_SEEK(-14), 0);
    EXPECT_EQ(JB2_DATA_SEEK(14), 14);
    const int bits[8] = {1, 0, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(bin2decbyte(bits), 0xB2);
    EXPECT_EQ(empty_buffer(bits), 1u);
    EXPECT_EQ(empty_buffer(bits), 1u);
    EXPECT_EQ(empty_buffer(bits), 0u) << "the page buffer is full";
    const unsigned char eight[8] = {};
    EXPECT_EQ(JB2DIC_DATA_OUT(eight, 4, 2), 2u);
    EXPECT_EQ(JB2DIC_DATA_OUT(data, 1, 1), 0u);
    EXPECT_EQ(JB2DIC_DATA_SEEK(-8), 0);
    EXPECT_EQ(JB2DIC_DATA_SEEK(8), 8);

    const std::vector<unsigned char> pageBefore = page, dicBefore = dic;
    unsigned char into[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(JB2_READ(into, 1, 6), 0u);
    EXPECT_EQ(JB2DIC_READ(into, 2, 3), 0u);
    EXPECT_EQ(PDF_DATA_OUT(data, 1, 6), 0u);
    EXPECT_EQ(hex(into, 6), "07 07 07 07 07 07");
    EXPECT_EQ(page, pageBefore);
    EXPECT_EQ(dic, dicBefore);
    int dicLength = -1, pageLength = -1;
    INTERFACE_CLOSE(&dicLength, &pageLength);
    EXPECT_EQ(std::make_pair(dicLength, pageLength), std::make_pair(8, 16));
    EXPECT_EQ(hex(page.data(), 16), "01 02 03 04 00 00 00 06 09 09 09 09 09 09 B2 B2");
    EXPECT_EQ(hex(page.data() + 16, 8), "A5 A5 A5 A5 A5 A5 A5 A5");
    EXPECT_EQ(hex(dic.data() + 8, 8), "A5 A5 A5 A5 A5 A5 A5 A5");
    INTERFACE_INI(nullptr, nullptr, 100, 100); // no buffer holds nothing
    EXPECT_EQ(JB2_DATA_OUT(data, 1, 1), 0u);
    EXPECT_EQ(JB2_DATA_SEEK(1), -1);

    auto* block = static_cast<unsigned char*>(JB2_MEM_ALLOC(32));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(block, block + 32), std::vector<unsigned char>(32, 0));
    block = static_cast<unsigned char*>(JB2_realloc(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[31], 0);
    JB2_free(block);

    JB2_ENCODE_PARAMS p{};
    p.t_extract = p.t_build = p.t_dict = p.t_text = p.t_textdata = p.t_refine = 3.5;
    p.width = 7;
    Init_times(&p);
    EXPECT_EQ(std::vector<double>({p.t_extract, p.t_build, p.t_dict, p.t_text, p.t_textdata, p.t_refine}),
        std::vector<double>(6, 0.0));
    EXPECT_EQ(p.width, 7);
}

Mark markOf(const std::vector<std::string>& rows, int x = 0, int y = 0)
{
    Mark m;
    m.bitmap = bitmapOf(rows);
    m.x = x;
    m.y = y;
    m.width = m.bitmap.width();
    m.height = m.bitmap.height();
    marktype_calc_centroid(m);
    return m;
}

TEST(DictionaryEntries, SymbolsCostsExportsDeltasAndTextOrder)
{
    SymbolDict* d = InitSymbolDictionary();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->empty());
    // Height classes by height, symbols by width, the newest first among equal widths.
    const std::vector<std::pair<int, int>> sizes = {{5, 4}, {3, 4}, {5, 4}, {2, 2}};
    std::vector<Symbol*> made;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Mark m = markOf(std::vector<std::string>(sizes[i].second, std::string(sizes[i].first, '#')));
        made.push_back(AddSymb2Dic(d, &m, 2, static_cast<int>(i)));
        ASSERT_NE(made.back(), nullptr);
        EXPECT_TRUE(m.bitmap.empty()) << "the bitmap moves into the symbol";
    }
    EXPECT_EQ(d->count, 4);
    EXPECT_EQ(made[3]->usage, (std::vector<int>{0, 1}));
    EXPECT_EQ(std::make_pair(made[2]->created, made[2]->lastUsed), std::make_pair(2, 2));
    Arrange_Dictionary(d);
    std::vector<int> heights, widths;
    for (const HeightClass& c : d->classes) {
        heights.push_back(c.heightDelta);
        for (const auto& s : c.symbols)
            widths.push_back(s->widthDelta);
    }
    EXPECT_EQ(heights, (std::vector<int>{2, 2}));
    EXPECT_EQ(widths, (std::vector<int>{2, 3, 2, 0}));
    EXPECT_EQ(d->classes[1].symbols[1].get(), made[2]);
    EXPECT_EQ(eval_SymbolMemo(made[0]), 7); // ceil(20 / 8) + 4
    EXPECT_EQ(eval_DictMemo(d), 7 + 6 + 7 + 5);

    // Exports by the usage counters of a range of stripes.
    SymbolCache cache;
    cache.emplace_back(d);
    EXPECT_EQ(eval_DictMemo(&cache), 25);
    made[0]->usage = {1, 0};
    made[1]->usage = {0, 2};
    made[2]->usage = {0, 0};
    made[3]->usage = {3, 3};
    EXPECT_EQ(Indicate_Symb2Export(&cache, 0, 0), 2);
    EXPECT_EQ(std::vector<int>({made[0]->exported, made[1]->exported, made[2]->exported}),
        (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(Indicate_Symb2Export(&cache, 1, 5), 2);
    EXPECT_EQ(Indicate_Symb2Export(&cache, 0, 1), 3);
    EXPECT_EQ(made[2]->exported, 0);
    SymbolDict none;
    EXPECT_EQ(Update_Dicts(cache, none), 3);
    EXPECT_EQ(SizeOfDict(cache), 3);

    // Instances by strip (T div 8), then S, equal ones after the earlier.
    TextList text;
    Symbol* s = made[0];
    ASSERT_EQ(AddSymb2TxtList(&text, s, 7, 5), 0);
    ASSERT_EQ(AddSymb2TxtList(&text, s, 8, 0), 0);
    ASSERT_EQ(AddSymb2TxtList(&text, s, 3, 1), 0);
    Bitmap refined = bitmapOf({"#"});
    ASSERT_EQ(AddSymb2TxtList_R(&text, s, 2, 1, &refined, 1, -1, 1), 0);
    EXPECT_TRUE(refined.empty());
    std::vector<std::pair<int, int>> order;
    for (const TextEntry& e : text)
        order.emplace_back(e.T, e.S);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{3, 1}, {2, 1}, {7, 5}, {8, 0}}));
    EXPECT_EQ(std::vector<int>({text[1].dx, text[1].dy, text[1].RI, text[1].refined.width()}),
        (std::vector<int>{1, -1, 1, 1}));
    EXPECT_EQ(text[3].strip, 1);
    FreeSymbolList(&text);
    EXPECT_TRUE(text.empty());
    FreeSymbolDicts(&cache);
    EXPECT_TRUE(cache.empty());
    SymbolDict* other = InitSymbolDictionary();
    FreeSymbolDic(&other);
    EXPECT_EQ(other, nullptr);
    TextEntry* e = InitText2Encode();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->symbol, nullptr);
    delete e;
}

std::string bitsOf(const std::vector<unsigned char>& b, size_t n)
{
    std::string r;
    for (unsigned char c : b)
        for (int i = 7; i >= 0; --i)
            r += ((c >> i) & 1) ? '1' : '0';
    return r.substr(0, n);
}

TEST(SegmentPartEntries, ExportRunsOverTheCacheThenTheNewSymbols)
{
    // Seven cached symbols, five kept (1 1 0 1 1 1 0), and two new ones: the runs are
    // 0, 2, 1, 3, 1, 2, each "0" and 4 bits in Table B.1.
    SymbolCache cache;
    cache.push_back(std::make_unique<SymbolDict>());
    HeightClass c;
    c.height = 1;
    const int flags[7] = {1, 1, 0, 1, 1, 1, 0};
    for (int f : flags) {
        c.symbols.push_back(std::make_unique<Symbol>());
        c.symbols.back()->exported = f;
    }
    cache[0]->classes.push_back(std::move(c));
    cache[0]->count = 7;
    const HuffStandard tables;
    std::vector<unsigned char> out(16, 0);
    OutBuffer o(out.data(), out.size(), JB2_ERR_DATA_OVERFLOW, "page");
    BitString bits;
    dec2bin(bits, 0x5, 3);
    Encode_Export(o, bits, tables, &cache, 2);
    EXPECT_EQ(o.position(), 5u);
    EXPECT_EQ(bitsOf(out, 40),
        "101"
        "00000"
        "00010"
        "00001"
        "00011"
        "00001"
        "00010"
        "0000000");
    // Without a cache: all new symbols exported, runs 0 and N (arithmetic: IAEX).
    ArithCoder coder, byHand;
    std::vector<unsigned char> out2(64, 0);
    OutBuffer o2(out2.data(), out2.size(), JB2_ERR_DATA_OVERFLOW, "page");
    Encode_Export(o2, coder, nullptr, 3);
    byHand.integer(IAEX, 0);
    byHand.integer(IAEX, 3);
    byHand.flush();
    EXPECT_EQ(hex(out2.data(), o2.position()), hex(byHand.bytes()));
}

TEST(CoderEntries, TheMqCoderThroughItsEntries)
{
    ArithCoder coder;
    ASSERT_EQ(arithmetic_coder_initialize(&coder), 0);
    flush(&coder);
    EXPECT_EQ(hex(coder.bytes()), "FF 7F FF AC");

    // Generic coding from row pointers (bits past the width ignored) is the bitmap's.
    const unsigned char r0[2] = {0xA5, 0xFF}, r1[2] = {0x3C, 0x80};
    const unsigned char* rows[2] = {r0, r1};
    ArithCoder viaRows, viaBitmap;
    ASSERT_EQ(arithmetic_coder_BMP(&viaRows, rows, 9, 2), 0);
    viaBitmap.genericTemplate0(bitmapOf({"#.#..#.##", "..####..#"}));
    ASSERT_EQ(arithmetic_coder_integer(&viaRows, IADW, -7), 0);
    viaBitmap.integer(IADW, -7);
    flush(&viaRows);
    flush(&viaBitmap);
    EXPECT_EQ(hex(viaRows.bytes()), hex(viaBitmap.bytes()));
    EXPECT_EQ(arithmetic_coder_integer(&coder, 0, 1), 1);
    EXPECT_EQ(arithmetic_coder_integer(&coder, INT_SETS, 1), 1);
    EXPECT_EQ(arithmetic_coder_BMP(&coder, nullptr, 4, 1), 1);

    const Bitmap ref = bitmapOf({".##.", "#..#"}), coded = bitmapOf({".###", "#..#"});
    ArithCoder refined, direct;
    Refinement_BMP(&refined, &ref, &coded, 0, 1);
    direct.refinementTemplate0(ref, coded, 0, 1);
    ArithCoder id, idDirect;
    ASSERT_EQ(arithmetic_coder_integer_iaid(&id, 3, 5), 0);
    idDirect.iaid(3, 5);
    EXPECT_EQ(arithmetic_coder_integer_iaid(&id, 32, 5), 1);
    unsigned char cx1[1] = {0}, cx2[1] = {0};
    arithmetic_bit_coding(&refined, cx1, 0, 1);
    arithmetic_bit_coding(&direct, cx2, 0, 1);
    for (ArithCoder* a : {&refined, &direct, &id, &idDirect})
        flush(a);
    EXPECT_EQ(hex(refined.bytes()), hex(direct.bytes()));
    EXPECT_EQ(hex(id.bytes()), hex(idDirect.bytes()));
    // byteout and emit move bytes out: the first byte formed is never stored.
    ArithCoder bytes;
    byteout(&bytes);
    emit(&bytes);
    EXPECT_EQ(bytes.bytes().size(), 1u);

    arithmetic_coder_free(&coder);
    EXPECT_TRUE(coder.bytes().empty());
    EXPECT_EQ(arithmetic_coder_integer(&coder, IADH, 0), 1) << "a released coder codes nothing";
    EXPECT_EQ(arithmetic_coder_BMP(&coder, rows, 9, 2), 1);
    ASSERT_EQ(arithmetic_coder_initialize(&coder), 0);
    EXPECT_EQ(arithmetic_coder_integer(&coder, IADH, 0), 0);
}

} // namespace
