// wyrtool jbig2 IN.pbm OUT.globals OUT.page [--huffman]: codes a bilevel image with the
// JBIG2 encoder as a compact page does (arithmetic coding with refinement), or with
// --huffman (Huffman tables and MMR, no refinement), and writes the symbol dictionary
// segments and the page segments. `jbig2dec -t pbm -o x.pbm OUT.globals OUT.page`
// decodes them.
#include "InputFiles.h"
#include "Netpbm.h"
#include "OutputFile.h"
#include "StderrCapture.h"
#include "WyrtoolCommand.h"

#include "Enhancements/JBIG2/jb2.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace wyrtool {
namespace {

const char NAME[] = "jbig2";
// The compact page's buffers: 5 MiB each.
const size_t FIRST_CAPACITY = 5u << 20;
const size_t MOST_CAPACITY = INT32_MAX;

// The two outputs of one coding.
struct Coded {
    std::unique_ptr<unsigned char[]> dictionaries, segments;
    size_t dictionaryBytes = 0, segmentBytes = 0;
};

// Codes the image. The encoder stops at the first byte that does not fit a buffer and
// says which: the buffer is made larger (four times, as far as its 32-bit size goes)
// and the page coded again. "" on success, otherwise the encoder's reason.
std::string encode(const BilevelImage& image, bool huffman, Coded* out)
{
    // Four bits a pixel: twice what a page of noise, coded with Huffman tables, takes
    // in symbols. The buffers are not filled: only what the encoder writes is touched.
    size_t dic = std::min(MOST_CAPACITY, std::max(FIRST_CAPACITY, image.pixels.size() / 2 + 65536));
    size_t page = dic;
    for (;;) {
        // Not zero-filled: the encoder writes every byte it reports.
        out->dictionaries.reset(new unsigned char[dic]);
        out->segments.reset(new unsigned char[page]);
        JB2_ENCODE_PARAMS p;
        JB2_composerParams(&p, image.width, image.height, image.pixels.data(), out->dictionaries.get(),
            static_cast<int32_t>(dic), out->segments.get(), static_cast<int32_t>(page));
        p.arithmetic = huffman ? 0 : 1;
        p.refinement = huffman ? 0 : 1;
        std::string said;
        const int failed = heldBack([&] { return JB2_encode_mpms_DynamSymbolCaching(&p) != 0.0; }, &said);
        if (!failed) {
            out->dictionaryBytes = static_cast<size_t>(p.dic_length);
            out->segmentBytes = static_cast<size_t>(p.data_length);
            return "";
        }
        size_t* grow = p.status == JB2_ERR_DIC_OVERFLOW ? &dic
            : p.status == JB2_ERR_DATA_OVERFLOW         ? &page
                                                        : nullptr;
        if (grow == nullptr || *grow >= MOST_CAPACITY)
            return said.empty() ? "the encoder failed with status " + std::to_string(p.status) : said;
        *grow = std::min(MOST_CAPACITY, *grow * 4);
    }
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
    if (files.size() != 3) return fail(NAME, BAD_INPUT, "expected IN.pbm OUT.globals OUT.page [--huffman]");
    InputFiles inputs;
    std::string why;
    SourceFile* in = inputs.open(files[0], &why);
    if (in == nullptr) return fail(NAME, BAD_INPUT, why);
    for (int k = 1; k <= 2; ++k)
        if (!(why = OutputFile::refusal(files[k], inputs)).empty()) return fail(NAME, BAD_INPUT, why);
    if (OutputFile::sameDestination(files[1], files[2]))
        return fail(NAME, BAD_INPUT, "OUT.globals and OUT.page are one file: " + files[2]);
    BilevelImage image; // 1 black, as the encoder takes it
    if (!readPbm(*in, &image, &why)) return fail(NAME, BAD_INPUT, why);
    in->close();

    Coded coded;
    if (!(why = encode(image, huffman, &coded)).empty()) return fail(NAME, FAILED, why);
    // Both files are written whole before either is put in place.
    OutputFile globals(files[1]), page(files[2]);
    for (OutputFile* f : {&globals, &page})
        if (!f->ok()) return fail(NAME, FAILED, f->error());
    if (!globals.write(coded.dictionaries.get(), coded.dictionaryBytes) || !globals.close())
        return fail(NAME, FAILED, globals.error());
    if (!page.write(coded.segments.get(), coded.segmentBytes) || !page.close())
        return fail(NAME, FAILED, page.error());
    if (!globals.commit()) return fail(NAME, FAILED, globals.error());
    if (!page.commit()) return fail(NAME, FAILED, page.error());
    return OK;
}

const Registrar registrar({NAME, "IN.pbm OUT.globals OUT.page [--huffman]",
    "codes a bilevel image as JBIG2 symbol dictionaries and page segments",
    "  IN.pbm         a raw (P4) or plain (P1) PBM image\n"
    "  OUT.globals    the symbol dictionary segments (a PDF image's /JBIG2Globals; empty for a\n"
    "                 page without black pixels)\n"
    "  OUT.page       the page segments; jbig2dec -t pbm -o x.pbm OUT.globals OUT.page\n"
    "                 decodes the two\n"
    "  --huffman      Huffman tables and MMR symbol bitmaps without refinement: lossy, since\n"
    "                 each glyph matched to a symbol is drawn as that symbol, and similar\n"
    "                 letters can be exchanged. Without it: arithmetic coding with\n"
    "                 refinement of every matched glyph, lossless, as compact pages code\n"
    "                 their masks\n",
    run});

} // namespace
} // namespace wyrtool
