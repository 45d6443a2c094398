#include "Engine/PdfFileWriter.h"

#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfStream.h"

#include <sys/uio.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char BINARY_COMMENT[] = "\n%\xE0\xE0\xE0\xE0\n";

std::string decimal(uint64_t value)
{
    char text[24];
    snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

// A cross-reference entry: 20 bytes, "oooooooooo ggggg n \n" (ISO 32000-1 7.5.4).
std::string xrefEntry(uint64_t offset, const char* generation, char kind)
{
    char text[24];
    snprintf(
        text, sizeof text, "%010llu %s %c \n", static_cast<unsigned long long>(offset), generation, kind);
    return text;
}

} // namespace

bool PdfFileWriter::open(const std::string& path)
{
    abandon();
    count = 0;
    pending.clear();
    error = !file.create(path);
    errorNumber = error ? errno : 0;
    return !error;
}

void PdfFileWriter::close()
{
    if (!file.isOpen()) return;
    drain();
    if (error) {
        file.discard();
        return;
    }
    if (!file.commit()) {
        errorNumber = errno;
        error = true;
    }
}

void PdfFileWriter::abandon()
{
    buffered = 0;
    file.discard();
    error = true;
}

void PdfFileWriter::drain(const char* data, size_t size)
{
    iovec parts[2] = {{buffer, buffered}, {const_cast<char*>(data), size}};
    int first = parts[0].iov_len > 0 ? 0 : 1;
    while (!error && first < 2 && parts[first].iov_len > 0) {
        const ssize_t n = ::writev(file.fd(), parts + first, 2 - first);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            errorNumber = n < 0 ? errno : ENOSPC;
            error = true;
            break;
        }
        size_t done = static_cast<size_t>(n);
        while (first < 2 && done >= parts[first].iov_len) {
            done -= parts[first].iov_len;
            parts[first].iov_len = 0;
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    buffered = 0;
}

void PdfFileWriter::writeRaw(const char* data, size_t size)
{
    count += size;
    if (error) return; // the file is lost already; only the count goes on
    if (size <= BUFFER_SIZE - buffered) {
        if (size > 0) std::memcpy(buffer + buffered, data, size);
        buffered += size;
        return;
    }
    drain(data, size);
}

void PdfFileWriter::flushPending()
{
    writeRaw(pending);
    pending.clear();
}

void PdfFileWriter::writeHeader(char version)
{
    std::string header = "%PDF-1.";
    header += version;
    header += BINARY_COMMENT;
    writeRaw(header);
    drain();
}

void PdfFileWriter::writeIndirectObject(
    const PdfElem& obj, uint32_t number, ObjectHeader layout, PdfDocumentContext* context)
{
    objectOffsets[number] = count;
    pending = decimal(number);
    pending += layout == ObjectHeader::OneLine ? " 0 obj\n" : "\n 0 obj\n";
    try {
        const PdfStream* stream = obj.isStream() ? dynamic_cast<const PdfStream*>(&obj) : nullptr;
        const std::string* data
            = stream != nullptr ? stream->writeHeadOfPlainData(&pending, context) : nullptr;
        if (data != nullptr) {
            // The dictionary through the buffer, the data (a whole image file) from
            // where it lies.
            flushPending();
            writeRaw(*data);
            pending = PdfStream::ENDSTREAM;
        } else {
            obj.producePdfCharacterSequence(&pending, context);
        }
    } catch (...) {
        pending.clear();
        throw;
    }
    pending += "\nendobj\n";
    flushPending();
}

uint64_t PdfFileWriter::writeXrefTable(uint32_t entries)
{
    const uint64_t start = count + 1; // after the LF that opens "\nxref\n"
    pending = "\nxref\n0 ";
    pending += decimal(entries);
    pending += "\n";
    pending += xrefEntry(0, "65535", 'f');
    for (uint32_t i = 1; i < entries; ++i) {
        auto it = objectOffsets.find(i);
        // A number reserved but never filled holds no object: a free entry.
        if (it == objectOffsets.end())
            pending += xrefEntry(0, "65535", 'f');
        else
            pending += xrefEntry(it->second, "00000", 'n');
    }
    flushPending();
    return start;
}

void PdfFileWriter::writeTrailer(const PdfElem& trailer, uint64_t startxref)
{
    pending = "\ntrailer\n";
    try {
        trailer.producePdfCharacterSequence(&pending, nullptr);
    } catch (...) {
        pending.clear();
        throw;
    }
    pending += "\nstartxref\n";
    pending += decimal(startxref);
    pending += "\n%%EOF\n";
    flushPending();
}
