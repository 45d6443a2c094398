// GlyphList: the glyph-name list (Adobe Glyph List format): glyph names to Unicode
// values and back.
//
// The file has one entry per line, "name;XXXX" with the value in hexadecimal (of a
// line listing several values only the first counts); lines beginning with "#" are
// comments; lines end with LF, CR or both. The library reads it once, at load, from
// the file ".\glyphlist.txt" in the current directory (the backslash is part of the
// file name); a missing file leaves the list empty.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GlyphList {
public:
    // The library's file name: a dot, a backslash and "glyphlist.txt".
    static const char* const FILE_NAME;

    // Reads FILE_NAME from the current directory.
    GlyphList();
    // Reads the list from path; a file that cannot be read leaves the list empty.
    explicit GlyphList(const std::string& path);
    ~GlyphList();

    // The Unicode value of the name; 0 when the list does not hold it.
    int NameToUnicode(const std::string& name) const;
    // The glyph name of the value; "" when the list does not hold it. When several
    // names share one value, the first of them in the file names it (the public
    // list names U+0020 "space" before "spacehackarabic").
    std::string UnicodeToName(int code) const;
    // Every name of the value, in file order (empty when the list does not hold it).
    const std::vector<std::string>& UnicodeToNames(int code) const;
    // Nothing to do: the list is complete after construction.
    static void initlist();

    size_t size() const { return nameToUnicode.size(); }

private:
    void parse(const std::string& text);

    std::map<std::string, int32_t> nameToUnicode;
    std::map<int32_t, std::vector<std::string>> unicodeToName;
};
