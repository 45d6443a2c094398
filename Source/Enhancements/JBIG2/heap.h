// A binary max-heap of {key, value, payload} entries: the largest key at index 0, the
// children of entry i at 2i + 1 and 2i + 2. Equal keys are never reordered: an entry
// rises only above a strictly smaller parent and a child rises only when strictly greater,
// the left child looked at first. The symbol cache picks its symbols with it, and this
// tie order decides which of equally recent symbols stay.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace jb2 {

template <typename Payload>
class Heap {
public:
    struct Entry {
        float key;
        int value;
        Payload payload;
    };

    Heap() { entries_.reserve(1024); }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }

    void insert(float key, Payload payload, int value)
    {
        entries_.push_back({key, value, payload});
        size_t i = entries_.size() - 1;
        Entry e = entries_[i];
        while (i > 0 && key > entries_[(i - 1) / 2].key) {
            entries_[i] = entries_[(i - 1) / 2];
            i = (i - 1) / 2;
        }
        entries_[i] = e;
    }

    // Removes the entry with the largest key; false for an empty heap.
    bool popMax(Entry& out)
    {
        if (entries_.empty()) return false;
        out = entries_[0];
        entries_[0] = entries_.back();
        entries_.pop_back();
        siftDown(0);
        return true;
    }

    // Restores the order below entry i after its key became smaller.
    void siftDown(size_t i)
    {
        for (;;) {
            size_t largest = i, l = 2 * i + 1, r = 2 * i + 2;
            if (l < entries_.size() && entries_[l].key > entries_[largest].key) largest = l;
            if (r < entries_.size() && entries_[r].key > entries_[largest].key) largest = r;
            if (largest == i) return;
            std::swap(entries_[i], entries_[largest]);
            i = largest;
        }
    }
    // Releases the entries.
    void release() { std::vector<Entry>().swap(entries_); }

private:
    std::vector<Entry> entries_;
};

// ---- the heap under the names of the encoder's C interface: entries {key, value, int*
// payload}, as the symbol cache keys its symbols' export cells ----
using heap = Heap<int*>;

// An empty heap with room for 1024 entries; 1 (after "==> malloc() error" on standard
// error) when that room cannot be had.
int initialize_heap(heap* h);
// 0, or 1 (after "\nError: Cannot allocate for heap, size : <entries>" on standard
// output) when the heap cannot grow; it is then unchanged.
int heap_insert(heap* h, float key, int* payload, int value);
// 0 for an empty heap; otherwise removes the entry with the largest key, stores its
// payload in *payloadOut and returns its value.
int get_heap_max(heap* h, int** payloadOut);
// Restores the order below entry index (ignored when outside the heap).
void maintain_heap(heap* h, int index);
// Releases the entries; the heap is empty afterwards.
void free_heap(heap* h);

} // namespace jb2
