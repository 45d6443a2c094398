// wyrtool jbig2 IN.pbm OUT.globals OUT.page [--huffman]: codes a bilevel image with the
// JBIG2 encoder as a compact page does (arithmetic coding with refinement), or with
// --huffman (Huffman tables and MMR, no refinement), and writes the symbol dictionary
// segments and the page segments. `jbig2dec -t pbm -o x.pbm OUT.globals OUT.page`
// decodes them.
#include "WyrtoolCommand.h"

#include "Enhancements/JBIG2/jb2.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace wyrtool {
namespace {

const char NAME[] = "jbig2";

// Reads a PBM file (P4 raw or P1 plain) into one byte per pixel, 1 black.
bool readPbm(
    const std::string& path, int& width, int& height, std::vector<unsigned char>& pixels, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&](long& v) {
        skipSpace();
        if (pos >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[pos]))) return false;
        v = 0;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])) && v < 1000000000)
            v = v * 10 + (bytes[pos++] - '0');
        return true;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '4' && bytes[1] != '1')) {
        why = path + " is not a PBM file (P1 or P4)";
        return false;
    }
    const bool raw = bytes[1] == '4';
    pos = 2;
    long w = 0, h = 0;
    if (!number(w) || !number(h) || w < 1 || h < 1 || w > 1000000 || h > 1000000) {
        why = path + ": bad PBM size";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    if (raw) {
        ++pos; // the single white-space character after the height
        const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
        if (bytes.size() < pos + rowBytes * static_cast<size_t>(h)) {
            why = path + ": PBM data too short";
            return false;
        }
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y * w + x)]
                    = (static_cast<unsigned char>(bytes[pos + static_cast<size_t>(y) * rowBytes + x / 8])
                          >> (7 - x % 8))
                    & 1;
    } else {
        for (size_t i = 0; i < pixels.size(); ++i) {
            skipSpace();
            if (pos >= bytes.size() || (bytes[pos] != '0' && bytes[pos] != '1')) {
                why = path + ": PBM data too short";
                return false;
            }
            pixels[i] = bytes[pos++] == '1';
        }
    }
    return true;
}

bool writeFile(const std::string& path, const unsigned char* data, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

int run(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    bool huffman = false;
    for (const std::string& a : args) {
        if (a == "--huffman")
            huffman = true;
        else if (!a.empty() && a[0] == '-')
            return fail(NAME, BAD_INPUT, "unknown option " + a);
        else
            files.push_back(a);
    }
    if (files.size() != 3)
        return fail(NAME, BAD_INPUT, "usage: wyrtool jbig2 IN.pbm OUT.globals OUT.page [--huffman]");
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    std::string why;
    if (!readPbm(files[0], width, height, pixels, why)) return fail(NAME, BAD_INPUT, why);

    // The compact page's buffers are 5 MiB each; a bigger image may need more.
    const size_t capacity = std::max<size_t>(5u << 20, pixels.size() / 4 + 4096);
    if (capacity > 0x7FFFFFFF) return fail(NAME, BAD_INPUT, "image too large");
    std::vector<unsigned char> dic(capacity), page(capacity);
    JB2_ENCODE_PARAMS p = {};
    p.width = width;
    p.height = height;
    p.pixels = pixels.data();
    p.dic_buffer = dic.data();
    p.data_buffer = page.data();
    p.dic_capacity = static_cast<int32_t>(capacity);
    p.data_capacity = static_cast<int32_t>(capacity);
    p.match_threshold = 23.0;
    p.reserved1 = 1;
    p.reserved2 = 2;
    p.reserved4 = 2;
    p.num_pages = 1;
    p.cache_budget = 400000;
    p.arithmetic = huffman ? 0 : 1;
    p.refinement = huffman ? 0 : 1;
    if (JB2_encode_mpms_DynamSymbolCaching(&p) != 0.0)
        return fail(NAME, FAILED, "encoder result " + std::to_string(p.status));
    if (!writeFile(files[1], dic.data(), static_cast<size_t>(p.dic_length))
        || !writeFile(files[2], page.data(), static_cast<size_t>(p.data_length))) {
        std::remove(files[1].c_str());
        std::remove(files[2].c_str());
        return fail(NAME, FAILED, "cannot write " + files[1] + " or " + files[2]);
    }
    return OK;
}

const Registrar registrar({NAME, "IN.pbm OUT.globals OUT.page [--huffman]",
    "codes a bilevel image as JBIG2 symbol dictionaries and page segments", run});

} // namespace
} // namespace wyrtool
