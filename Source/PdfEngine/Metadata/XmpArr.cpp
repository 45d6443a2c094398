#include "Metadata/XmpArr.h"

#include "Metadata/Xmp.h"

const std::wstring XmpArr::UNORDERED = L"rdf:Bag";
const std::wstring XmpArr::ORDERED = L"rdf:Seq";
const std::wstring XmpArr::ALTERNATIVE = L"rdf:Alt";

XmpArr::XmpArr(const std::wstring& kind) : kind(kind) {}

void XmpArr::Add(const std::wstring& item)
{
    items.push_back(item);
}

std::wstring XmpArr::toString() const
{
    std::wstring out = L"<" + kind + L">";
    for (const std::wstring& item : items) {
        out += L"<rdf:li>";
        out += Xmp::esc(item);
        out += L"</rdf:li>";
    }
    out += L"</" + kind + L">";
    return out;
}
