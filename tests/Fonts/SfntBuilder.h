// Small sfnt files assembled byte by byte for the font tests: a face with the
// tables the parser needs, any table replaced or left out, glyphs simple or
// composite, and collections of such faces.
#pragma once

#include <cstdint>
#include <tuple>
#include <map>
#include <string>
#include <vector>

namespace wyr_fonts {

inline void be16(std::string& s, int v)
{
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}

inline void be32(std::string& s, uint32_t v)
{
    be16(s, static_cast<int>(v >> 16));
    be16(s, static_cast<int>(v & 0xFFFF));
}

inline void put16(std::string& s, size_t at, int v)
{
    s[at] = static_cast<char>((v >> 8) & 0xFF);
    s[at + 1] = static_cast<char>(v & 0xFF);
}

// One format-4 segment: codes start..end; with rangeOffset 0 glyph = code + delta,
// else the glyphs come from the glyph array (rangeOffset as stored, in bytes).
struct Segment {
    int start, end, delta, rangeOffset;
};

struct SfntBuilder {
    std::map<std::string, std::string> tables;
    uint32_t version = 0x00010000;

    // A simple glyph: one contour of one point, with the box given.
    static std::string simpleGlyph(int xMin, int yMin, int xMax, int yMax)
    {
        std::string g;
        be16(g, 1);
        for (int v : {xMin, yMin, xMax, yMax})
            be16(g, v);
        be16(g, 0);     // endPtsOfContours[0]
        be16(g, 0);     // instructionLength
        g.push_back(1); // flags: on curve, 16-bit deltas follow
        g.push_back(0);
        g.push_back(0);
        g.push_back(0);
        g.push_back(0);
        while (g.size() % 2)
            g.push_back(0);
        return g;
    }

    // A composite glyph of the components (glyph ids), with byte offsets as arguments.
    static std::string compositeGlyph(const std::vector<int>& components)
    {
        std::string g;
        be16(g, -1);
        for (int i = 0; i < 4; ++i)
            be16(g, 0);
        for (size_t i = 0; i < components.size(); ++i) {
            be16(g, (i + 1 < components.size() ? 0x0020 : 0) | 0x0002); // MORE_COMPONENTS, ARGS_ARE_XY_VALUES
            be16(g, components[i]);
            g.push_back(0);
            g.push_back(0);
        }
        return g;
    }

    // A format-4 subtable (without the cmap header).
    static std::string format4(const std::vector<Segment>& segments, const std::vector<int>& glyphArray = {})
    {
        std::string s;
        const int n = static_cast<int>(segments.size());
        be16(s, 4);
        be16(s, 16 + 8 * n + 2 * static_cast<int>(glyphArray.size()));
        be16(s, 0);
        be16(s, 2 * n);
        be16(s, 0);
        be16(s, 0);
        be16(s, 0);
        for (const auto& g : segments)
            be16(s, g.end);
        be16(s, 0);
        for (const auto& g : segments)
            be16(s, g.start);
        for (const auto& g : segments)
            be16(s, g.delta);
        for (const auto& g : segments)
            be16(s, g.rangeOffset);
        for (int v : glyphArray)
            be16(s, v);
        return s;
    }

    // A 'cmap' table of (platform, encoding, subtable) records.
    static std::string cmap(const std::vector<std::tuple<int, int, std::string>>& records)
    {
        std::string s;
        be16(s, 0);
        be16(s, static_cast<int>(records.size()));
        uint32_t offset = 4 + 8 * static_cast<uint32_t>(records.size());
        std::string body;
        for (const auto& r : records) {
            be16(s, std::get<0>(r));
            be16(s, std::get<1>(r));
            be32(s, offset + static_cast<uint32_t>(body.size()));
            body += std::get<2>(r);
        }
        return s + body;
    }

    // A face of the glyphs (ids 0, 1, ...) with unitsPerEm, advances and a
    // Windows (3,1) cmap mapping 'A' upward to glyphs 1 upward.
    static SfntBuilder face(const std::vector<std::string>& glyphs, int unitsPerEm = 1000,
        const std::vector<int>& advances = {}, bool longLoca = false)
    {
        SfntBuilder b;
        const int n = static_cast<int>(glyphs.size());
        std::string head(54, '\0');
        put16(head, 0, 1);
        put16(head, 12, 0x5F0F); // magicNumber 0x5F0F3CF5
        put16(head, 14, 0x3CF5);
        put16(head, 18, unitsPerEm);
        put16(head, 50, longLoca ? 1 : 0);
        b.tables["head"] = head;
        std::vector<int> adv = advances.empty() ? std::vector<int>(n, 500) : advances;
        std::string hhea(36, '\0');
        put16(hhea, 0, 1);
        put16(hhea, 18, 1); // caretSlopeRise
        put16(hhea, 34, static_cast<int>(adv.size()));
        b.tables["hhea"] = hhea;
        std::string maxp(32, '\0');
        put16(maxp, 0, 1);
        put16(maxp, 4, n);
        b.tables["maxp"] = maxp;
        std::string hmtx;
        for (int a : adv) {
            be16(hmtx, a);
            be16(hmtx, 0);
        }
        b.tables["hmtx"] = hmtx;
        std::string glyf, loca;
        for (const std::string& g : glyphs) {
            if (longLoca)
                be32(loca, static_cast<uint32_t>(glyf.size()));
            else
                be16(loca, static_cast<int>(glyf.size() / 2));
            glyf += g;
        }
        if (longLoca)
            be32(loca, static_cast<uint32_t>(glyf.size()));
        else
            be16(loca, static_cast<int>(glyf.size() / 2));
        b.tables["glyf"] = glyf;
        b.tables["loca"] = loca;
        b.tables["cmap"] = cmap({{3, 1, format4({{'A', 'A' + n - 2, 1 - 'A', 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
        return b;
    }

    std::string build() const
    {
        std::string out;
        be32(out, version);
        be16(out, static_cast<int>(tables.size()));
        be16(out, 0);
        be16(out, 0);
        be16(out, 0);
        uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
        std::string body;
        for (const auto& t : tables) {
            out += t.first;
            be32(out, 0);
            be32(out, offset + static_cast<uint32_t>(body.size()));
            be32(out, static_cast<uint32_t>(t.second.size()));
            body += t.second;
            while (body.size() % 4)
                body.push_back(0);
        }
        return out + body;
    }

    // A collection of the faces; each face's table offsets are moved to its place.
    static std::string collection(const std::vector<SfntBuilder>& faces)
    {
        std::string out = "ttcf";
        be32(out, 0x00010000);
        be32(out, static_cast<uint32_t>(faces.size()));
        std::vector<std::string> files;
        uint32_t at = 12 + 4 * static_cast<uint32_t>(faces.size());
        for (const SfntBuilder& f : faces) {
            be32(out, at);
            std::string file = f.build();
            // Table offsets in a collection count from the start of the collection.
            const int numTables
                = (static_cast<unsigned char>(file[4]) << 8) | static_cast<unsigned char>(file[5]);
            for (int i = 0; i < numTables; ++i) {
                size_t p = 12 + 16 * i + 8;
                uint32_t o = (uint32_t(static_cast<unsigned char>(file[p])) << 24)
                    | (uint32_t(static_cast<unsigned char>(file[p + 1])) << 16)
                    | (uint32_t(static_cast<unsigned char>(file[p + 2])) << 8)
                    | static_cast<unsigned char>(file[p + 3]);
                std::string moved;
                be32(moved, o + at);
                file.replace(p, 4, moved);
            }
            files.push_back(file);
            at += static_cast<uint32_t>(file.size());
        }
        for (const auto& f : files)
            out += f;
        return out;
    }
};

inline std::vector<unsigned char> toBytes(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

} // namespace wyr_fonts
