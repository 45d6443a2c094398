#include "Fonts/SubsetRanges.h"

#include "Fonts/SfntFace.h"

#include <algorithm>

std::vector<int> SubsetRanges::compactRanges(const std::list<std::vector<int>>& ranges)
{
    std::vector<std::pair<int, int>> list;
    for (const std::vector<int>& v : ranges) {
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            const int lo = std::max(0, std::min(v[k], v[k + 1]));
            const int hi = std::min(0xFFFF, std::max(v[k], v[k + 1]));
            list.emplace_back(lo, hi);
        }
    }
    for (size_t j = 0; j + 1 < list.size(); ++j) {
        for (size_t m = j + 1; m < list.size();) {
            if (list[j].first <= list[m].second && list[m].first <= list[j].second) {
                list[j].first = std::min(list[j].first, list[m].first);
                list[j].second = std::max(list[j].second, list[m].second);
                list.erase(list.begin() + static_cast<long>(m));
            } else {
                ++m;
            }
        }
    }
    std::vector<int> flat;
    for (const auto& r : list) {
        flat.push_back(r.first);
        flat.push_back(r.second);
    }
    return flat;
}

void SubsetRanges::addRangeUni(SfntFace& face, const std::list<std::vector<int>>& ranges, bool fontSpecific,
    const std::shared_ptr<UsedGlyphs>& used, bool includeMetrics, bool subsetting)
{
    if (subsetting || !used) return;
    if (ranges.empty() && face.sfntOffset <= 0) return;
    const std::vector<int> flat = ranges.empty() ? std::vector<int>{0, 0xFFFF} : compactRanges(ranges);
    const SfntFace::CharMap* map = &face.winMap;
    if ((fontSpecific && !face.macMap.empty()) || face.winMap.empty()) map = &face.macMap;
    for (const auto& entry : *map) {
        const int code = entry.first, glyph = entry.second.first;
        if (used->count(glyph)) continue;
        bool inRange = false;
        for (size_t k = 0; k + 1 < flat.size() && !inRange; k += 2)
            inRange = flat[k] <= code && code <= flat[k + 1];
        if (!inRange) continue;
        (*used)[glyph]
            = includeMetrics ? std::vector<int>{glyph, entry.second.second, code} : std::vector<int>();
    }
}
