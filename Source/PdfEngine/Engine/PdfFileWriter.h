// The output file of a document being written: the file and its buffer, the
// count of bytes written (the source of every cross-reference offset), the offset
// of each indirect object, and the pieces of the file's layout: header, indirect
// objects, cross-reference table and trailer (ISO 32000-1 7.5).
#pragma once

#include <cstddef>
#include <cstdint>
#include "Engine/DestinationFile.h"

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
    // A file that was not closed is dropped.
    ~PdfFileWriter() = default;
    PdfFileWriter(const PdfFileWriter&) = delete;
    PdfFileWriter& operator=(const PdfFileWriter&) = delete;

    // Starts a new file for path and restarts the byte count; a file still open is
    // abandoned first. The bytes go to a temporary file in path's folder (see
    // DestinationFile): path itself shows the earlier file until close(). False,
    // with errno set, when it cannot be made or path exists and is not a regular file.
    bool open(const std::string& path);
    // Writes what is buffered and, when every write succeeded, puts the file in place
    // under its name; otherwise the file is dropped. failed() tells which.
    void close();
    // Drops the file being written; its destination is left as it was.
    void abandon();
    bool isOpen() const { return file.isOpen(); }
    // No write has failed.
    bool good() const { return file.isOpen() && !error; }
    // A write, or putting the file in place, failed (or nothing could be opened).
    bool failed() const { return error; }
    // The system's error number of the first failure to make, write or put the file
    // in place (ENOSPC for a write that wrote nothing); 0 when none failed, or the
    // file was only abandoned.
    int systemError() const { return errorNumber; }

    // "%PDF-1.", the version digit, LF, "%", four bytes above 127 (so that tools
    // treat the file as binary), LF: 15 bytes; the buffer is flushed.
    void writeHeader(char version);
    // text as it stands, counted. What does not fit into the buffer goes out with
    // it in one system call, never copied into it.
    void writeRaw(const std::string& text) { writeRaw(text.data(), text.size()); }
    void writeRaw(const char* data, size_t size);
    // Records the object's offset, then the header line for number, obj's syntax
    // (written with context, which gives strings and streams their cipher) and
    // "\nendobj\n". Nothing stays pending when obj throws. The data of a stream that
    // goes out unencrypted is written from the stream itself.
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
    // Hands the buffer, then size bytes of data, to the file in one system call (as
    // many as short writes need); a failed write is remembered in error.
    void drain(const char* data = nullptr, size_t size = 0);

    DestinationFile file;
    bool error = true; // nothing is open yet
    int errorNumber = 0;
    char buffer[BUFFER_SIZE] = {};
    size_t buffered = 0;
    uint64_t count = 0;
    std::map<uint32_t, uint64_t> objectOffsets;
    std::string pending; // the object being put together
};
