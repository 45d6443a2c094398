#include "Metadata/Xmp.h"

#include "Metadata/LangAlt.h"
#include "Metadata/XmpArr.h"

Xmp::Xmp(const std::wstring& xmlns) : xmlns(xmlns) {}

Xmp::~Xmp() = default;

void Xmp::ins(const std::wstring& name, const std::wstring& value)
{
    set(name, value);
}

std::wstring Xmp::GetXmlNS() const
{
    return xmlns;
}

void Xmp::set(const std::wstring& name, const LangAlt* value)
{
    properties[name] = value->toString();
}

void Xmp::set(const std::wstring& name, const std::wstring& value)
{
    properties[name] = value;
}

void Xmp::set(const std::wstring& name, const XmpArr* value)
{
    properties[name] = value->toString();
}

std::wstring Xmp::toString() const
{
    std::wstring out;
    for (const auto& property : properties)
        parse(out, property);
    return out;
}

void Xmp::parse(std::wstring& out, const std::pair<const std::wstring, std::wstring>& property) const
{
    out += L'<';
    out += property.first;
    out += L'>';
    out += property.second;
    out += L"</";
    out += property.first;
    out += L'>';
}

std::wstring Xmp::esc(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'"': out += L"&quot;"; break;
        case L'&': out += L"&amp;"; break;
        case L'\'': out += L"&apos;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}
