// XmpArr: an RDF container (rdf:Bag, rdf:Seq or rdf:Alt) of plain text items,
// serialised as <kind><rdf:li>item</rdf:li>...</kind> with every item escaped.
#pragma once

#include <string>
#include <vector>

class XmpArr {
public:
    static const std::wstring UNORDERED;   // rdf:Bag
    static const std::wstring ORDERED;     // rdf:Seq
    static const std::wstring ALTERNATIVE; // rdf:Alt

    // kind: the container element's name, one of the three constants.
    explicit XmpArr(const std::wstring& kind);

    // Appends one item, raw (escaped when serialised).
    void Add(const std::wstring& item);
    std::wstring toString() const;

private:
    std::wstring kind;
    std::vector<std::wstring> items;
};
