// The second half of the parse of SfntFace: advance widths ('hmtx'), character maps
// ('cmap' formats 0, 4, 6 and 12), glyph boxes ('loca', 'glyf'), and the queries on
// them.
#include "Fonts/SfntFace.h"

#include <algorithm>

const std::vector<std::string>& SfntFace::codePageNames()
{
    // OS/2 ulCodePageRange1 and 2, bits 0-63 (OpenType 1.9, 'OS/2' table).
    static const std::vector<std::string> names = {"1252 Latin 1", "1250 Latin 2: Eastern Europe",
        "1251 Cyrillic", "1253 Greek", "1254 Turkish", "1255 Hebrew", "1256 Arabic", "1257 Windows Baltic",
        "1258 Vietnamese", "", "", "", "", "", "", "", "874 Thai", "932 JIS/Japan",
        "936 Chinese: Simplified chars--PRC and Singapore", "949 Korean Wansung",
        "950 Chinese: Traditional chars--Taiwan and Hong Kong", "1361 Korean Johab", "", "", "", "", "", "",
        "", "Macintosh Character Set (US Roman)", "OEM Character Set", "Symbol Character Set", "", "", "", "",
        "", "", "", "", "", "", "", "", "", "", "", "", "869 IBM Greek", "866 MS-DOS Russian",
        "865 MS-DOS Nordic", "864 Arabic", "863 MS-DOS Canadian French", "862 Hebrew", "861 MS-DOS Icelandic",
        "860 MS-DOS Portuguese", "857 IBM Turkish", "855 IBM Cyrillic; primarily Russian", "852 Latin 2",
        "775 MS-DOS Baltic", "737 Greek; former 437 G", "708 Arabic; ASMO 708", "850 WE/Latin 1", "437 US"};
    return names;
}

void SfntFace::parseGlyphWidths()
{
    const auto& h = required("hmtx");
    reader.rfMoveTo(h.first);
    advanceWidths.clear();
    if (!isDeltaFont()) {
        advanceWidths.resize(hhea.numberOfHMetrics);
        for (int i = 0; i < hhea.numberOfHMetrics; ++i) {
            advanceWidths[i] = scale(reader.readU_Short());
            reader.skip(2);
        }
        return;
    }
    // A delta font holds one pair per listed glyph, in list order; the glyphs it does
    // not carry have no advance.
    DeltaTables::checkHmtx(deltaHeader(), h.second);
    advanceWidths.assign(maxGlyphIndexUsed + 1, 0);
    for (int g : deltaGlyphs) {
        advanceWidths[g] = scale(reader.readU_Short());
        reader.skip(2);
    }
}

int SfntFace::parseGlyphWidth(int glyph) const
{
    if (advanceWidths.empty()) return 0;
    if (glyph >= 0 && glyph < static_cast<int>(advanceWidths.size())) return advanceWidths[glyph];
    // A delta font does not carry the glyphs above its table.
    if (isDeltaFont()) return 0;
    return advanceWidths.back(); // glyphs beyond numberOfHMetrics share the last advance
}

void SfntFace::parseCMaps()
{
    const auto& c = required("cmap");
    const int cmapEnd = c.first + c.second;
    reader.rfMoveTo(c.first + 2);
    const int numTables = reader.readU_Short();
    symbolic = false;
    int32_t mac10 = 0, win31 = 0, sym30 = 0, ucs310 = 0;
    cmapCodePage = 0;
    for (int i = 0; i < numTables; ++i) {
        const int platform = reader.readU_Short();
        const int encoding = reader.readU_Short();
        const int32_t offset = reader.read4Byte();
        if (platform == 3) {
            static const int codePages[] = {0, 0, 932, 936, 950, 949, 1361};
            if (encoding == 0) {
                symbolic = true;
                sym30 = offset;
            } else if (encoding >= 1 && encoding <= 6) {
                // A later Windows subtable replaces an earlier one only when it can
                // be read (format 4): a collection whose (3,3) subtable is in format
                // 2 keeps its (3,1) Unicode map.
                const int at = reader.getFilePointer();
                int format = -1;
                if (offset > 0 && offset < c.second - 1) {
                    reader.rfMoveTo(c.first + offset);
                    format = reader.readU_Short();
                }
                reader.rfMoveTo(at);
                if (win31 > 0 && format != 4) continue;
                win31 = offset;
                if (encoding > 1) cmapCodePage = codePages[encoding];
            } else if (encoding == 10) {
                ucs310 = offset;
            }
        } else if (platform == 1 && encoding == 0) {
            mac10 = offset;
        }
    }
    // Offsets count from the start of 'cmap'; only offsets inside the table count.
    auto formatAt = [&](int32_t offset) {
        if (offset <= 0 || offset >= c.second) return -1;
        reader.rfMoveTo(c.first + offset);
        return reader.readU_Short();
    };
    int format = formatAt(mac10);
    if (format == 0) parseF_0(macMap);
    if (format == 4) parseF_4(macMap, cmapEnd);
    if (format == 6) parseF_6(macMap);
    if (formatAt(win31) == 4) {
        parseF_4(winMap, cmapEnd);
        if (cmapCodePage > 0) ConvertCMapToUnicode(&winMap, cmapCodePage);
    }
    if (formatAt(sym30) == 4) parseF_4(macMap, cmapEnd);
    format = formatAt(ucs310);
    if (format == 0) parseF_0(ucs4Map);
    if (format == 4) parseF_4(ucs4Map, cmapEnd);
    if (format == 6) parseF_6(ucs4Map);
    if (format == 12) parseF_12(ucs4Map, cmapEnd);
}

void SfntFace::ConvertCMapToUnicode(CharMap*, int) {}

void SfntFace::parseF_0(CharMap& map)
{
    reader.skip(4);
    for (int code = 0; code < 256; ++code)
        store(map, code, reader.readU_Byte());
}

void SfntFace::parseF_6(CharMap& map)
{
    reader.skip(4);
    const int firstCode = reader.readU_Short();
    const int entryCount = reader.readU_Short();
    for (int i = 0; i < entryCount; ++i)
        store(map, firstCode + i, reader.readU_Short());
}

void SfntFace::parseF_4(CharMap& map, int end)
{
    const int length = reader.readU_Short();
    reader.skip(2);
    const int segCount = reader.readU_Short() / 2;
    reader.skip(6);
    std::vector<int> endCode(segCount), startCode(segCount), idDelta(segCount), idRangeOffset(segCount);
    for (int& v : endCode)
        v = reader.readU_Short();
    reader.skip(2);
    for (int& v : startCode)
        v = reader.readU_Short();
    for (int& v : idDelta)
        v = reader.readU_Short();
    for (int& v : idRangeOffset)
        v = reader.readU_Short();
    const int arrayCount = length / 2 - 4 * segCount - 8;
    if (arrayCount < 0) throw "format 4 subtable too short";
    std::vector<int> glyphIds;
    if (!isDeltaFont()) {
        glyphIds.resize(arrayCount);
        for (int& v : glyphIds)
            v = reader.readU_Short();
    }
    // Segments do not overlap (OpenType 1.9, 'cmap' format 4), so together they
    // cover at most 65536 codes; a table whose segments claim more is refused rather
    // than walked.
    int64_t covered = 0;
    for (int i = 0; i < segCount; ++i)
        covered += std::max(0, endCode[i] - startCode[i] + 1);
    if (covered > 0x10000) throw "format 4 segments overlap";
    int consumed = 0;
    for (int i = 0; i < segCount; ++i) {
        for (int c = startCode[i]; c <= endCode[i] && c != 0xFFFF; ++c) {
            int glyph;
            if (isDeltaFont() && idRangeOffset[i] != 0 && idDelta[i] == 0) {
                // The glyph array is taken in code order, as far as it goes.
                if (consumed == arrayCount) continue;
                ++consumed;
                glyph = reader.readU_Short();
            } else if (idRangeOffset[i] != 0) {
                const int k = idRangeOffset[i] / 2 + i + c - segCount - startCode[i];
                if (k < 0 || k >= static_cast<int>(glyphIds.size())) continue;
                // 0 in the glyph array is the missing glyph; idDelta applies to the others.
                glyph = glyphIds[k] == 0 ? 0 : (glyphIds[k] + idDelta[i]) & 0xFFFF;
            } else {
                glyph = (c + idDelta[i]) & 0xFFFF;
            }
            const int key = symbolic && (c & 0xFF00) == 0xF000 ? (c & 0xFF) : c;
            store(map, key, glyph);
        }
    }
}

void SfntFace::parseF_12(CharMap& map, int end)
{
    reader.skip(2);
    reader.read4Byte(); // length
    reader.skip(4);
    const int64_t nGroups = static_cast<uint32_t>(reader.read4Byte());
    // Each group is 12 bytes; a count the table cannot hold is refused.
    if (nGroups * 12 > static_cast<int64_t>(end) - reader.getFilePointer())
        throw "format 12 groups past the table";
    // Groups do not overlap, so together they cover at most the 0x110000 code points;
    // more is refused rather than walked.
    const int groupsAt = reader.getFilePointer();
    int64_t covered = 0;
    for (int64_t g = 0; g < nGroups; ++g) {
        const int64_t start = static_cast<uint32_t>(reader.read4Byte());
        const int64_t last = static_cast<uint32_t>(reader.read4Byte());
        reader.skip(4);
        if (start > last) continue;
        if (last > 0x10FFFF) throw "format 12 group beyond U+10FFFF";
        covered += last - start + 1;
    }
    if (covered > 0x110000) throw "format 12 groups overlap";
    reader.rfMoveTo(groupsAt);
    for (int64_t g = 0; g < nGroups; ++g) {
        const int64_t start = static_cast<uint32_t>(reader.read4Byte());
        const int64_t last = static_cast<uint32_t>(reader.read4Byte());
        const int64_t startGlyph = static_cast<uint32_t>(reader.read4Byte());
        for (int64_t c = start; c <= last; ++c)
            store(
                map, static_cast<int>(c), static_cast<int>(static_cast<uint32_t>(startGlyph + (c - start))));
    }
}

void SfntFace::parseBoundingBoxes()
{
    const auto& h = required("head");
    reader.rfMoveTo(h.first + 50);
    const bool shortOffsets = reader.readShort() == 0;
    const auto* l = table("loca");
    if (l == nullptr) return;
    reader.rfMoveTo(l->first);
    std::vector<int64_t> offsets;
    if (isDeltaFont()) {
        // The expanded offsets: every glyph up to maxGlyphIndexUsed, those the font
        // does not carry empty.
        offsets
            = DeltaTables::expandLoca(reader, deltaHeader(), l->first, l->second, required("glyf").second);
    } else if (shortOffsets) {
        offsets.resize(l->second / 2);
        for (auto& v : offsets)
            v = reader.readU_Short() * 2;
    } else {
        offsets.resize(l->second / 4);
        for (auto& v : offsets)
            v = static_cast<uint32_t>(reader.read4Byte());
    }
    const auto& g = required("glyf");
    if (offsets.empty()) throw "empty loca";
    glyphBoxes.assign(offsets.size() - 1, std::vector<int>());
    for (size_t m = 0; m + 1 < offsets.size(); ++m) {
        if (offsets[m + 1] == offsets[m]) continue;
        // A glyph record must start inside 'glyf'.
        if (offsets[m] < 0 || offsets[m] + 10 > g.second) throw "glyph outside glyf";
        reader.rfMoveTo(static_cast<int>(g.first + offsets[m] + 2));
        std::vector<int>& box = glyphBoxes[m];
        box.resize(4);
        for (int& v : box)
            v = scale(reader.readShort());
    }
}

SfntFace::Metrics& SfntFace::readCharTTMetrics(int code)
{
    auto found = ucs4Map.find(code);
    if (found != ucs4Map.end()) return found->second;
    CharMap* map = symbolic ? &macMap : &winMap;
    if (map->empty()) map = symbolic ? &winMap : &macMap;
    zero = Metrics(0, 0);
    if (map->empty()) return zero;
    found = map->find(code);
    if (found == map->end()) return zero;
    return found->second;
}

SfntFace::Metrics& SfntFace::readGlyphTTMetrics(int glyph, int& code)
{
    CharMap* order[] = {&ucs4Map, symbolic ? &macMap : &winMap, &winMap, &macMap};
    for (CharMap* map : order) {
        for (auto& entry : *map) {
            if (entry.second.first == glyph) {
                code = entry.first;
                return entry.second;
            }
        }
    }
    if (glyph >= 0 && glyph < static_cast<int>(advanceWidths.size())) {
        auto it = metricsCache.find(glyph);
        if (it == metricsCache.end())
            it = metricsCache.emplace(glyph, Metrics(glyph, advanceWidths[glyph])).first;
        return it->second;
    }
    zero = Metrics(0, 0);
    return zero;
}

int SfntFace::readWidthRaw(int code)
{
    if (advanceWidths.empty()) return 0;
    const Metrics& m = readCharTTMetrics(code);
    if (m == Metrics(0, 0)) return parseGlyphWidth(0);
    return m.second;
}

int SfntFace::readWidthRawByGlyphID(int glyph)
{
    int code = 0;
    return readGlyphTTMetrics(glyph, code).second;
}

void SfntFace::readCharBBoxRaw(int code, const std::string& glyphName, std::vector<int>& box)
{
    box.clear();
    const CharMap& map = (glyphName.empty() || winMap.empty()) ? macMap : winMap;
    if (map.empty()) return;
    auto it = map.find(code);
    if (it == map.end() || it->second == Metrics(0, 0) || glyphBoxes.empty()) return;
    const int glyph = it->second.first;
    if (glyph >= 0 && glyph < static_cast<int>(glyphBoxes.size())) box = glyphBoxes[glyph];
}

int SfntFace::getKerning(int c1, int c2)
{
    const Metrics m1 = readCharTTMetrics(c1);
    if (m1 == Metrics(0, 0)) return 0;
    const Metrics m2 = readCharTTMetrics(c2);
    if (m2 == Metrics(0, 0)) return 0;
    auto it = kerning.find(static_cast<int32_t>((static_cast<uint32_t>(m1.first) << 16) + m2.first));
    return it == kerning.end() ? 0 : it->second;
}

bool SfntFace::setKerning(int c1, int c2, int value)
{
    const Metrics m1 = readCharTTMetrics(c1);
    if (m1 == Metrics(0, 0)) return false;
    const Metrics m2 = readCharTTMetrics(c2);
    if (m2 == Metrics(0, 0)) return false;
    kerning[static_cast<int32_t>((static_cast<uint32_t>(m1.first) << 16) + m2.first)] = value;
    return true;
}

void SfntFace::enumSupportedCP(std::vector<std::string>& out) const
{
    out.clear();
    const uint64_t v = (static_cast<uint64_t>(os2.ulCodePageRange2) << 32) | os2.ulCodePageRange1;
    const std::vector<std::string>& names = codePageNames();
    for (int i = 0; i < 64; ++i)
        if ((v >> i) & 1 && !names[i].empty()) out.push_back(names[i]);
}
