// A binary max-heap of {key, value, payload} entries: the largest key at index 0, the
// children of entry i at 2i + 1 and 2i + 2. Equal keys are never reordered: an entry
// rises only above a strictly smaller parent and a child rises only when strictly greater,
// the left child looked at first. The symbol cache picks its symbols with it, and this
// tie order decides which of equally recent symbols stay.
#pragma once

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

private:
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

    std::vector<Entry> entries_;
};

} // namespace jb2
