#include "Fonts/SfntFace.h"

#include "ObjectModel/FileFunctions.h"
#include "ObjectModel/StringFunctions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

const char* const SfntFace::PARSE_ERROR = "TTF::ParseFontInToTables ::: parsing error in TTF";

namespace {

const int32_t SFNT_TRUETYPE = 0x00010000;
const int32_t SFNT_OTTO = 0x4F54544F; // 'OTTO': CFF outlines

} // namespace

std::string SfntFace::readTTCName(const std::string& name)
{
    size_t pos = name.find(".ttc,");
    if (pos == std::string::npos) return name;
    return name.substr(0, pos + 4);
}

const std::pair<int32_t, int32_t>* SfntFace::table(const char* tag) const
{
    auto it = tables.find(tag);
    if (it == tables.end()) return nullptr;
    // A table that does not lie inside the data is refused, never read.
    const int64_t offset = it->second.first, length = it->second.second;
    if (offset < 0 || length < 0 || offset + length > static_cast<int64_t>(fontData.size())) throw "EOF";
    return &it->second;
}

const std::pair<int32_t, int32_t>& SfntFace::required(const char* tag) const
{
    const std::pair<int32_t, int32_t>* t = table(tag);
    if (t == nullptr) throw "missing table";
    return *t;
}

int SfntFace::numGlyphs() const
{
    return maxp.numGlyphs;
}

void SfntFace::ParseFontInToTables(const std::vector<unsigned char>& fontBytes)
{
    try {
        parse(fontBytes);
    } catch (const char*) {
        throw PARSE_ERROR;
    } catch (const std::bad_alloc&) {
        throw PARSE_ERROR;
    } catch (const std::length_error&) {
        throw PARSE_ERROR;
    }
}

void SfntFace::parse(const std::vector<unsigned char>& fontBytes)
{
    if (!fontBytes.empty())
        fontData.assign(reinterpret_cast<const char*>(fontBytes.data()), fontBytes.size());
    else
        fontData = ReadImage(fileName);
    sfntOffset = 0;
    if (!collectionIndex.empty()) {
        reader.rfMoveTo(0);
        long n = atol(collectionIndex.c_str());
        if (n < 0) throw "bad face number";
        if (reader.readStdStr(4) != "ttcf") throw "not a collection";
        reader.skip(4);
        int64_t numFonts = static_cast<uint32_t>(reader.read4Byte());
        // The offset table of the faces follows at 12: a face number at or past its
        // end is refused before the cursor is moved.
        if (n >= numFonts || 12 + 4 * static_cast<int64_t>(n) + 4 > static_cast<int64_t>(fontData.size()))
            throw "bad face number";
        reader.rfMoveTo(12 + 4 * static_cast<int>(n));
        sfntOffset = reader.read4Byte();
        if (sfntOffset < 0) throw "EOF";
    }
    reader.rfMoveTo(sfntOffset);
    const int32_t version = reader.read4Byte();
    if (version != SFNT_TRUETYPE && version != SFNT_OTTO) throw "wrong sfnt version";
    const int numTables = reader.readU_Short();
    reader.skip(6);
    for (int i = 0; i < numTables; ++i) {
        std::string tag = reader.readStdStr(4);
        reader.skip(4);
        int32_t offset = reader.read4Byte();
        int32_t length = reader.read4Byte();
        tables[tag] = std::make_pair(offset, length);
    }
    isCFF();
    postScriptName = getBaseFont();
    getNames(4, fullNames);
    getNames(1, familyNames);
    getAllNames(allNames);
    if (namesOnly) return;
    fillTables();
    parseDeltaTTF();
    parseGlyphWidths();
    parseCMaps();
    parseKerning();
    parseBoundingBoxes();
}

void SfntFace::isCFF()
{
    auto it = tables.find("CFF ");
    if (it == tables.end()) return;
    table("CFF "); // a CFF table running past the data is refused
    cff = true;
    cffOffset = it->second.first;
    cffLength = it->second.second;
}

void SfntFace::fillTables()
{
    const auto& h = required("head");
    reader.rfMoveTo(h.first + 16);
    head.flags = reader.readU_Short();
    head.unitsPerEm = reader.readU_Short();
    // No metric of a font with unitsPerEm 0 can be scaled.
    if (head.unitsPerEm == 0) throw "unitsPerEm 0";
    head.dates = reader.readStdStr(16);
    head.xMin = static_cast<int16_t>(reader.readShort());
    head.yMin = static_cast<int16_t>(reader.readShort());
    head.xMax = static_cast<int16_t>(reader.readShort());
    head.yMax = static_cast<int16_t>(reader.readShort());
    head.macStyle = reader.readU_Short();

    const auto& hh = required("hhea");
    reader.rfMoveTo(hh.first + 4);
    hhea.ascender = reader.readShort();
    hhea.descender = reader.readShort();
    hhea.lineGap = reader.readShort();
    hhea.advanceWidthMax = reader.readU_Short();
    hhea.minLeftSideBearing = reader.readShort();
    hhea.minRightSideBearing = reader.readShort();
    hhea.xMaxExtent = reader.readShort();
    hhea.caretSlopeRise = reader.readShort();
    hhea.caretSlopeRun = reader.readShort();
    reader.skip(12);
    hhea.numberOfHMetrics = reader.readU_Short();

    if (const auto* o = table("OS/2")) {
        reader.rfMoveTo(o->first);
        const int version = reader.readU_Short();
        os2.xAvgCharWidth = reader.readShort();
        os2.usWeightClass = reader.readU_Short();
        os2.usWidthClass = reader.readU_Short();
        int32_t* fields[] = {&os2.fsType, &os2.ySubscriptXSize, &os2.ySubscriptYSize, &os2.ySubscriptXOffset,
            &os2.ySubscriptYOffset, &os2.ySuperscriptXSize, &os2.ySuperscriptYSize, &os2.ySuperscriptXOffset,
            &os2.ySuperscriptYOffset, &os2.yStrikeoutSize, &os2.yStrikeoutPosition, &os2.sFamilyClass};
        for (int32_t* f : fields)
            *f = reader.readShort();
        reader.readAll(os2.panose);
        reader.skip(16);
        reader.readAll(os2.achVendID);
        os2.fsSelection = reader.readU_Short();
        os2.usFirstCharIndex = reader.readU_Short();
        os2.usLastCharIndex = reader.readU_Short();
        os2.sTypoAscender = reader.readShort();
        os2.sTypoDescender = reader.readShort();
        if (os2.sTypoDescender > 0) os2.sTypoDescender = -os2.sTypoDescender;
        os2.sTypoLineGap = reader.readShort();
        os2.usWinAscent = reader.readU_Short();
        os2.usWinDescent = reader.readU_Short();
        os2.ulCodePageRange1 = os2.ulCodePageRange2 = 0;
        if (version > 0) {
            os2.ulCodePageRange1 = static_cast<uint32_t>(reader.read4Byte());
            os2.ulCodePageRange2 = static_cast<uint32_t>(reader.read4Byte());
        }
        if (version <= 1) {
            os2.sCapHeight = static_cast<int>(0.7 * head.unitsPerEm);
        } else {
            reader.skip(2); // sxHeight
            os2.sCapHeight = reader.readShort();
        }
    }

    if (const auto* p = table("post")) {
        reader.rfMoveTo(p->first + 4);
        const int whole = reader.readShort();
        const int fraction = reader.readU_Short();
        italicAngle = whole + fraction / 65536.0;
        underlinePosition = reader.readShort();
        underlineThickness = reader.readShort();
        fixedPitch = reader.read4Byte() != 0;
    } else {
        italicAngle
            = std::atan2(static_cast<double>(hhea.caretSlopeRun), static_cast<double>(hhea.caretSlopeRise))
            * -180.0 / M_PI;
    }

    if (const auto* m = table("maxp")) {
        reader.rfMoveTo(m->first + 4);
        for (int i = 0; i < OTMaxp::FIELDS; ++i)
            *maxp.field(i) = reader.readU_Short();
    }
}

void SfntFace::parseDeltaTTF()
{
    const auto* d = table("dttf");
    if (d == nullptr) return;
    const DeltaHeader h = DeltaTables::readHeader(reader, d->first, d->second);
    deltaChecksum = h.checksum;
    fullGlyphCount = h.fullGlyphCount;
    maxGlyphIndexUsed = h.maxGlyphIndexUsed;
    deltaFormat = h.format;
    deltaFlags = h.flags;
    deltaGlyphCount = h.glyphCount;
    deltaGlyphs = h.glyphs;
}

DeltaHeader SfntFace::deltaHeader() const
{
    DeltaHeader h;
    h.checksum = deltaChecksum;
    h.fullGlyphCount = fullGlyphCount;
    h.maxGlyphIndexUsed = maxGlyphIndexUsed;
    h.format = deltaFormat;
    h.flags = deltaFlags;
    h.glyphCount = deltaGlyphCount;
    h.glyphs = deltaGlyphs;
    return h;
}

void SfntFace::parseKerning()
{
    const auto* k = table("kern");
    if (k == nullptr) return;
    reader.rfMoveTo(k->first + 2);
    const int nTables = reader.readU_Short();
    int64_t position = k->first + 4;
    int previousLength = 0;
    for (int t = 0; t < nTables; ++t) {
        position += previousLength;
        if (position > reader.size()) throw "EOF";
        reader.rfMoveTo(static_cast<int>(position));
        reader.skip(2);
        previousLength = reader.readU_Short();
        const int coverage = reader.readU_Short();
        // Horizontal kerning values in format 0; the override bit 3 is ignored.
        if ((coverage & 0xFFF7) != 1) continue;
        const int nPairs = reader.readU_Short();
        reader.skip(6);
        for (int i = 0; i < nPairs; ++i) {
            const int32_t key = reader.read4Byte();
            const int value = reader.readShort();
            kerning[key] = scale(value);
        }
    }
}

std::string SfntFace::readNameText(int platform, int encoding, int length, bool utf16)
{
    if (utf16) return toStr(reader.readUniStr(length));
    return reader.readStdStr(length);
}

template <typename Visit>
bool SfntFace::walkNames(Visit visit)
{
    const auto* n = table("name");
    if (n == nullptr) return false;
    reader.rfMoveTo(n->first + 2);
    const int count = reader.readU_Short();
    const int stringOffset = reader.readU_Short();
    for (int i = 0; i < count; ++i) {
        NameEntry e;
        e.platform = reader.readU_Short();
        e.encoding = reader.readU_Short();
        e.language = reader.readU_Short();
        e.nameId = reader.readU_Short();
        const int length = reader.readU_Short();
        const int offset = reader.readU_Short();
        const int next = reader.getFilePointer();
        // The text is read only for the records the visitor asks for.
        e.text = [&, length, offset](bool utf16) {
            reader.rfMoveTo(n->first + stringOffset + offset);
            std::string text = readNameText(e.platform, e.encoding, length, utf16);
            reader.rfMoveTo(next);
            return text;
        };
        if (!visit(e)) break;
    }
    return true;
}

std::string SfntFace::getBaseFont()
{
    std::string name;
    bool found = false;
    const bool hasTable = walkNames([&](const NameEntry& e) {
        if (e.nameId != 6) return true;
        name = e.text(e.platform == 0 || e.platform == 3);
        found = true;
        return false;
    });
    if (!hasTable) return std::string();
    if (found) return name;
    name = fileName;
    for (char& c : name)
        if (c == ' ') c = '-';
    return name;
}

void SfntFace::getNames(int nameId, std::vector<NameRecord>& out)
{
    std::vector<NameRecord> records;
    const bool hasTable = walkNames([&](const NameEntry& e) {
        if (nameId >= 0 && e.nameId != nameId) return true;
        const bool utf16 = e.platform == 0 || e.platform == 3 || (e.platform == 2 && e.encoding == 1);
        records.push_back({i2s(e.platform), i2s(e.encoding), i2s(e.language), e.text(utf16)});
        return true;
    });
    if (hasTable) out = records;
}

void SfntFace::getAllNames(std::vector<NameRecord>& out)
{
    getNames(-1, out);
}
