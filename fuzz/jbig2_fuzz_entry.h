// The JBIG2 encoder's fuzz entry: the input's first bytes choose the image size, the
// mode (arithmetic with refinement, or Huffman), the match threshold and the buffer
// capacities; the rest are the pixels, one bit each (repeated when short). Every input
// must either encode, within the capacities, to data that decodes back (exactly in the
// compact page's mode; to a page of the same size in Huffman mode) or fail with an
// error result. The decoding check runs when the fuzz build links libjbig2dec
// (WYR_HAVE_JBIG2DEC). Shared by the libFuzzer target (jbig2_fuzz.cpp) and the
// regression test that replays the seeds and the crash files.
#pragma once

#include "Enhancements/JBIG2/jb2.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef WYR_HAVE_JBIG2DEC
extern "C" {
#include <jbig2.h>
}
#endif

namespace jb2_fuzz {

#ifdef WYR_HAVE_JBIG2DEC
inline void quiet(void*, const char*, Jbig2Severity, uint32_t) {}

// Decodes globals and page with libjbig2dec into one byte per pixel; false when it fails.
inline bool decode(const std::vector<unsigned char>& dic, const std::vector<unsigned char>& page, int& width,
    int& height, std::vector<unsigned char>& px)
{
    Jbig2GlobalCtx* globals = nullptr;
    if (!dic.empty()) {
        Jbig2Ctx* g = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, quiet, nullptr);
        if (g == nullptr) return false;
        jbig2_data_in(g, dic.data(), dic.size());
        globals = jbig2_make_global_ctx(g);
    }
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, globals, quiet, nullptr);
    bool ok = false;
    if (ctx != nullptr) {
        if (jbig2_data_in(ctx, page.data(), page.size()) == 0 && jbig2_complete_page(ctx) == 0) {
            if (Jbig2Image* img = jbig2_page_out(ctx)) {
                width = static_cast<int>(img->width);
                height = static_cast<int>(img->height);
                px.assign(static_cast<size_t>(width) * height, 0);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        px[static_cast<size_t>(y) * width + x]
                            = (img->data[y * img->stride + x / 8] >> (7 - x % 8)) & 1;
                jbig2_release_page(ctx, img);
                ok = true;
            }
        }
        jbig2_ctx_free(ctx);
    }
    if (globals != nullptr) jbig2_global_ctx_free(globals);
    return ok;
}
#endif

inline int run(const uint8_t* data, size_t size)
{
    if (size < 6) return 0;
    const int width = 1 + ((data[0] | (data[1] << 8)) % 700);
    const int height = 1 + ((data[2] | (data[3] << 8)) % 500);
    const bool huffman = (data[4] & 1) != 0;
    const double threshold = (data[4] >> 1) % 64; // percent
    // Mostly ample buffers; sometimes tight ones, which must fail cleanly.
    const int capacity = (data[5] & 0xC0) == 0 ? (data[5] & 0x3F) * 16 : width * height / 2 + 4096;
    const uint8_t* bits = data + 6;
    const size_t nbits = (size - 6) * 8;
    std::vector<unsigned char> px(static_cast<size_t>(width) * height, 0);
    if (nbits > 0)
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = (bits[(i % nbits) / 8] >> (7 - (i % nbits) % 8)) & 1;

    std::vector<unsigned char> dic(static_cast<size_t>(capacity) + 1),
        page(static_cast<size_t>(capacity) + 1);
    JB2_ENCODE_PARAMS p;
    std::memset(&p, 0, sizeof p);
    p.width = width;
    p.height = height;
    p.pixels = px.data();
    p.dic_buffer = dic.data();
    p.data_buffer = page.data();
    p.dic_capacity = capacity;
    p.data_capacity = capacity;
    p.match_threshold = threshold;
    p.num_pages = 1;
    p.cache_budget = 400000;
    p.arithmetic = huffman ? 0 : 1;
    p.refinement = huffman ? 0 : 1;
    const double result = JB2_encode_mpms_DynamSymbolCaching(&p);
    if (result != 0.0) {
        if (p.status == JB2_OK || p.dic_length != 0 || p.data_length != 0) std::abort();
        if (p.status != JB2_ERR_DIC_OVERFLOW && p.status != JB2_ERR_DATA_OVERFLOW) std::abort();
        return 0;
    }
    if (p.dic_length < 0 || p.dic_length > capacity || p.data_length < 30 || p.data_length > capacity)
        std::abort();
    dic.resize(static_cast<size_t>(p.dic_length));
    page.resize(static_cast<size_t>(p.data_length));
#ifdef WYR_HAVE_JBIG2DEC
    int w = 0, h = 0;
    std::vector<unsigned char> back;
    if (!decode(dic, page, w, h, back) || w != width || h != height) std::abort();
    if (!huffman && back != px) std::abort();
#endif
    return 0;
}

} // namespace jb2_fuzz
