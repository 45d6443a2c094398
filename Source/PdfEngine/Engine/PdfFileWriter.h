// The output file of a document being written: the stream and its buffer, the
// count of bytes written (the source of every cross-reference offset), the offset
// of each indirect object, and the pieces of the file's layout: header, indirect
// objects, cross-reference table and trailer (ISO 32000-1 7.5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

class PdfDocumentContext;
class PdfElem;

class PdfFileWriter {
public:
    // Size of the stream's buffer.
    static const size_t BUFFER_SIZE = 102400;

    // How the line that opens an indirect object is laid out.
    enum class ObjectHeader {
        NumberOnOwnLine, // "N", LF, " 0 obj", LF
        OneLine          // "N 0 obj", LF: single blanks, as PDF/A-1 asks (ISO 19005-1, 6.1.8)
    };

    PdfFileWriter() = default;
    // Closes the file while the buffer it uses still exists.
    ~PdfFileWriter();
    PdfFileWriter(const PdfFileWriter&) = delete;
    PdfFileWriter& operator=(const PdfFileWriter&) = delete;

    // Opens path (created or truncated) with the buffer installed and restarts the
    // byte count; a file still open is closed first. False when it cannot be opened.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return out.is_open(); }
    // The stream has seen no error.
    bool good() const { return out.good(); }
    // A write or the close failed.
    bool failed() const { return out.fail(); }

    // "%PDF-1.", the version digit, LF, "%", four bytes above 127 (so that tools
    // treat the file as binary), LF: 15 bytes; the stream is flushed.
    void writeHeader(char version);
    // text as it stands, counted.
    void writeRaw(const std::string& text);
    // Records the object's offset, then the header line for number, obj's syntax
    // (written with context, which gives strings and streams their cipher) and
    // "\nendobj\n". Nothing stays pending when obj throws.
    void writeIndirectObject(
        const PdfElem& obj, uint32_t number, ObjectHeader layout, PdfDocumentContext* context);
    // LF, "xref", LF, the one subsection "0 count" and its 20-byte entries: object 0
    // and every number without a recorded offset free (generation 65535), the others
    // in use at their offsets. Returns the offset of "xref" (for startxref).
    uint64_t writeXrefTable(uint32_t count);
    // LF, "trailer", LF, the dictionary (never encrypted: the trailer is no indirect
    // object), LF, "startxref", LF, its offset, LF, "%%EOF", LF.
    void writeTrailer(const PdfElem& trailer, uint64_t startxref);

    // Writes and counts what is pending (nothing between the calls above).
    void flushPending();

    uint64_t bytesWritten() const { return count; }
    // Offsets of the indirect objects written, by object number.
    const std::map<uint32_t, uint64_t>& offsets() const { return objectOffsets; }
    void clearOffsets() { objectOffsets.clear(); }

private:
    std::ofstream out;
    char buffer[BUFFER_SIZE] = {};
    uint64_t count = 0;
    std::map<uint32_t, uint64_t> objectOffsets;
    std::string pending; // the object being put together
};
