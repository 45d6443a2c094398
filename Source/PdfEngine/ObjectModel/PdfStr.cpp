#include "ObjectModel/PdfStr.h"

#include "ObjectModel/CodePageConversion.h"
#include "ObjectModel/ObjectCipher.h"
#include "ObjectModel/PdfDocumentContext.h"

#include <vector>

constexpr char PdfStr::bytes[];

namespace {

void appendUnit(std::string& out, unsigned int unit)
{
    out += static_cast<char>((unit >> 8) & 0xFF);
    out += static_cast<char>(unit & 0xFF);
}

} // namespace

PdfStr::PdfStr() : PdfElem(ELEM_STRING) {}

PdfStr::PdfStr(const std::string& d) : PdfElem(ELEM_STRING), data(d) {}

PdfStr::PdfStr(const std::wstring& text, const std::string& enc) : PdfElem(ELEM_STRING), encoding(enc)
{
    data.reserve(2 + 2 * text.size());
    data += '\xFE';
    data += '\xFF';
    for (wchar_t wc : text) {
        unsigned int c = static_cast<unsigned int>(wc);
        if (c <= 0xFFFF) {
            appendUnit(data, c);
        } else if (c <= 0x10FFFF) {
            c -= 0x10000;
            appendUnit(data, 0xD800 + (c >> 10));
            appendUnit(data, 0xDC00 + (c & 0x3FF));
        } else {
            appendUnit(data, 0xFFFD);
        }
    }
}

void PdfStr::SetObjNum(int number, int generation)
{
    objNumber = number;
    objGeneration = generation;
}

const std::string& PdfStr::getContent() const
{
    return text.empty() ? data : text;
}

std::wstring PdfStr::toUnicodeString() const
{
    std::wstring out;
    if (encoding == UnicodeEncoding) {
        std::vector<unsigned int> units;
        for (size_t i = 2; i < data.size(); i += 2) {
            unsigned int hi = static_cast<unsigned char>(data[i]);
            unsigned int lo = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
            units.push_back(hi * 256 + lo);
        }
        for (size_t i = 0; i < units.size(); ++i) {
            unsigned int u = units[i];
            unsigned int c;
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
                && units[i + 1] <= 0xDFFF) {
                c = ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00) + 0x10000;
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                // A surrogate without its partner is no character.
                c = 0xFFFD;
            } else {
                c = u;
            }
            if (c == 0) break;
            out += static_cast<wchar_t>(c);
        }
        return out;
    }
    // Any other encoding: the bytes are decoded as UTF-8 (code page 0), at most one
    // character a byte, and the text ends at the first U+0000.
    if (data.empty()) return out;
    std::vector<wchar_t> buffer(data.size() + 1, 0);
    MultiByteToWideChar(
        0, 0, data.data(), static_cast<int>(data.size()), buffer.data(), static_cast<int>(buffer.size()));
    return std::wstring(buffer.data());
}

std::string PdfStr::EscStr(const std::string& d)
{
    std::string out;
    out.reserve(d.size() + 2);
    out += '(';
    for (char c : d) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
    out += ')';
    return out;
}

void PdfStr::appendHex(std::string* out, char byte)
{
    if (out == nullptr) return;
    unsigned char b = static_cast<unsigned char>(byte);
    out->push_back(bytes[b >> 4]);
    out->push_back(bytes[b & 0x0F]);
}

void PdfStr::producePdfCharacterSequence(std::string* out, PdfDocumentContext* engine) const
{
    if (out == nullptr) return;
    const std::string& plain = getContent();
    ObjectCipher* cipher = engine != nullptr ? engine->getObjectCipher() : nullptr;
    std::string encrypted;
    if (cipher != nullptr) {
        encrypted.reserve(cipher->encryptedSize(plain.size()));
        cipher->encryptAppend(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), &encrypted);
    }
    const std::string& content = cipher != nullptr ? encrypted : plain;
    if (hexWriting) {
        out->reserve(out->size() + 2 * content.size() + 2);
        out->push_back('<');
        for (char c : content)
            appendHex(out, c);
        out->push_back('>');
    } else {
        out->append(EscStr(content));
    }
}
