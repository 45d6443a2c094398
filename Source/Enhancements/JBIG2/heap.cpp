#include "heap.h"

#include <cstdio>
#include <new>

namespace jb2 {

int initialize_heap(heap* h)
{
    if (h == nullptr) return 1;
    try {
        *h = heap();
    } catch (const std::bad_alloc&) {
        h->release();
        std::fprintf(stderr, "==> malloc() error\n");
        return 1;
    }
    return 0;
}

int heap_insert(heap* h, float key, int* payload, int value)
{
    if (h == nullptr) return 1;
    try {
        h->insert(key, payload, value);
    } catch (const std::bad_alloc&) {
        std::printf("\nError: Cannot allocate for heap, size : %zu\n", 2 * h->size());
        return 1;
    }
    return 0;
}

int get_heap_max(heap* h, int** payloadOut)
{
    heap::Entry e;
    if (h == nullptr || !h->popMax(e)) return 0;
    if (payloadOut != nullptr) *payloadOut = e.payload;
    return e.value;
}

void maintain_heap(heap* h, int index)
{
    if (h != nullptr && index >= 0 && static_cast<size_t>(index) < h->size())
        h->siftDown(static_cast<size_t>(index));
}

void free_heap(heap* h)
{
    if (h != nullptr) h->release();
}

} // namespace jb2
