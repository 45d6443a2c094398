// The JBIG2 encoder driver: the page and stripe loop, its segment numbering, and the
// output buffers.
#include "jb2.h"

#include "bmp.h"
#include "huffman.h"
#include "interface.h"
#include "jb2_encoders.h"
#include "symb.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <new>
#include <vector>

namespace jb2 {
namespace {

// The page information segment's striping field holds the maximum stripe height in
// its low 15 bits (T.88 7.4.8.6).
const int MAX_STRIPE_ROWS = 0x7FFF;

double ticks()
{
    return static_cast<double>(static_cast<unsigned long>(clock()));
}

struct Encoder {
    JB2_ENCODE_PARAMS& p;
    OutBuffer dic;
    OutBuffer data;
    HuffStandard tables;
    SegmentContext ctx;
    MatchSettings match;
    int64_t budget;
    uint32_t segment = 0;    // the number the next segment receives
    uint32_t currentDic = 0; // the most recently written symbol dictionary segment
    int stripeCounter = 0;
    std::vector<uint32_t> emptyStripeEnds; // end rows of the page's stripes not yet ended

    explicit Encoder(JB2_ENCODE_PARAMS& params)
        : p(params), dic(params.dic_buffer, static_cast<size_t>(params.dic_capacity), JB2_ERR_DIC_OVERFLOW,
                         "dictionary"),
          data(params.data_buffer, static_cast<size_t>(params.data_capacity), JB2_ERR_DATA_OVERFLOW, "page"),
          budget(params.cache_budget)
    {
        ctx.tables = &tables;
        ctx.arithmetic = p.arithmetic;
        ctx.refinement = p.refinement;
        ctx.params = &p;
        // A page's cache starts empty and its stripes are two, except on pages taller
        // than 65534 rows: two usage counters per symbol, indexed by the stripe
        // counter's parity and cleared as a stripe begins, serve every page.
        match.usageSlots = 2;
        match.threshold = p.match_threshold / 100.0;
        match.refinement = p.refinement;
        match.cacheBudget = &budget;
        match.params = &p;
    }

    void writeDict(SymbolDict& dict)
    {
        const double t0 = ticks();
        EncodeDictionary(dic, ctx, dict, segment);
        p.t_dict += ticks() - t0;
        currentDic = segment++;
    }

    // Ends the stripes of the page that wrote no region so far, each with its own
    // end-of-stripe segment: without them the stripe of the next region would reach
    // back over them, beyond the maximum stripe size the page announces.
    void closeEmptyStripes(uint32_t pageNumber)
    {
        for (const uint32_t endRow : emptyStripeEnds)
            EndOfStripe(data, endRow, segment++, pageNumber);
        emptyStripeEnds.clear();
    }

    void stripe(Bitmap& page, SymbolCache& cache, int first, int rows, uint32_t pageNumber)
    {
        Bitmap view = Bitmap::view(page, first, rows);
        TextList text;
        int components = 0;
        // This stripe's usage counters start from nothing: a page of more than two
        // stripes uses each slot again.
        const int slot = stripeCounter % match.usageSlots;
        forEachSymbol(cache, [slot](Symbol& s) { s.usage[static_cast<size_t>(slot)] = 0; });
        if (cache.empty()) {
            components = BuildSymbolDictionaryFixed(view, cache, text, match, stripeCounter);
            if (components > 0) {
                closeEmptyStripes(pageNumber);
                writeDict(*cache.front());
            }
        } else {
            SymbolDict newDict;
            const int K
                = BuildSymbDictCacheDynam(view, cache, newDict, text, match, stripeCounter, components);
            if (components > 0) closeEmptyStripes(pageNumber);
            if (K > 0) {
                if (!newDict.empty() || K < SizeOfDict(cache)) {
                    const double t0 = ticks();
                    EncodeDynamicDict(dic, ctx, cache, newDict, segment, currentDic, K);
                    p.t_dict += ticks() - t0;
                    currentDic = segment++;
                    Update_Dicts(cache, newDict);
                }
            } else if (components > 0) {
                auto fresh = std::make_unique<SymbolDict>(std::move(newDict));
                writeDict(*fresh);
                cache.push_back(std::move(fresh));
            }
        }
        if (components == 0) {
            emptyStripeEnds.push_back(static_cast<uint32_t>(first + rows));
            return;
        }
        const double t0 = ticks();
        EncodeText(data, ctx, cache, text, segment++, currentDic, static_cast<uint32_t>(p.width),
            static_cast<uint32_t>(rows), static_cast<uint32_t>(first), pageNumber, stripeCounter % 2);
        p.t_text += ticks() - t0;
        EndOfStripe(data, static_cast<uint32_t>(first + rows), segment++, pageNumber);
    }

    void run()
    {
        for (uint32_t pageNumber = 1; pageNumber <= p.num_pages && pageNumber != 0; ++pageNumber) {
            Bitmap page = LoadRAW(p.pixels, p.width, p.height);
            // Two stripes of half the page, the second one row shorter for an odd
            // height; a page taller than twice the largest stripe the page information
            // can announce gets more stripes of that largest size.
            const int H = std::min(p.height / 2 + p.height % 2, MAX_STRIPE_ROWS);
            EncodePageInfoSegment(data, static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height), 0,
                segment++, static_cast<uint32_t>(H), pageNumber);
            emptyStripeEnds.clear();
            SymbolCache cache;
            for (int r = 0; r < p.height;) {
                const int rows = std::min(H, p.height - r);
                stripe(page, cache, r, rows, pageNumber);
                r += rows;
                ++stripeCounter;
            }
            ++segment; // one number is skipped between pages
        }
        p.cache_budget = budget > INT32_MAX ? INT32_MAX : static_cast<int32_t>(budget);
    }
};

} // namespace
} // namespace jb2

void Init_times(JB2_ENCODE_PARAMS* params)
{
    if (params == nullptr) return;
    params->t_extract = params->t_build = params->t_dict = params->t_text = params->t_textdata
        = params->t_refine = 0;
}

double JB2_encode_mpms_DynamSymbolCaching(JB2_ENCODE_PARAMS* params)
{
    using namespace jb2;
    if (params == nullptr) return 1.0;
    JB2_ENCODE_PARAMS& p = *params;
    if (p.refinement) p.arithmetic = 1;
    Init_times(&p);
    p.reserved3 = 0;
    p.pdf_output = 0;
    p.usage_slots = p.num_pages > INT32_MAX / 2 ? INT32_MAX : static_cast<int32_t>(2 * p.num_pages);
    p.dic_length = 0;
    p.data_length = 0;
    p.status = JB2_OK;
    const char* problem = nullptr;
    if (p.pixels == nullptr || p.dic_buffer == nullptr || p.data_buffer == nullptr)
        problem = "no pixels or no output buffer";
    else if (p.width < 1 || p.height < 1)
        problem = "the image has no pixels";
    else if (p.dic_capacity < 0 || p.data_capacity < 0)
        problem = "a negative buffer capacity";
    if (problem != nullptr) {
        std::fprintf(stderr, "JB2_encode: %s\n", problem);
        p.status = JB2_ERR_PARAMS;
        return 1.0;
    }
    try {
        Encoder e(p);
        e.run();
        p.dic_length = static_cast<int32_t>(e.dic.position());
        p.data_length = static_cast<int32_t>(e.data.position());
        return 0.0;
    } catch (const Jb2Error& err) {
        p.status = err.status();
        std::fprintf(stderr, "JB2_encode: %s\n", err.what());
    } catch (const std::bad_alloc&) {
        p.status = JB2_ERR_NO_MEMORY;
        std::fprintf(stderr, "JB2_encode: out of memory\n");
    } catch (const std::exception& err) {
        p.status = JB2_ERR_INTERNAL;
        std::fprintf(stderr, "JB2_encode: %s\n", err.what());
    }
    p.dic_length = 0;
    p.data_length = 0;
    return 1.0;
}
