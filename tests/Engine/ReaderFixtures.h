// Small PDF files assembled in the tests of the reader: objects at known offsets,
// classic cross-reference sections, incremental updates and cross-reference
// streams (Flate with the PNG Up predictor).
#pragma once

#include "Engine/PdfEngine.h"
#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfFrame.h"

#include <zlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace reader_fixture {

// An engine over bytes, read at once and cleared when the test is done with it.
struct Read {
    explicit Read(const std::string& bytes) : engine(new PdfEngine(bytes)) { result = engine->ReadPDF(); }
    ~Read() { engine->Clear(); }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    PdfElem* obj(int n) { return engine->getPdfObject(n); }
    // Object n as a dictionary (or stream), or null.
    PdfFrame* dict(int n)
    {
        PdfElem* e = obj(n);
        return e != nullptr && (e->isDictionary() || e->isStream()) ? static_cast<PdfFrame*>(e) : nullptr;
    }
    std::unique_ptr<PdfEngine> engine;
    int result;
};

// The PDF syntax of an element (without an engine).
inline std::string text(const PdfElem* e)
{
    std::string out;
    if (e != nullptr) e->producePdfCharacterSequence(&out, nullptr);
    return out;
}

class PdfText {
public:
    explicit PdfText(const std::string& header = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") : text(header) {}

    // "n 0 obj", body, "endobj"; remembers where the object starts.
    void obj(int n, const std::string& body)
    {
        offsets[n] = static_cast<long>(text.size());
        text += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    // A stream object with the exact /Length of data (extra: more entries).
    void stream(int n, const std::string& extra, const std::string& data)
    {
        obj(n,
            "<< " + extra + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data
                + "\nendstream");
    }
    // A classic section for every object written since the last section (or all
    // objects when it is the first), the trailer with trailerEntries, startxref.
    // Returns the offset of "xref".
    long xref(const std::string& trailerEntries)
    {
        long at = static_cast<long>(text.size());
        text += "xref\n";
        if (sections == 0) {
            int max = offsets.empty() ? 0 : offsets.rbegin()->first;
            text += "0 " + std::to_string(max + 1) + "\n";
            text += "0000000000 65535 f \n";
            for (int n = 1; n <= max; ++n)
                text += offsets.count(n) ? entry(offsets[n], 'n') : "0000000000 00000 f \n";
        } else {
            for (auto& o : offsets) {
                if (o.second < lastSectionEnd) continue;
                text += std::to_string(o.first) + " 1\n" + entry(o.second, 'n');
            }
        }
        text += "trailer\n<< " + trailerEntries + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        lastSectionEnd = static_cast<long>(text.size());
        ++sections;
        lastXref = at;
        return at;
    }
    // A classic section of objects 0 .. count - 1 (those written in use, the others
    // free) whatever was written after them, the trailer with trailerEntries and
    // startxref. Returns the offset of "xref".
    long table(int count, const std::string& trailerEntries)
    {
        long at = static_cast<long>(text.size());
        text += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
        for (int n = 1; n < count; ++n)
            text += offsets.count(n) ? entry(offsets[n], 'n') : "0000000000 00000 f \n";
        text += "trailer\n<< " + trailerEntries + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        return at;
    }
    // A cross-reference stream object n holding data, its dictionary dict (with
    // /Length added), written without listing it in offsets. Returns its offset.
    long xrefStreamObject(int n, const std::string& dict, const std::string& data)
    {
        long at = static_cast<long>(text.size());
        text += std::to_string(n) + " 0 obj\n<< " + dict + " /Length " + std::to_string(data.size())
            + " >>\nstream\n" + data + "\nendstream\nendobj\n";
        return at;
    }
    static std::string entry(long offset, char kind)
    {
        char buf[32];
        snprintf(buf, sizeof buf, "%010ld 00000 %c \n", offset, kind);
        return buf;
    }

    std::string text;
    std::map<int, long> offsets;
    int sections = 0;
    long lastSectionEnd = 0;
    long lastXref = -1;
};

inline std::string zlibCompress(const std::string& in)
{
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(in.data()),
        static_cast<uLong>(in.size()));
    out.resize(n);
    return out;
}

// One cross-reference stream entry of widths 1, 4, 2.
struct XEntry {
    int type;
    long f2;
    int f3;
};

// Rows of entries (widths 1 4 2) with the PNG Up predictor, Flate-compressed.
inline std::string xrefStreamData(const std::vector<XEntry>& entries)
{
    std::string rows;
    std::string prev(7, '\0');
    for (const XEntry& e : entries) {
        std::string row(7, '\0');
        row[0] = static_cast<char>(e.type);
        for (int k = 0; k < 4; ++k)
            row[1 + k] = static_cast<char>((e.f2 >> (8 * (3 - k))) & 0xFF);
        row[5] = static_cast<char>((e.f3 >> 8) & 0xFF);
        row[6] = static_cast<char>(e.f3 & 0xFF);
        rows += '\x02'; // Up
        for (int k = 0; k < 7; ++k)
            rows += static_cast<char>(row[k] - prev[k]);
        prev = row;
    }
    return zlibCompress(rows);
}

inline std::string xrefStreamDict(const std::string& extra)
{
    return "/Type /XRef /W [1 4 2] /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >> " + extra;
}

} // namespace reader_fixture
