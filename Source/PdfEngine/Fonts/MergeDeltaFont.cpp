#include "Fonts/MergeDeltaFont.h"

#include "Fonts/TTF.h"
#include "Fonts/TTFSubSet.h"

#include <algorithm>
#include <memory>

namespace {

using GlyphData = std::map<int, _deltaLocaToGlyphdata>;

// The delta's codes come in where the target has none or a code without an advance
// (a code of a glyph the target does not carry); a Windows code without an advance
// in the delta too is left out.
void mergeCodes(SfntFace::CharMap& target, const SfntFace::CharMap& delta, bool withAdvanceOnly)
{
    for (const auto& entry : delta) {
        auto found = target.find(entry.first);
        if (found == target.end()) {
            if (!withAdvanceOnly || entry.second.second != 0) target.insert(entry);
        } else if (found->second.second == 0 && entry.second.second != 0) {
            found->second = entry.second;
        }
    }
}

void mergeFaces(SfntFace& target, const SfntFace& delta)
{
    // Expanding the delta reads and checks all of its tables, so that a damaged delta
    // is refused before the target changes.
    TTFSubSet expanded("embedded.ttf", delta.getFullFont(), 0, std::make_shared<UsedGlyphs>(),
        delta.sfntOffset, false, true, {}, {});
    expanded.ParseFontInToTables();
    const std::vector<int64_t>& loca = expanded.subsetLoca();
    const std::vector<char>& glyf = expanded.subsetGlyf();

    // The outlines of the glyphs the target does not carry yet.
    auto added = std::make_shared<GlyphData>();
    for (int g : delta.deltaGlyphs) {
        if (std::binary_search(target.deltaGlyphs.begin(), target.deltaGlyphs.end(), g)) continue;
        _deltaLocaToGlyphdata& entry = (*added)[g];
        entry.glyph = g;
        if (static_cast<size_t>(g) + 1 < loca.size() && loca[g] < loca[g + 1]
            && loca[g + 1] <= expanded.subsetGlyfLength())
            entry.data.assign(glyf.begin() + loca[g], glyf.begin() + loca[g + 1]);
    }

    mergeCodes(target.winMap, delta.winMap, true);
    mergeCodes(target.macMap, delta.macMap, false);
    mergeCodes(target.ucs4Map, delta.ucs4Map, false);

    if (target.advanceWidths.size() < delta.advanceWidths.size())
        target.advanceWidths.resize(delta.advanceWidths.size(), 0);
    for (size_t g = 0; g < delta.advanceWidths.size(); ++g)
        if (target.advanceWidths[g] == 0) target.advanceWidths[g] = delta.advanceWidths[g];
    // Glyphs looked up before the merge keep their cached metrics, with the advance now known.
    for (auto& cached : target.metricsCache) {
        SfntFace::Metrics& m = cached.second;
        if (m.second == 0 && m.first >= 0 && static_cast<size_t>(m.first) < target.advanceWidths.size())
            m.second = target.advanceWidths[m.first];
    }

    // A box the target lacks, or holds only as a copy of .notdef's, comes from the delta.
    const std::vector<int> notdef = target.glyphBoxes.empty() ? std::vector<int>() : target.glyphBoxes[0];
    if (target.glyphBoxes.size() < delta.glyphBoxes.size()) target.glyphBoxes.resize(delta.glyphBoxes.size());
    for (size_t g = 0; g < delta.glyphBoxes.size(); ++g) {
        const std::vector<int>& box = delta.glyphBoxes[g];
        if (!box.empty() && (target.glyphBoxes[g].empty() || target.glyphBoxes[g] == notdef))
            target.glyphBoxes[g] = box;
    }

    // An ordinary face holds every glyph already.
    if (added->empty() || !target.isDeltaFont()) return;
    for (const auto& entry : *added)
        target.deltaGlyphs.push_back(entry.first);
    std::sort(target.deltaGlyphs.begin(), target.deltaGlyphs.end());
    target.deltaGlyphCount = static_cast<int32_t>(target.deltaGlyphs.size());
    // The latest merge comes first: the subsetter walks the lists in order.
    target.deltaGlyphMaps.push_front(added);
    _deltaData data;
    data.loca.assign(loca.begin(), loca.end());
    data.maxp = delta.maxp;
    data.maxp.numGlyphs = delta.maxGlyphIndexUsed;
    data.hmtx = expanded.subsetHmtx();
    target.deltaDataList.push_front(std::move(data));
    target.maxGlyphIndexUsed = std::max(target.maxGlyphIndexUsed, delta.maxGlyphIndexUsed);
}

} // namespace

bool MergeDeltaFont(PdfBaseFont* target, PdfBaseFont* delta) noexcept
{
    TTF* into = dynamic_cast<TTF*>(target);
    TTF* from = dynamic_cast<TTF*>(delta);
    if (into == nullptr || from == nullptr) return false;
    if (into == from) return true;
    try {
        mergeFaces(into->face, from->face);
        return true;
    } catch (...) {
        return false;
    }
}
