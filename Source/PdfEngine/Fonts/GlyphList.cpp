#include "Fonts/GlyphList.h"

#include "ObjectModel/FileFunctions.h"
#include "ObjectModel/StringFunctions.h"


const char* const GlyphList::FILE_NAME = ".\\glyphlist.txt";

GlyphList::GlyphList() : GlyphList(FILE_NAME) {}

GlyphList::GlyphList(const std::string& path)
{
    parse(ReadText(path));
}

GlyphList::~GlyphList() = default;

namespace {

// The value of the hexadecimal digits at the start of s (after blanks), as "%x"
// reads them; false when there are none. Values beyond the Unicode range are refused.
bool readHex(const std::string& s, int32_t& value)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    int64_t v = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * 16 + d;
        if (v > 0x10FFFF) return false;
    }
    if (digits == 0) return false;
    value = static_cast<int32_t>(v);
    return true;
}

} // namespace

void GlyphList::parse(const std::string& text)
{
    std::vector<std::string> lines;
    split(text, "\r\n", lines);
    for (const std::string& line : lines) {
        if (line[0] == '#') continue;
        const size_t semicolon = line.find(';');
        // A line without a name, a semicolon or a value carries no entry.
        if (semicolon == std::string::npos || semicolon == 0) continue;
        int32_t value;
        if (!readHex(line.substr(semicolon + 1), value)) continue;
        const std::string name = line.substr(0, semicolon);
        nameToUnicode[name] = value;
        unicodeToName[value].push_back(name); // the first name of a value names it
    }
}

int GlyphList::NameToUnicode(const std::string& name) const
{
    auto it = nameToUnicode.find(name);
    return it == nameToUnicode.end() ? 0 : it->second;
}

std::string GlyphList::UnicodeToName(int code) const
{
    auto it = unicodeToName.find(code);
    return it == unicodeToName.end() ? std::string() : it->second.front();
}

const std::vector<std::string>& GlyphList::UnicodeToNames(int code) const
{
    static const std::vector<std::string> none;
    auto it = unicodeToName.find(code);
    return it == unicodeToName.end() ? none : it->second;
}

void GlyphList::initlist() {}
