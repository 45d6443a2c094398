// XmpWriter: builds one XMP metadata packet (the <?xpacket?> wrapper, x:xmpmeta,
// rdf:RDF, one rdf:Description per schema, padding and the packet trailer) as a
// wide string of Unicode code points, from a PDF document information dictionary.
// The caller encodes the packet (UTF-8 for a PDF metadata stream).
#pragma once

#include <map>
#include <memory>
#include <string>

class PdfFrame;
class Xmp;

class XmpWriter {
public:
    // Names of the packet encodings, offered to callers; the writer never reads them.
    static const std::wstring UTF8;
    static const std::wstring UTF16;
    static const std::wstring UTF16BE;
    static const std::wstring UTF16LE;
    // One line of padding: 99 blanks and a line feed.
    static const std::wstring EXTRASPACE;

    // The packet for a document information dictionary (null gives a packet
    // without any description). pdfaType 3 adds the PDF/A-1 identification with
    // conformance A, 4 with conformance B; any other value adds none.
    XmpWriter(PdfFrame* info, int pdfaType);
    // Only the opening of the packet; extraSpaceLines lines of padding at the close.
    XmpWriter(const std::wstring& encoding, int extraSpaceLines);
    // The packet for document information given as texts under the keys "Title",
    // "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate" and
    // "ModDate"; no PDF/A identification.
    explicit XmpWriter(const std::map<std::wstring, std::wstring>& info);
    ~XmpWriter();

    // Appends one rdf:Description holding the schema's properties.
    void setRdfDesc(const std::shared_ptr<Xmp>& schema);
    // Appends one rdf:Description from a namespace declaration and a body of XML.
    void setRdfDesc(const std::wstring& xmlns, const std::wstring& body);
    // The rdf:about value of the descriptions appended from now on.
    void setAbout(const std::wstring& about);
    // Marks the packet read-only (end="r" in the trailer).
    void setReadOnly();
    // Appends the closing elements, the padding and the trailer and returns the
    // whole packet. Called once.
    std::wstring close();

private:
    void writeOpening();

    int extraSpaceLines;
    std::wstring packet;
    std::wstring about;
    wchar_t endChar;
};
