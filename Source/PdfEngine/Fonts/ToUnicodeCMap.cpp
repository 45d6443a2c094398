#include "Fonts/ToUnicodeCMap.h"

#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include <algorithm>
#include <memory>

namespace {

const int LINES_PER_BLOCK = 100; // the limit of one beginbfchar or beginbfrange block

const char* const CMAP_HEADER = "/CIDInit /ProcSet findresource begin\n"
                                "12 dict begin\n"
                                "begincmap\n"
                                "/CIDSystemInfo\n"
                                "<< /Registry (TTX+0)\n"
                                "/Ordering (T42UV)\n"
                                "/Supplement 0\n"
                                ">> def\n"
                                "/CMapName /TTX+0 def\n"
                                "/CMapType 2 def\n"
                                "1 begincodespacerange\n"
                                "<0000><FFFF>\n"
                                "endcodespacerange\n";

const char* const CMAP_TRAILER = "endcmap\n"
                                 "CMapName currentdict/CMap defineresource pop\n"
                                 "end end\n";

// count consecutive CIDs from cid to consecutive Unicode values from unicode.
struct Mapping {
    int cid;
    int unicode;
    int count;
};

// Whether the next CID and value continue the run. A bfrange line covers codes that
// differ in their last byte only and steps the last byte of its destination (Adobe
// Technical Note #5411, 1.4.1). Ghostscript's PDF interpreter (10.0) reads a bfrange
// destination above U+00FF as another character, so runs stay within U+0000-00FF and
// every other value is written as a bfchar line, which every reader takes alike.
bool continues(const Mapping& run, int cid, int unicode)
{
    return cid == run.cid + run.count && unicode == run.unicode + run.count && (cid >> 8) == (run.cid >> 8)
        && unicode <= 0xFF;
}

// The UTF-16BE code units of value as one hexadecimal string, a surrogate pair above
// U+FFFF.
std::string utf16(int value)
{
    if (value <= 0xFFFF) return "<" + ToUnicodeCMap::toHex4(value) + ">";
    const int v = value - 0x10000;
    return "<" + ToUnicodeCMap::toHex4(v / 1024 + 0xD800) + ToUnicodeCMap::toHex4(v % 1024 + 0xDC00) + ">";
}

// The lines in blocks of at most LINES_PER_BLOCK, each block opened by its count and
// the operator's name ("bfchar" or "bfrange").
void appendBlocks(std::string& text, const std::vector<std::string>& lines, const char* name)
{
    for (size_t first = 0; first < lines.size(); first += LINES_PER_BLOCK) {
        const size_t n = std::min<size_t>(LINES_PER_BLOCK, lines.size() - first);
        text += i2s(static_cast<int>(n)) + " begin" + name + "\n";
        for (size_t i = first; i < first + n; ++i)
            text += lines[i];
        text += std::string("end") + name + "\n";
    }
}

} // namespace

std::string ToUnicodeCMap::toHex4(int value)
{
    char digits[ITOA_BUFFER_SIZE];
    itoa(value, digits, 16);
    std::string s = std::string("0000") + digits;
    return s.substr(s.size() - 4);
}

std::string ToUnicodeCMap::toHex(int value)
{
    if (value <= 0xFFFF) return "<" + toHex4(value) + ">";
    return "[" + utf16(value) + "]";
}

std::string ToUnicodeCMap::cmapText(const std::vector<std::vector<int>>& entries)
{
    // Glyph 0 is the font's .notdef, never a character; a glyph kept only for its
    // outline (a component) has no Unicode value. Neither gets a line: mapping them
    // would give text back that was never written.
    std::vector<Mapping> runs;
    for (const std::vector<int>& e : entries) {
        if (e.size() < 3 || e[0] <= 0 || e[0] > 0xFFFF || e[2] <= 0 || e[2] > 0x10FFFF) continue;
        if (!runs.empty() && continues(runs.back(), e[0], e[2]))
            ++runs.back().count;
        else
            runs.push_back({e[0], e[2], 1});
    }
    std::vector<std::string> chars, ranges;
    for (const Mapping& m : runs) {
        if (m.count == 1)
            chars.push_back(utf16(m.cid) + utf16(m.unicode) + "\n");
        else
            ranges.push_back(utf16(m.cid) + utf16(m.cid + m.count - 1) + utf16(m.unicode) + "\n");
    }
    std::string text = CMAP_HEADER;
    appendBlocks(text, chars, "bfchar");
    appendBlocks(text, ranges, "bfrange");
    text += CMAP_TRAILER;
    return text;
}

PdfStream* ToUnicodeCMap::getToUnicode(const std::vector<std::vector<int>>& entries)
{
    if (entries.empty()) return nullptr;
    std::unique_ptr<PdfStream> stream(new PdfStream(cmapText(entries)));
    stream->zip();
    return stream.release();
}
