// LangAlt: an XMP language alternative, the rdf:Alt of texts each tagged with an
// xml:lang, ordered by tag (code point order). Serialised as
// <rdf:Alt><rdf:li xml:lang="tag" >text</rdf:li>...</rdf:Alt>.
#pragma once

#include <map>
#include <string>
#include <utility>

class LangAlt {
public:
    static const std::wstring DEFAULT; // x-default

    LangAlt();
    // One item: text, escaped, under DEFAULT.
    explicit LangAlt(const std::wstring& text);

    // Stores Xmp::esc(text) under language, replacing an earlier item.
    void addLanguage(const std::wstring& language, const std::wstring& text);
    // Stores text as it is (already XML) under language, replacing an earlier item.
    void setProperty(const std::wstring& language, const std::wstring& text);
    std::wstring toString() const;
    // Appends the rdf:li element of one item to out.
    static void Parse(std::wstring& out, const std::pair<const std::wstring, std::wstring>& item);

private:
    std::map<std::wstring, std::wstring> items;
};
