#include "Fonts/ToUnicodeCMap.h"

#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include <algorithm>
#include <memory>

namespace {

const int LINES_PER_BLOCK = 100; // the limit of one beginbfrange block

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

const char* const CMAP_TRAILER = "endbfrange\n"
                                 "endcmap\n"
                                 "CMapName currentdict/CMap defineresource pop\n"
                                 "end end\n";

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
    const int v = value - 0x10000;
    return "[<" + toHex4(v / 1024 + 0xD800) + toHex4(v % 1024 + 0xDC00) + ">]";
}

std::string ToUnicodeCMap::cmapText(const std::vector<std::vector<int>>& entries)
{
    // A glyph kept only for its outline (glyph 0, a component) has no Unicode value
    // and no line: mapping it to U+0000 would give text back that was never written.
    std::vector<const std::vector<int>*> lines;
    for (const std::vector<int>& e : entries)
        if (e.size() >= 3 && e[2] > 0 && e[2] <= 0x10FFFF) lines.push_back(&e);
    std::string text = CMAP_HEADER;
    int left = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (left == 0) {
            if (i != 0) text += "endbfrange\n";
            left = static_cast<int>(std::min<size_t>(LINES_PER_BLOCK, lines.size() - i));
            text += i2s(left) + " beginbfrange\n";
        }
        const std::vector<int>& e = *lines[i];
        text += toHex(e[0]) + toHex(e[0]) + toHex(e[2]) + "\n";
        --left;
    }
    if (lines.empty()) text += "0 beginbfrange\n";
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
