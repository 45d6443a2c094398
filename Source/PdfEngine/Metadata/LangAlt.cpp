#include "Metadata/LangAlt.h"

#include "Metadata/Xmp.h"

const std::wstring LangAlt::DEFAULT = L"x-default";

LangAlt::LangAlt() = default;

LangAlt::LangAlt(const std::wstring& text)
{
    addLanguage(DEFAULT, text);
}

void LangAlt::addLanguage(const std::wstring& language, const std::wstring& text)
{
    items[language] = Xmp::esc(text);
}

void LangAlt::setProperty(const std::wstring& language, const std::wstring& text)
{
    items[language] = text;
}

std::wstring LangAlt::toString() const
{
    std::wstring out = L"<rdf:Alt>";
    for (const auto& item : items)
        Parse(out, item);
    out += L"</rdf:Alt>";
    return out;
}

void LangAlt::Parse(std::wstring& out, const std::pair<const std::wstring, std::wstring>& item)
{
    // The blank before ">" is part of the written form.
    out += L"<rdf:li xml:lang=\"";
    out += item.first;
    out += L"\" >";
    out += item.second;
    out += L"</rdf:li>";
}
