// Xmp: the properties of one XMP schema (one namespace), kept as ready-made
// RDF/XML fragments. Every value is serialised when it is stored, so a schema is
// a map from qualified property name ("prefix:local") to the property's XML value,
// ordered by code point, one value per name.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

class LangAlt;
class XmpArr;

class Xmp {
public:
    // xmlns: the attribute text that declares the schema's prefix, such as
    // xmlns:dc="http://purl.org/dc/elements/1.1/".
    explicit Xmp(const std::wstring& xmlns);

    // Same as the text form of set.
    virtual void ins(const std::wstring& name, const std::wstring& value);
    virtual std::wstring GetXmlNS() const;
    // The three set forms replace an earlier value stored under name. The LangAlt
    // and XmpArr are only read (the schema keeps their text); they must not be null.
    virtual void set(const std::wstring& name, const LangAlt* value);
    // value is stored as it is: outside text must go through esc() first.
    virtual void set(const std::wstring& name, const std::wstring& value);
    virtual void set(const std::wstring& name, const XmpArr* value);
    // The property elements in ascending order of their names, with nothing between
    // them; "" for an empty schema.
    virtual std::wstring toString() const;
    virtual ~Xmp();
    // Appends "<name>value</name>" to out.
    virtual void parse(std::wstring& out, const std::pair<const std::wstring, std::wstring>& property) const;

    size_t size() const { return properties.size(); }

    // XML escaping of the five markup characters " & ' < > as &quot; &amp; &apos;
    // &lt; &gt;; every other character is copied unchanged.
    static std::wstring esc(const std::wstring& text);

protected:
    std::map<std::wstring, std::wstring> properties;
    std::wstring xmlns;
};
