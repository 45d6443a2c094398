// The sfnt fuzz entry: the bytes as a font file (and, for a collection, as its first
// two faces) through the parser, the queries on what it read, and the subsetter
// with each of its table lists, whose output is parsed again; a delta font is also
// merged into a font of the first half of its glyphs, and the merged font expanded
// and parsed again. Shared by the
// libFuzzer target (sfnt_fuzz.cpp) and the regression test that replays the seeds
// and the crash files.
#pragma once

#include "Fonts/MergeDeltaFont.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/SfntFace.h"
#include "Fonts/TTF.h"
#include "Fonts/TTFSubSet.h"
#include "Fonts/ToUnicodeCMap.h"
#include "ObjectModel/PdfStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The earlier piece: the font with its 'dttf' list cut to the first half; the later
// piece: the whole font.
inline void wyrFuzzDeltaMerge(const std::vector<unsigned char>& bytes, const SfntFace& face)
{
    if (!face.isDeltaFont() || face.sfntOffset != 0) return;
    std::vector<unsigned char> half = bytes, whole = bytes;
    const size_t count = face.tables.at("dttf").first + 16;
    const int listed = (static_cast<int>(face.deltaGlyphs.size()) + 1) / 2;
    half[count] = static_cast<unsigned char>(listed >> 8);
    half[count + 1] = static_cast<unsigned char>(listed & 0xFF);
    std::unique_ptr<PdfBaseFont> target(
        PdfBaseFont::Create("fuzz.ttf", "Identity-H", true, false, half, nullptr));
    std::unique_ptr<PdfBaseFont> later(
        PdfBaseFont::Create("fuzz.ttf", "Identity-H", true, false, whole, nullptr));
    if (!target || !later || !MergeDeltaFont(target.get(), later.get())) return;
    const SfntFace& merged = static_cast<TTF*>(target.get())->sfnt();
    try {
        TTFSubSet subset(merged.fileName, merged.getFullFont(), 0, std::make_shared<UsedGlyphs>(), 0, false,
            false, merged.deltaGlyphMaps, merged.deltaDataList);
        const std::string out = subset.ParseFontInToTables();
        SfntFace again;
        again.ParseFontInToTables(std::vector<unsigned char>(out.begin(), out.end()));
    } catch (const char*) {
    }
}

inline void wyrFuzzSfntFace(const std::vector<unsigned char>& bytes, const std::string& collectionIndex)
{
    SfntFace face;
    face.fileName = "fuzz.ttf";
    face.collectionIndex = collectionIndex;
    try {
        face.ParseFontInToTables(bytes);
    } catch (const char*) {
        return;
    }
    auto used = std::make_shared<UsedGlyphs>();
    for (int code : {0x20, 0x41, 0x42, 0xE9, 0x4E2D, 0x1F600}) {
        const SfntFace::Metrics m = face.readCharTTMetrics(code);
        if (m.first != 0) (*used)[m.first] = {m.first, m.second, code};
    }
    for (int glyph : {0, 1, 3, face.numGlyphs() - 1}) {
        int code = 0;
        face.readGlyphTTMetrics(glyph, code);
        (*used)[glyph >= 0 ? glyph : 0];
    }
    std::vector<int> box;
    face.readCharBBoxRaw(0x41, "A", box);
    face.getKerning(0x41, 0x56);
    std::vector<std::string> pages;
    face.enumSupportedCP(pages);
    std::vector<std::vector<int>> entries;
    for (const auto& e : *used)
        if (e.second.size() == 3) entries.push_back(e.second);
    PdfElem::release(ToUnicodeCMap::getToUnicode(entries));
    for (int list = 0; list < 3; ++list) {
        try {
            TTFSubSet subset(
                face.fileName, face.getFullFont(), 0, used, face.sfntOffset, list > 0, list > 1, {}, {});
            const std::string out = subset.ParseFontInToTables();
            if (list > 0) {
                SfntFace again;
                again.ParseFontInToTables(std::vector<unsigned char>(out.begin(), out.end()));
            }
        } catch (const char*) {
        }
    }
    wyrFuzzDeltaMerge(bytes, face);
}

inline int wyrFuzzSfnt(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    if (size >= 4 && std::string(reinterpret_cast<const char*>(data), 4) == "ttcf") {
        wyrFuzzSfntFace(bytes, "0");
        wyrFuzzSfntFace(bytes, "1");
    } else {
        wyrFuzzSfntFace(bytes, "");
    }
    return 0;
}
