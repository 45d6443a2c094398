// The JBIG2 (ITU-T T.88) encoder of compact-page masks.
//
// JB2_encode_mpms_DynamSymbolCaching codes one bitonal page image, given as one byte per
// pixel (non-zero = black), as JBIG2 data for a PDF image stream with the JBIG2Decode
// filter. It writes two byte strings into buffers the caller owns:
//   - the dictionary buffer: every symbol dictionary segment (page association 0), to be
//     stored as the image's /JBIG2Globals stream;
//   - the page buffer: the page information segment, then for each of the page's two
//     horizontal stripes (more of 32767 rows on a page taller than 65534) an immediate
//     text region and an end-of-stripe segment (page 1), to be stored as the image
//     stream itself; a stripe without black pixels has no region, and its end-of-stripe
//     segment only when a later stripe of the page has one.
//
// Usage (the compact-page composer's settings):
//   JB2_ENCODE_PARAMS p;
//   std::memset(&p, 0, sizeof p);            // every field not set below must be 0
//   p.width = w; p.height = h; p.pixels = mask;
//   p.dic_buffer = dic;   p.dic_capacity = dicBytes;
//   p.data_buffer = page; p.data_capacity = pageBytes;
//   p.match_threshold = 23.0; p.reserved1 = 1; p.reserved2 = 2; p.reserved4 = 2;
//   p.num_pages = 1; p.cache_budget = 400000; p.arithmetic = 1; p.refinement = 1;
//   if (JB2_encode_mpms_DynamSymbolCaching(&p) != 0.0) { /* p.status tells why */ }
//   // page stream: data_buffer[0 .. data_length); globals: dic_buffer[0 .. dic_length),
//   // only when dic_length > 0 (a page without black pixels has no dictionary).
//
// Ownership: the encoder never allocates or frees the caller's buffers and keeps no
// pointer to them after the call; it writes at most dic_capacity and data_capacity bytes.
// It keeps no state between calls: every call starts afresh, also after a failed one.
// It runs on the caller's thread and starts none; calls on different blocks may run at
// the same time.
#pragma once

#include <cstdint>

// Values of JB2_ENCODE_PARAMS::status.
enum {
    JB2_OK = 0,
    JB2_ERR_PARAMS = 1,        // no pixels or no buffer, a width or height below 1
    JB2_ERR_DIC_OVERFLOW = 2,  // the dictionary segments do not fit dic_capacity
    JB2_ERR_DATA_OVERFLOW = 3, // the page segments do not fit data_capacity
    JB2_ERR_NO_MEMORY = 4,     // working memory could not be allocated
    JB2_ERR_INTERNAL = 5,      // a value the coders cannot represent
};

// The parameter and result block. The caller fills it (zero-filled first) and reads the
// results back; the fields marked "out" are written by the encoder.
struct JB2_ENCODE_PARAMS {
    int32_t width;               // image width in pixels, 1 or more
    int32_t height;              // image height in rows, 1 or more
    const unsigned char* pixels; // width x height bytes, row after row; non-zero = black
    unsigned char* dic_buffer;   // caller-owned buffer for the dictionary segments
    unsigned char* data_buffer;  // caller-owned buffer for the page segments
    int32_t dic_length;          // out: bytes written to dic_buffer (0 on failure)
    int32_t data_length;         // out: bytes written to data_buffer (0 on failure)
    double match_threshold;      // weighted-XOR acceptance limit in percent (23.0); not changed
    int32_t reserved1;           // not read
    int32_t reserved2;           // not read
    int32_t reserved3;           // out: set to 0
    int32_t pdf_output;          // out: set to 0
    int32_t reserved4;           // not read
    uint32_t num_pages;          // pages to code, each from the same pixels (1)
    int32_t usage_slots;         // out: per-stripe usage counters per symbol, 2 x num_pages
    int32_t cache_budget;        // bytes of symbol cost the symbol cache may keep (400000);
                                 // out: raised when one stripe needs more
    int32_t arithmetic;          // 1: MQ arithmetic coding; 0: Huffman tables and MMR bitmaps;
                                 // out: set to 1 when refinement is non-zero
    int32_t refinement;          // non-zero: exact-size matching with refinement coding
    double t_extract;            // out: clock() ticks spent extracting components
    double t_build;              // out: ticks spent matching and building dictionaries
    double t_dict;               // out: ticks spent writing dictionary segments
    double t_text;               // out: ticks spent writing text region segments
    double t_textdata;           // out: ticks spent coding text-region data, refinement excluded
    double t_refine;             // out: ticks spent in refinement coding
    int32_t dic_capacity;        // bytes dic_buffer holds
    int32_t data_capacity;       // bytes data_buffer holds
    int32_t status;              // out: JB2_OK or one of the JB2_ERR_ values
};

// Fills p with the compact-page composer's settings for one page (arithmetic coding
// with refinement, match threshold 23 %, a symbol cache of 400000 bytes); every other
// field is 0. Huffman mode (arithmetic 0, refinement 0) is set by the caller after it.
inline void JB2_composerParams(JB2_ENCODE_PARAMS* p, int32_t width, int32_t height,
    const unsigned char* pixels, unsigned char* dic, int32_t dicCapacity, unsigned char* data,
    int32_t dataCapacity)
{
    *p = JB2_ENCODE_PARAMS();
    p->width = width;
    p->height = height;
    p->pixels = pixels;
    p->dic_buffer = dic;
    p->dic_capacity = dicCapacity;
    p->data_buffer = data;
    p->data_capacity = dataCapacity;
    p->match_threshold = 23.0;
    p->reserved1 = 1;
    p->reserved2 = 2;
    p->reserved4 = 2;
    p->num_pages = 1;
    p->cache_budget = 400000;
    p->arithmetic = 1;
    p->refinement = 1;
}

// Sets the block's six timing fields (t_extract .. t_refine) to 0, as every encoding
// starts by doing.
void Init_times(JB2_ENCODE_PARAMS* params);

// Codes the image of the block. Returns 0.0 on success, 1.0 on failure (status says which;
// both lengths are then 0 and the buffers' contents are undefined). A failure message goes
// to standard error.
double JB2_encode_mpms_DynamSymbolCaching(JB2_ENCODE_PARAMS* params);
