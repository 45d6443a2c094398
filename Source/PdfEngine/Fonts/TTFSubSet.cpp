#include "Fonts/TTFSubSet.h"

#include <algorithm>
#include <cstring>

namespace {

// Composite glyph flags (OpenType 1.9, 'glyf' table).
const int ARG_1_AND_2_ARE_WORDS = 0x0001;
const int WE_HAVE_A_SCALE = 0x0008;
const int MORE_COMPONENTS = 0x0020;
const int WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
const int WE_HAVE_A_TWO_BY_TWO = 0x0080;

const int32_t SFNT_TRUETYPE = 0x00010000;
// 'head' checkSumAdjustment: 0xB1B0AFBA minus the checksum of the whole file.
const uint32_t CHECKSUM_MAGIC = 0xB1B0AFBA;

int64_t padded(int64_t n)
{
    return (n + 3) & ~int64_t(3);
}

void put16(std::string& out, int v)
{
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

void put32(std::string& out, uint32_t v)
{
    put16(out, static_cast<int>(v >> 16));
    put16(out, static_cast<int>(v & 0xFFFF));
}

void set16(std::string& out, size_t at, int v)
{
    out[at] = static_cast<char>((v >> 8) & 0xFF);
    out[at + 1] = static_cast<char>(v & 0xFF);
}

void set32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

} // namespace

const std::vector<std::string> TTFSubSet::SimpleTableNames
    = {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"};
const std::vector<std::string> TTFSubSet::CmapTableNames
    = {"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"};
const std::vector<std::string> TTFSubSet::ExtraTableNames
    = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "prep"};
const int TTFSubSet::entryIndex[21] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4};

TTFSubSet::TTFSubSet(const std::string& fileName, std::string fontBytes, int start,
    const std::shared_ptr<UsedGlyphs>& used, int sfntOffset, bool includeCmap, bool includeExtras,
    const std::list<std::shared_ptr<std::map<int, _deltaLocaToGlyphdata>>>& deltaGlyphMaps,
    const std::list<_deltaData>& deltaDataList)
    : font(std::move(fontBytes)), reader(font), fileName(fileName), includeCmap(includeCmap),
      includeExtras(includeExtras), used(used ? used : std::make_shared<UsedGlyphs>()),
      deltaGlyphMaps(deltaGlyphMaps), deltaDataList(deltaDataList), sfntOffset(sfntOffset)
{
    reader.rfMoveTo(start);
    for (const auto& entry : *this->used)
        glyphs.push_back(entry.first);
}

// ---- readers: the shared bounds-checked reader over the private copy ----

int TTFSubSet::read()
{
    return reader.get1Byte();
}

int TTFSubSet::readU_Byte()
{
    return reader.readU_Byte();
}

int TTFSubSet::readU_Short()
{
    return reader.readU_Short();
}

int TTFSubSet::read2Byte()
{
    return reader.readShort();
}

int TTFSubSet::read4Byte()
{
    return reader.read4Byte();
}

std::string TTFSubSet::readStandardString(int n)
{
    return reader.readStdStr(n);
}

void TTFSubSet::skip(int n)
{
    reader.skip(n);
}

uint32_t TTFSubSet::genOTSum(const char* bytes, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= n; i += 4)
        sum += (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | p[i + 3];
    return sum;
}

uint32_t TTFSubSet::genOTSum(const std::vector<char>& bytes)
{
    return genOTSum(bytes.data(), bytes.size());
}

// ---- the steps ----

const TTFSubSet::TableEntry* TTFSubSet::source(const std::string& tag) const
{
    auto it = tables.find(tag);
    if (it == tables.end()) return nullptr;
    const int64_t offset = it->second.offset, length = it->second.length;
    if (offset < 0 || length < 0 || offset + length > static_cast<int64_t>(font.size()))
        throw "TTFSubSet::gen_subTabDir ::: table outside the font file";
    return &it->second;
}

std::string TTFSubSet::ParseFontInToTables()
{
    gen_subTabDir();
    readLoca();
    flatGlyphs();
    gen_subGlyphTab();
    appendSubSetDeltaData();
    gen_DttfHmtxTab();
    locaToBytes();
    return generate();
}

void TTFSubSet::gen_subTabDir()
{
    rfMoveTo(sfntOffset);
    if (read4Byte() != SFNT_TRUETYPE) throw "TTFSubSet::gen_subTabDir ::: wrong true type file";
    const int numTables = readU_Short();
    skip(6);
    for (int i = 0; i < numTables; ++i) {
        const std::string tag = readStandardString(4);
        TableEntry entry;
        entry.checksum = static_cast<uint32_t>(read4Byte());
        entry.offset = read4Byte();
        entry.length = read4Byte();
        tables[tag] = entry;
    }
    if (const TableEntry* m = source("maxp")) {
        rfMoveTo(m->offset + 4);
        for (int i = 0; i < OTMaxp::FIELDS; ++i)
            *maxp.field(i) = readU_Short();
    }
}

void TTFSubSet::readLoca()
{
    const TableEntry* head = source("head");
    if (head == nullptr) throw "TTFSubSet::readLoca ::: table 'head' should exist in TTF";
    rfMoveTo(head->offset + 50);
    shortLoca = read2Byte() == 0;
    const TableEntry* loca = source("loca");
    if (loca == nullptr) throw "TTFSubSet::readLoca ::: table 'loca' should exist in TTF";
    if (const TableEntry* d = source("dttf")) delta = DeltaTables::readHeader(reader, d->offset, d->length);
    if (isDeltaFont()) {
        // The compact loca indexes the compact glyf, so the glyf is needed to expand it.
        const TableEntry* glyf = source("glyf");
        if (glyf == nullptr) throw "TTFSubSet::flatGlyphs ::: table 'glyf' should exist in TTF";
        oldLoca = DeltaTables::expandLoca(reader, delta, loca->offset, loca->length, glyf->length);
        return;
    }
    rfMoveTo(loca->offset);
    oldLoca.resize(shortLoca ? loca->length / 2 : loca->length / 4);
    for (int64_t& v : oldLoca)
        v = shortLoca ? int64_t(readU_Short()) * 2 : int64_t(static_cast<uint32_t>(read4Byte()));
}

void TTFSubSet::keep(int glyph)
{
    if (used->emplace(glyph, std::vector<int>()).second) glyphs.push_back(glyph);
}

void TTFSubSet::flatGlyphs()
{
    const TableEntry* glyf = source("glyf");
    if (glyf == nullptr) throw "TTFSubSet::flatGlyphs ::: table 'glyf' should exist in TTF";
    glyfOffset = glyf->offset;
    glyfLength = glyf->length;
    keep(0);
    // The list grows while it is walked: components of components are walked in turn.
    // A glyph enters the list once (the used-glyph map is the visited set), so a
    // composite that refers to itself or a loop of composites ends.
    for (size_t i = 0; i < glyphs.size(); ++i)
        checkGlyphComposite(glyphs[i]);
}

void TTFSubSet::checkGlyphComposite(int g)
{
    if (g < 0 || static_cast<size_t>(g) + 1 >= oldLoca.size()) return;
    const int64_t begin = oldLoca[g], end = oldLoca[g + 1];
    if (end <= begin) return;
    if (end > glyfLength) throw "TTFSubSet::checkGlyphComposite ::: glyph outside table 'glyf'";
    rfMoveTo(static_cast<int>(glyfOffset + begin));
    if (read2Byte() >= 0) return;
    const int limit = static_cast<int>(glyfOffset + end);
    skip(8);
    while (true) {
        // Each component record must lie inside its glyph's record.
        if (getFilePointer() + 4 > limit)
            throw "TTFSubSet::checkGlyphComposite ::: glyph outside table 'glyf'";
        const int flags = readU_Short();
        keep(readU_Short());
        if (!(flags & MORE_COMPONENTS)) break;
        skip(flags & ARG_1_AND_2_ARE_WORDS ? 4 : 2);
        if (flags & WE_HAVE_A_SCALE)
            skip(2);
        else if (flags & WE_HAVE_AN_X_AND_Y_SCALE)
            skip(4);
        if (flags & WE_HAVE_A_TWO_BY_TWO) skip(8);
    }
}

void TTFSubSet::gen_subGlyphTab()
{
    newLoca.assign(oldLoca.size(), 0);
    // A delta font keeps every glyph it carries: later pieces of the face add to them,
    // and text may use any of them.
    std::vector<int> kept
        = isDeltaFont() ? std::vector<int>(delta.glyphs.begin(), delta.glyphs.end()) : glyphs;
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    newGlyfLength = 0;
    for (int g : kept) {
        if (g < 0 || static_cast<size_t>(g) + 1 >= oldLoca.size()) continue;
        const int64_t begin = oldLoca[g], end = oldLoca[g + 1];
        if (end <= begin) continue;
        // A glyph is copied only from inside 'glyf'.
        if (begin < 0 || end > glyfLength) throw "TTFSubSet::gen_subGlyphTab ::: glyph outside table 'glyf'";
        newGlyfLength += end - begin;
    }
    glyfBytes.assign(static_cast<size_t>(padded(newGlyfLength)), 0);
    int64_t out = 0;
    size_t next = 0;
    while (next < kept.size() && kept[next] < 0)
        ++next;
    for (size_t l = 0; l < newLoca.size(); ++l) {
        newLoca[l] = out;
        if (next < kept.size() && static_cast<size_t>(kept[next]) == l) {
            ++next;
            if (l + 1 < oldLoca.size() && oldLoca[l + 1] > oldLoca[l]) {
                const int64_t length = oldLoca[l + 1] - oldLoca[l];
                std::memcpy(glyfBytes.data() + out, font.data() + glyfOffset + oldLoca[l],
                    static_cast<size_t>(length));
                out += length;
            }
        }
    }
}

void TTFSubSet::gen_DttfHmtxTab()
{
    const TableEntry* hmtx = source("hmtx");
    if (hmtx == nullptr) throw "TTFSubSet::gen_DttfHmtxTab ::: table 'hmtx' should exist in TTF";
    if (isDeltaFont()) {
        expandDeltaHmtx(*hmtx);
        return;
    }
    // The metrics of the glyphs that are not kept are zeroed: their outlines are
    // empty and nothing positions text by them (a PDF font takes its widths from the
    // font dictionary), and a table of zeros costs next to nothing once the stream is
    // compressed. numberOfHMetrics pairs (advance, lsb), then one lsb per glyph.
    hmtxBytes.assign(font.begin() + hmtx->offset, font.begin() + hmtx->offset + hmtx->length);
    int64_t pairs = 0;
    if (const TableEntry* hhea = source("hhea")) {
        rfMoveTo(hhea->offset + 34);
        pairs = readU_Short();
    }
    std::vector<bool> kept(static_cast<size_t>(std::max<int64_t>(maxp.numGlyphs, 1)), false);
    for (int g : glyphs)
        if (g >= 0 && static_cast<size_t>(g) < kept.size()) kept[static_cast<size_t>(g)] = true;
    for (size_t g = 0; g < kept.size(); ++g) {
        if (kept[g]) continue;
        const int64_t at = static_cast<int64_t>(g) < pairs
            ? 4 * static_cast<int64_t>(g)
            : 4 * pairs + 2 * (static_cast<int64_t>(g) - pairs);
        const int64_t width = static_cast<int64_t>(g) < pairs ? 4 : 2;
        if (at + width > static_cast<int64_t>(hmtxBytes.size())) break;
        std::fill(hmtxBytes.begin() + at, hmtxBytes.begin() + at + width, 0);
    }
}

void TTFSubSet::appendSubSetDeltaData()
{
    if (deltaGlyphMaps.empty()) return;
    // The merged glyphs by id; a glyph found in more than one map comes from the
    // first (the latest merge).
    std::map<int, const std::vector<char>*> merged;
    for (const auto& map : deltaGlyphMaps) {
        if (!map) continue;
        for (const auto& entry : *map)
            if (entry.first >= 0 && !entry.second.data.empty())
                merged.emplace(entry.first, &entry.second.data);
    }
    if (merged.empty()) return;
    if (newLoca.empty()) newLoca.push_back(0);
    const size_t glyphCount = std::max(newLoca.size() - 1, static_cast<size_t>(merged.rbegin()->first) + 1);
    // Every glyph in id order: its own outline when it has one, else the merged one
    // (so a glyph already present is never doubled), else empty.
    std::vector<int64_t> loca(glyphCount + 1, 0);
    std::vector<char> glyf;
    glyf.reserve(static_cast<size_t>(newGlyfLength));
    auto next = merged.begin();
    for (size_t g = 0; g < glyphCount; ++g) {
        loca[g] = static_cast<int64_t>(glyf.size());
        const bool own = g + 1 < newLoca.size() && newLoca[g + 1] > newLoca[g];
        while (next != merged.end() && static_cast<size_t>(next->first) < g)
            ++next;
        if (own) {
            glyf.insert(glyf.end(), glyfBytes.begin() + newLoca[g], glyfBytes.begin() + newLoca[g + 1]);
        } else if (next != merged.end() && static_cast<size_t>(next->first) == g) {
            glyf.insert(glyf.end(), next->second->begin(), next->second->end());
        }
    }
    loca[glyphCount] = static_cast<int64_t>(glyf.size());
    newLoca.swap(loca);
    newGlyfLength = static_cast<int64_t>(glyf.size());
    glyf.resize(static_cast<size_t>(padded(newGlyfLength)), 0);
    glyfBytes.swap(glyf);
}

void TTFSubSet::expandDeltaHmtx(const TableEntry& hmtx)
{
    DeltaTables::checkHmtx(delta, hmtx.length);
    // One (advance, left side bearing) pair per glyph id up to maxGlyphIndexUsed; the
    // glyphs the font does not carry get zeros.
    hmtxBytes.assign(4 * (static_cast<size_t>(delta.maxGlyphIndexUsed) + 1), 0);
    for (size_t i = 0; i < delta.glyphs.size(); ++i)
        std::memcpy(hmtxBytes.data() + 4 * delta.glyphs[i], font.data() + hmtx.offset + 4 * i, 4);
    // The merged fonts' metrics fill the glyphs this one lacks; their maxp maxima
    // bound the merged glyphs too.
    for (const _deltaData& merged : deltaDataList) {
        const size_t pairs = merged.hmtx.size() / 4;
        if (4 * pairs > hmtxBytes.size()) hmtxBytes.resize(4 * pairs, 0);
        for (size_t p = 0; p < pairs; ++p) {
            char* pair = hmtxBytes.data() + 4 * p;
            if (pair[0] == 0 && pair[1] == 0 && pair[2] == 0 && pair[3] == 0)
                std::memcpy(pair, merged.hmtx.data() + 4 * p, 4);
        }
        delta.maxGlyphIndexUsed = std::max(delta.maxGlyphIndexUsed, merged.maxp.numGlyphs);
        OTMaxp other = merged.maxp;
        for (int f = 1; f < OTMaxp::FIELDS; ++f)
            *maxp.field(f) = std::max(*maxp.field(f), *other.field(f));
    }
    // One glyph count for 'loca', 'hmtx', 'maxp' and 'hhea'.
    size_t glyphCount = static_cast<size_t>(delta.maxGlyphIndexUsed) + 1;
    glyphCount = std::max(glyphCount, hmtxBytes.size() / 4);
    if (!newLoca.empty()) glyphCount = std::max(glyphCount, newLoca.size() - 1);
    if (glyphCount > 0xFFFF) throw "TTFSubSet::gen_DttfHmtxTab ::: more than 65535 glyphs";
    newLoca.resize(glyphCount + 1, newLoca.empty() ? 0 : newLoca.back());
    hmtxBytes.resize(4 * glyphCount, 0);
    delta.maxGlyphIndexUsed = static_cast<int32_t>(glyphCount) - 1;
}

void TTFSubSet::locaToBytes()
{
    // The short form holds offsets / 2 in 16 bits; merged glyphs can need more, or
    // start at an odd offset, and then the long form is written ('head' follows).
    if (shortLoca)
        for (int64_t v : newLoca)
            if (v > 0x1FFFE || (v & 1)) {
                shortLoca = false;
                longLocaWritten = true;
                break;
            }
    locaLength = static_cast<int64_t>(newLoca.size()) * (shortLoca ? 2 : 4);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(padded(locaLength)));
    for (int64_t v : newLoca) {
        if (shortLoca)
            put16(bytes, static_cast<int>(v / 2));
        else
            put32(bytes, static_cast<uint32_t>(v));
    }
    bytes.resize(static_cast<size_t>(padded(locaLength)), 0);
    locaBytes.assign(bytes.begin(), bytes.end());
}

void TTFSubSet::patch(const std::string& tag, std::string& table, int64_t length) const
{
    // Offsets of the fields (OpenType 1.9: 'head' indexToLocFormat at 50, 'maxp'
    // numGlyphs at 4 and the maxima of version 1.0 from 6 to 31, 'hhea'
    // numberOfHMetrics at 34); a field the table is too short for is left alone.
    if (tag == "head" && longLocaWritten && length >= 52) {
        table[50] = 0;
        table[51] = 1;
    }
    if (!isDeltaFont()) return;
    const int glyphCount = delta.maxGlyphIndexUsed + 1;
    if (tag == "maxp" && length >= 6) {
        set16(table, 4, glyphCount);
        if (!deltaGlyphMaps.empty() && length >= 32) {
            OTMaxp merged = maxp;
            for (int f = 1; f < OTMaxp::FIELDS; ++f)
                set16(table, 4 + 2 * static_cast<size_t>(f), *merged.field(f));
        }
    }
    if (tag == "hhea" && length >= 36) set16(table, 34, glyphCount);
}

std::string TTFSubSet::generate()
{
    const std::vector<std::string>& names
        = includeExtras ? ExtraTableNames : (includeCmap ? CmapTableNames : SimpleTableNames);
    std::vector<std::string> written;
    for (const std::string& tag : names)
        if (tag == "glyf" || tag == "loca" || source(tag) != nullptr) written.push_back(tag);
    const int numTables = static_cast<int>(written.size());

    // The data of each table, padded to a multiple of 4.
    std::vector<std::string> data;
    std::vector<int64_t> lengths;
    for (const std::string& tag : written) {
        if (tag == "glyf") {
            data.emplace_back(glyfBytes.begin(), glyfBytes.end());
            lengths.push_back(newGlyfLength);
        } else if (tag == "loca") {
            data.emplace_back(locaBytes.begin(), locaBytes.end());
            lengths.push_back(locaLength);
        } else if (tag == "hmtx") {
            data.emplace_back(hmtxBytes.begin(), hmtxBytes.end());
            lengths.push_back(static_cast<int64_t>(hmtxBytes.size()));
            data.back().resize(static_cast<size_t>(padded(static_cast<int64_t>(hmtxBytes.size()))), 0);
        } else {
            const TableEntry* t = source(tag);
            data.push_back(font.substr(t->offset, t->length));
            lengths.push_back(t->length);
            data.back().resize(static_cast<size_t>(padded(t->length)), 0);
            patch(tag, data.back(), t->length);
        }
    }

    std::string out;
    put32(out, SFNT_TRUETYPE);
    put16(out, numTables);
    const int searchRange = 16 << entryIndex[numTables];
    put16(out, searchRange);
    put16(out, entryIndex[numTables]);
    put16(out, numTables * 16 - searchRange);
    int64_t offset = 12 + 16 * numTables;
    size_t headAt = 0;
    for (int i = 0; i < numTables; ++i) {
        std::string& bytes = data[i];
        if (written[i] == "head" && bytes.size() >= 12) set32(bytes, 8, 0); // summed with a zero adjustment
        out += written[i];
        put32(out, genOTSum(bytes.data(), bytes.size()));
        put32(out, static_cast<uint32_t>(offset));
        put32(out, static_cast<uint32_t>(lengths[i]));
        if (written[i] == "head") headAt = static_cast<size_t>(offset);
        offset += static_cast<int64_t>(bytes.size());
    }
    out.reserve(static_cast<size_t>(offset));
    for (const std::string& bytes : data)
        out += bytes;
    if (headAt != 0 && out.size() >= headAt + 12)
        set32(out, headAt + 8, CHECKSUM_MAGIC - genOTSum(out.data(), out.size()));
    return out;
}
