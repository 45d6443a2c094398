// Shared by the JBIG2 encoder tests: pages made at run time (netpbm, groff and
// Ghostscript), the encoder called as the compact page calls it, the segments of its
// output, and jbig2dec as the oracle that decodes them back.
#pragma once

#include "TestSupport.h"

#include "Enhancements/JBIG2/bmp.h"
#include "Enhancements/JBIG2/jb2.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace jb2_test {

// One byte per pixel, 1 black.
struct Page {
    int width = 0, height = 0;
    std::vector<unsigned char> px;
    Page() = default;
    Page(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h, 0) {}
    void set(int x, int y, unsigned char v = 1) { px[static_cast<size_t>(y) * width + x] = v; }
};

struct Encoded {
    double result = -1;
    JB2_ENCODE_PARAMS params{};
    std::vector<unsigned char> dic, page;
};

// The compact page's parameter block (5 MiB buffers unless told otherwise).
inline Encoded encode(const Page& p, bool huffman = false, int dicCapacity = 5 << 20,
    int dataCapacity = 5 << 20, uint32_t pages = 1, int32_t cacheBudget = 400000)
{
    Encoded e;
    e.dic.assign(static_cast<size_t>(dicCapacity) + 64, 0xA5);
    e.page.assign(static_cast<size_t>(dataCapacity) + 64, 0xA5);
    JB2_ENCODE_PARAMS& q = e.params;
    std::memset(&q, 0, sizeof q);
    q.width = p.width;
    q.height = p.height;
    q.pixels = p.px.data();
    q.dic_buffer = e.dic.data();
    q.data_buffer = e.page.data();
    q.dic_capacity = dicCapacity;
    q.data_capacity = dataCapacity;
    q.match_threshold = 23.0;
    q.reserved1 = 1;
    q.reserved2 = 2;
    q.reserved4 = 2;
    q.num_pages = pages;
    q.cache_budget = cacheBudget;
    q.arithmetic = huffman ? 0 : 1;
    q.refinement = huffman ? 0 : 1;
    e.result = JB2_encode_mpms_DynamSymbolCaching(&q);
    // The guard bytes past each capacity must be untouched.
    for (size_t i = static_cast<size_t>(dicCapacity); i < e.dic.size(); ++i)
        if (e.dic[i] != 0xA5) ADD_FAILURE() << "dictionary buffer written past its capacity";
    for (size_t i = static_cast<size_t>(dataCapacity); i < e.page.size(); ++i)
        if (e.page[i] != 0xA5) ADD_FAILURE() << "page buffer written past its capacity";
    if (e.result == 0.0) {
        e.dic.resize(static_cast<size_t>(q.dic_length));
        e.page.resize(static_cast<size_t>(q.data_length));
    }
    return e;
}

struct Segment {
    uint32_t number;
    int type;
    int retention; // the low five bits of the count byte
    std::vector<uint32_t> referred;
    uint32_t page;
    std::vector<unsigned char> data;
};

inline uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The segments of a buffer (short-form referred-to counts only, as the encoder writes).
inline std::vector<Segment> segments(const std::vector<unsigned char>& b)
{
    std::vector<Segment> out;
    size_t at = 0;
    while (at < b.size()) {
        if (b.size() - at < 11) {
            ADD_FAILURE() << "truncated segment header at " << at;
            break;
        }
        Segment s;
        s.number = be32(&b[at]);
        const unsigned flags = b[at + 4];
        s.type = flags & 0x3F;
        const unsigned count = b[at + 5] >> 5;
        s.retention = b[at + 5] & 0x1F;
        at += 6;
        const size_t refSize = s.number <= 256 ? 1 : s.number <= 65536 ? 2 : 4;
        for (unsigned i = 0; i < count; ++i) {
            uint32_t r = 0;
            for (size_t k = 0; k < refSize; ++k)
                r = (r << 8) | b[at++];
            s.referred.push_back(r);
        }
        if (flags & 0x40) {
            s.page = be32(&b[at]);
            at += 4;
        } else {
            s.page = b[at++];
        }
        const uint32_t length = be32(&b[at]);
        at += 4;
        if (length > b.size() - at) {
            ADD_FAILURE() << "segment " << s.number << " data runs past the buffer";
            break;
        }
        s.data.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length));
        at += length;
        out.push_back(std::move(s));
    }
    return out;
}

// Reads a binary PBM (P4) file as one byte per pixel.
inline bool readPbm(const std::string& path, Page& p)
{
    const std::string b = wyr_test::readFile(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < b.size() && (isspace(static_cast<unsigned char>(b[at])) || b[at] == '#')) {
            if (b[at] == '#')
                while (at < b.size() && b[at] != '\n')
                    ++at;
            else
                ++at;
        }
        std::string t;
        while (at < b.size() && !isspace(static_cast<unsigned char>(b[at])))
            t += b[at++];
        return t;
    };
    if (token() != "P4") return false;
    const int w = std::stoi(token()), h = std::stoi(token());
    ++at;
    const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
    if (b.size() < at + rowBytes * h) return false;
    p = Page(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.set(x, y, (static_cast<unsigned char>(b[at + y * rowBytes + x / 8]) >> (7 - x % 8)) & 1);
    return true;
}

inline void writePbm(const std::string& path, const Page& p)
{
    std::string b = "P4\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    const size_t rowBytes = (static_cast<size_t>(p.width) + 7) / 8;
    for (int y = 0; y < p.height; ++y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < p.width; ++x)
            if (p.px[static_cast<size_t>(y) * p.width + x]) row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
        b += row;
    }
    wyr_test::writeFile(path, b);
}

// Decodes the encoder's output with jbig2dec into got: "" when it decodes without a
// remark, else what went wrong.
inline std::string jbig2decode(const Encoded& e, Page& got)
{
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("g.jb2"), std::string(e.dic.begin(), e.dic.end()));
    wyr_test::writeFile(dir.file("p.jb2"), std::string(e.page.begin(), e.page.end()));
    std::string out;
    const int rc = wyr_test::run("jbig2dec -v 1 -t pbm -o " + wyr_test::shellQuote(dir.file("out.pbm")) + " "
            + wyr_test::shellQuote(dir.file("g.jb2")) + " " + wyr_test::shellQuote(dir.file("p.jb2")),
        &out);
    if (rc != 0 || !out.empty()) return "jbig2dec (status " + std::to_string(rc) + "): " + out;
    if (!readPbm(dir.file("out.pbm"), got)) return "jbig2dec wrote no readable page";
    return "";
}

// The pixels of two pages of the same size that differ.
inline size_t differingPixels(const Page& a, const Page& b)
{
    size_t differ = 0;
    for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i)
        differ += (a.px[i] != 0) != (b.px[i] != 0);
    return differ;
}

// Decodes the encoder's output with jbig2dec: "" when it decodes without a remark to
// exactly `expected` (or, with exact false, to a page of the same size), else what went wrong.
inline std::string jbig2decCheck(const Encoded& e, const Page& expected, bool exact = true)
{
    Page got;
    const std::string problem = jbig2decode(e, got);
    if (!problem.empty()) return problem;
    if (got.width != expected.width || got.height != expected.height)
        return "decoded size " + std::to_string(got.width) + "x" + std::to_string(got.height);
    if (!exact) return "";
    const size_t differ = differingPixels(got, expected);
    return differ == 0 ? "" : std::to_string(differ) + " pixels differ";
}

// Runs a shell pipeline that writes a PBM/PAM page to `path` (through pamtopnm), and
// reads it.
inline bool pageFromCommand(const std::string& command, Page& p, std::string* output = nullptr)
{
    wyr_test::TempDir dir;
    const std::string file = dir.file("page.pbm");
    std::string out;
    if (wyr_test::run(command + " | pamtopnm > " + wyr_test::shellQuote(file), &out) != 0) {
        if (output) *output = out;
        return false;
    }
    return readPbm(file, p);
}

// A scan of ../shared/corpus (a TIFF file) as a page.
inline bool corpusPage(const std::string& scan, Page& p)
{
    return pageFromCommand("tifftopnm -quiet " + wyr_test::shellQuote(wyr_test::corpusDir() + "/" + scan), p);
}

// A bitmap from rows of '#' (black) and '.', and back.
inline jb2::Bitmap bitmapOf(const std::vector<std::string>& rows)
{
    jb2::Bitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') b.set(static_cast<int>(x), static_cast<int>(y));
    return b;
}

inline std::vector<std::string> rowsOf(const jb2::Bitmap& b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.height(); ++y) {
        std::string r;
        for (int x = 0; x < b.width(); ++x)
            r += b.get(x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

// A text page rendered by groff and Ghostscript at the resolution.
inline bool textPage(int dpi, Page& p)
{
    wyr_test::TempDir dir;
    std::string text = ".LP\n";
    for (int i = 0; i < 12; ++i)
        text += "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs "
                "(0123456789), \\(em sphinx of black quartz, judge my vow!\n";
    wyr_test::writeFile(dir.file("t.ms"), text);
    return pageFromCommand("groff -ms -Tps " + wyr_test::shellQuote(dir.file("t.ms"))
            + " | gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r" + std::to_string(dpi)
            + " -sOutputFile=- -",
        p);
}

} // namespace jb2_test
