// The JBIG2 encoder's entries when memory runs out: each allocating entry, with each of
// its allocations failing in turn, reports the failure, leaves what it was given as it
// was (or empty) and keeps nothing; the whole encoder returns its out-of-memory status
// (or, where it can do without the memory, its exact output), and the next call gives
// exactly the output of an undisturbed one.
//
// This executable replaces the global allocation functions: while armed, the
// allocation numbered failAt throws (or, for the nothrow forms, returns null).
#include "Jbig2Fixtures.h"

#include "Enhancements/JBIG2/arithmetic.h"
#include "Enhancements/JBIG2/heap.h"
#include "Enhancements/JBIG2/huffman.h"
#include "Enhancements/JBIG2/mmr.h"
#include "Enhancements/JBIG2/marklist.h"
#include "Enhancements/JBIG2/symb.h"
#include "Enhancements/MRC/mmr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

namespace {
bool armed = false;
long allocations = 0;
long failAt = -1;

__attribute__((noinline)) void* take(std::size_t n)
{
    if (armed && allocations++ == failAt) return nullptr;
    return std::malloc(n ? n : 1);
}
__attribute__((noinline)) void give(void* p)
{
    std::free(p);
}
} // namespace

void* operator new(std::size_t n)
{
    void* p = take(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n)
{
    void* p = take(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return take(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return take(n);
}
void operator delete(void* p) noexcept
{
    give(p);
}
void operator delete[](void* p) noexcept
{
    give(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    give(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    give(p);
}

namespace {

using namespace jb2;

// Runs call unarmed to count its allocations, then once with each of them failing;
// check(failed run) says what went wrong, "" when the failure was handled.
void eachAllocationFails(const char* name, const std::function<void()>& setUp,
    const std::function<void()>& call, const std::function<std::string()>& check)
{
    SCOPED_TRACE(name);
    setUp();
    allocations = 0;
    armed = true;
    call();
    armed = false;
    const long total = allocations;
    EXPECT_GT(total, 0) << "no allocation to fail";
    for (long k = 0; k < total; ++k) {
        setUp();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        allocations = 0;
        failAt = k;
        armed = true;
        call();
        armed = false;
        failAt = -1;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const std::string problem = check();
        EXPECT_EQ(problem, "") << "allocation " << k << " of " << total;
    }
}

Bitmap stripeOf(int w, int h)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 3 + y / 2) % 3 == 0 && x % 3 != 2) b.set(x, y);
    return b;
}

TEST(Jbig2Memory, EveryAllocatingEntryReportsAFailedAllocation)
{
    Bitmap b;
    int result = 0;
    const auto emptyAfterFailure
        = [&] { return result == 1 && b.empty() ? "" : "not refused, or pixels kept"; };
    const std::vector<unsigned char> raw(40 * 9, 1);
    eachAllocationFails(
        "CreateBMP", [&] { b = Bitmap(); }, [&] { result = CreateBMP(&b, 40, 9, 1); }, emptyAfterFailure);
    eachAllocationFails(
        "LoadRAW", [&] { b = Bitmap(); }, [&] { result = LoadRAW(raw.data(), &b, 40, 9); },
        emptyAfterFailure);
    Bitmap* made = nullptr;
    eachAllocationFails(
        "pbm_alloc",
        [&] {
            delete made;
            made = nullptr;
        },
        [&] { made = pbm_alloc(40, 9); }, [&] { return made == nullptr ? "" : "a bitmap came back"; });

    wyr_test::TempDir dir;
    jb2_test::Page page(40, 9);
    page.set(3, 4);
    jb2_test::writePbm(dir.file("p.pbm"), page);
    if (wyr_test::haveTool("convert")
        && wyr_test::run("convert " + wyr_test::shellQuote(dir.file("p.pbm"))
               + " -type bilevel BMP3:" + wyr_test::shellQuote(dir.file("p.bmp")))
            == 0) {
        const std::string path = dir.file("p.bmp");
        eachAllocationFails(
            "LoadBMP", [&] { b = Bitmap(); }, [&] { result = LoadBMP(path.c_str(), &b); }, emptyAfterFailure);
    }

    marklist head = nullptr;
    marklist_node* node = nullptr;
    eachAllocationFails(
        "marklist_add", [&] { marklist_free(&head); },
        [&] {
            Mark m;
            node = marklist_add(&head, std::move(m));
        },
        [&] { return node == nullptr && head == nullptr ? "" : "a node came back"; });
    Mark stripe;
    int count = 0;
    eachAllocationFails(
        "extract_all_marks_num",
        [&] {
            marklist_free(&head);
            marklist_add(&head, Mark());
            stripe.bitmap = stripeOf(30, 7);
        },
        [&] { head = extract_all_marks_num(head, &stripe, 1, 8, &count); },
        [&] { return count == -1 && marklist_length(head) == 1 ? "" : "marks of a failed call kept"; });
    marklist_free(&head);

    boundary bd;
    eachAllocationFails(
        "boundary_trace_inside8",
        [&] {
            boundary_init(&bd);
            stripe.bitmap = stripeOf(30, 7);
        },
        [&] { result = boundary_trace_inside8(&stripe, &bd, 0, 0); },
        [&] { return result == 1 ? "" : "not refused"; });
    boundary_free(&bd);
    Mark target;
    eachAllocationFails(
        "marktype_fillextract8",
        [&] {
            stripe.bitmap = stripeOf(30, 7);
            target.bitmap = Bitmap(30, 7);
        },
        [&] { result = marktype_fillextract8(&stripe, &target, 0, 0, 0, 0, 1, 0); },
        [&] { return result == 1 ? "" : "not refused"; });
    eachAllocationFails(
        "marktype_alloc", [&] { target = Mark(); }, [&] { result = marktype_alloc(&target, 5, 5); },
        [&] { return result == 1 && target.bitmap.empty() ? "" : "not refused"; });

    heap h;
    int cell = 0;
    eachAllocationFails(
        "initialize_heap", [&] { free_heap(&h); }, [&] { result = initialize_heap(&h); },
        [&] { return result == 1 && h.empty() ? "" : "not refused"; });
    eachAllocationFails(
        "heap_insert",
        [&] {
            free_heap(&h);
            heap_insert(&h, 1, &cell, 1);
        },
        [&] { result = heap_insert(&h, 2, &cell, 2); },
        [&] { return result == 1 && h.size() == 1 ? "" : "not refused, or the heap changed"; });
    free_heap(&h);

    SymbolDict dict;
    Mark mark;
    Symbol* sym = nullptr;
    eachAllocationFails(
        "AddSymb2Dic",
        [&] {
            dict = SymbolDict();
            mark = Mark();
            mark.width = mark.height = 3;
            mark.bitmap = Bitmap(3, 3);
        },
        [&] { sym = AddSymb2Dic(&dict, &mark, 2, 0); },
        [&] {
            return sym == nullptr && dict.empty() && dict.classes.empty() ? "" : "the dictionary changed";
        });
    TextList text;
    Bitmap refined;
    eachAllocationFails(
        "AddSymb2TxtList_R",
        [&] {
            FreeSymbolList(&text);
            refined = Bitmap(2, 2);
        },
        [&] { result = AddSymb2TxtList_R(&text, nullptr, 3, 4, &refined, 0, 0, 1); },
        [&] {
            return result == 1 && text.empty() && refined.width() == 2 ? ""
                                                                       : "not refused, or the bitmap lost";
        });
    SymbolDict* newDict = nullptr;
    TextEntry* entry = nullptr;
    eachAllocationFails(
        "InitSymbolDictionary", [&] { FreeSymbolDic(&newDict); }, [&] { newDict = InitSymbolDictionary(); },
        [&] { return newDict == nullptr ? "" : "a dictionary came back"; });
    eachAllocationFails(
        "InitText2Encode",
        [&] {
            delete entry;
            entry = nullptr;
        },
        [&] { entry = InitText2Encode(); }, [&] { return entry == nullptr ? "" : "an entry came back"; });

    ArithCoder coder;
    eachAllocationFails(
        "arithmetic_coder_initialize", [] {}, [&] { result = arithmetic_coder_initialize(&coder); },
        [&] { return result == 1 && coder.released() ? "" : "not refused"; });
    const unsigned char row[1] = {0x80};
    const unsigned char* rows[1] = {row};
    eachAllocationFails(
        "arithmetic_coder_BMP", [&] { arithmetic_coder_initialize(&coder); },
        [&] { result = arithmetic_coder_BMP(&coder, rows, 1, 1); },
        [&] { return result == 1 ? "" : "not refused"; });
}

TEST(Jbig2Memory, TheEncoderReportsNoMemoryAndTheNextCallIsExact)
{
    jb2_test::Page page(60, 24);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if ((x / 4 + y / 3) % 4 == 0 && (x + y) % 5 != 0) page.set(x, y);
    for (bool huffman : {false, true}) {
        SCOPED_TRACE(huffman ? "huffman" : "arithmetic");
        const jb2_test::Encoded reference = jb2_test::encode(page, huffman, 4096, 4096);
        ASSERT_EQ(reference.result, 0.0);
        std::vector<unsigned char> dic(4096), data(4096);
        JB2_ENCODE_PARAMS p;
        const auto setUp = [&] {
            JB2_composerParams(
                &p, page.width, page.height, page.px.data(), dic.data(), 4096, data.data(), 4096);
            if (huffman) p.arithmetic = p.refinement = 0;
        };
        double r = 0;
        eachAllocationFails(
            "JB2_encode_mpms_DynamSymbolCaching", setUp, [&] { r = JB2_encode_mpms_DynamSymbolCaching(&p); },
            [&] {
                // A sort that gets no scratch memory sorts in place: the output is still exact.
                if (r == 0.0)
                    return std::vector<unsigned char>(dic.begin(), dic.begin() + p.dic_length)
                                == reference.dic
                            && std::vector<unsigned char>(data.begin(), data.begin() + p.data_length)
                                == reference.page
                        ? ""
                        : "a success with other output";
                return r == 1.0 && p.status == JB2_ERR_NO_MEMORY && p.dic_length == 0 && p.data_length == 0
                    ? ""
                    : "not reported as out of memory";
            });
        const jb2_test::Encoded again = jb2_test::encode(page, huffman, 4096, 4096);
        ASSERT_EQ(again.result, 0.0);
        EXPECT_EQ(again.dic, reference.dic);
        EXPECT_EQ(again.page, reference.page);
    }
}

} // namespace
