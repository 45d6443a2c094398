// wyrtool jbig2 IN.pbm OUT.globals OUT.page [--huffman]: codes a bilevel image with the
// JBIG2 encoder as a compact page does (arithmetic coding with refinement), or with
// --huffman (Huffman tables and MMR, no refinement), and writes the symbol dictionary
// segments and the page segments. `jbig2dec -t pbm -o x.pbm OUT.globals OUT.page`
// decodes them.
#include "Netpbm.h"
#include "WyrtoolCommand.h"

#include "Enhancements/JBIG2/jb2.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace wyrtool {
namespace {

const char NAME[] = "jbig2";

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
    BilevelImage image; // 1 black, as the encoder takes it
    std::string why;
    if (!readPbm(files[0], &image, &why)) return fail(NAME, BAD_INPUT, why);
    const int width = image.width;
    const int height = image.height;
    std::vector<unsigned char> pixels = std::move(image.pixels);

    // The compact page's buffers are 5 MiB each; a bigger image may need more.
    const size_t capacity = std::max<size_t>(5u << 20, pixels.size() / 4 + 4096);
    if (capacity > 0x7FFFFFFF) return fail(NAME, BAD_INPUT, "image too large");
    // Not zero-filled: the encoder writes every byte it reports.
    std::unique_ptr<unsigned char[]> dic(new unsigned char[capacity]), page(new unsigned char[capacity]);
    JB2_ENCODE_PARAMS p;
    JB2_composerParams(&p, width, height, pixels.data(), dic.get(), static_cast<int32_t>(capacity),
        page.get(), static_cast<int32_t>(capacity));
    p.arithmetic = huffman ? 0 : 1;
    p.refinement = huffman ? 0 : 1;
    if (JB2_encode_mpms_DynamSymbolCaching(&p) != 0.0)
        return fail(NAME, FAILED, "encoder result " + std::to_string(p.status));
    if (!writeFile(files[1], dic.get(), static_cast<size_t>(p.dic_length))
        || !writeFile(files[2], page.get(), static_cast<size_t>(p.data_length))) {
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
