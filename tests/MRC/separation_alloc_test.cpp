// The separator when memory runs out at any of its allocations: the call fails with 0,
// leaves the layers untouched and frees what it took, and the next call (the working
// state is process-wide) gives exactly the layers of an undisturbed run.
//
// This executable links its own MEM_ALLOC and MEM_FREE in place of the library's.
#include "Enhancements/MRC/mrc.h"

#include "SeparationFixtures.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {
long allocations = 0; // allocations since the counter was reset
long failAt = -1;     // the allocation that fails, -1 for none
long outstanding = 0; // blocks not yet freed
} // namespace

void* MEM_ALLOC(std::size_t size)
{
    if (allocations++ == failAt) return nullptr;
    void* p = std::calloc(size == 0 ? 1 : size, 1);
    if (p != nullptr) ++outstanding;
    return p;
}

void MEM_FREE(void* p)
{
    if (p == nullptr) return;
    --outstanding;
    std::free(p);
}

namespace {

using namespace separation;

TEST(SeparatorMemory, EveryFailedAllocationFailsCleanlyAndTheNextCallWorks)
{
    // Text beside a picture, so that the non-text erase fill (and its stack) runs.
    Image page = textPage(420, 300, 3, 240, {10, 10, 10});
    std::mt19937 rng(1);
    for (int y = 30; y < 120; ++y)
        for (int x = 250; x < 400; ++x)
            for (int c = 0; c < 3; ++c)
                page.at(x, y)[c] = static_cast<unsigned char>(rng() % 200);

    allocations = 0;
    failAt = -1;
    const Layers reference = separate(page);
    ASSERT_EQ(reference.result, 1);
    const long total = allocations;
    // Four working images, the paper map, the class and dark maps, the fill stack.
    EXPECT_EQ(total, 8);
    EXPECT_EQ(outstanding, 0);
    ASSERT_GT(std::count(reference.mask.begin(), reference.mask.end(), 1), 0);

    for (long k = 0; k < total; ++k) {
        std::vector<unsigned char> bg(reference.bg.size(), 0xAB), fg(reference.fg.size(), 0xAB),
            mask(reference.mask.size(), 0xAB);
        allocations = 0;
        failAt = k;
        EXPECT_EQ(fnMRC_Encoder(page.pixels.data(), page.width, page.height, 3, 2, 6, bg.data(), fg.data(),
                      mask.data()),
            0)
            << "allocation " << k;
        EXPECT_EQ(outstanding, 0) << "allocation " << k << ": everything taken is freed";
        for (const auto* v : {&bg, &fg, &mask})
            EXPECT_TRUE(std::all_of(v->begin(), v->end(), [](unsigned char b) { return b == 0xAB; }))
                << "allocation " << k << ": a layer was touched";

        failAt = -1;
        const Layers again = separate(page);
        ASSERT_EQ(again.result, 1) << "after allocation " << k;
        EXPECT_TRUE(again.mask == reference.mask && again.bg == reference.bg && again.fg == reference.fg)
            << "after allocation " << k << ": the layers differ from an undisturbed run";
    }
}

} // namespace
