// Netpbm files for the wyrtool commands: reading bilevel PBM images (raw P4 and plain
// P1) and writing PBM, PGM (P5) and PPM (P6) images.
#pragma once

#include "ObjectModel/SourceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace wyrtool {

// A bilevel image, one byte per pixel, rows from the top (the byte values of black and
// white are the reader's choice; 1 and 0 unless asked otherwise).
struct BilevelImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

namespace netpbm_detail {

// The header must lie in the file's first bytes: magic, width, height and the
// comments between them.
const size_t MAX_HEADER = 65536;
// The raster is read in pieces of this size.
const size_t CHUNK = 1 << 20;

// Skips white space and comments ('#' to the end of the line) of a Netpbm header.
inline void skipSpace(const std::string& b, std::size_t& pos)
{
    while (pos < b.size()) {
        if (b[pos] == '#') {
            while (pos < b.size() && b[pos] != '\n' && b[pos] != '\r')
                ++pos;
        } else if (std::isspace(static_cast<unsigned char>(b[pos]))) {
            ++pos;
        } else {
            break;
        }
    }
}

// A positive decimal number that fits in an int.
inline bool readNumber(const std::string& b, std::size_t& pos, int* value)
{
    skipSpace(b, pos);
    if (pos >= b.size() || !std::isdigit(static_cast<unsigned char>(b[pos]))) return false;
    long long v = 0;
    while (pos < b.size() && std::isdigit(static_cast<unsigned char>(b[pos]))) {
        v = v * 10 + (b[pos++] - '0');
        if (v > std::numeric_limits<int>::max()) return false;
    }
    if (v < 1) return false;
    *value = static_cast<int>(v);
    return true;
}

// Up to size bytes of fd from offset into out (replaced); false on a read error.
inline bool readAt(int fd, uint64_t offset, size_t size, std::string* out)
{
    out->resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, &(*out)[done], size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out->resize(done);
    return true;
}

} // namespace netpbm_detail

// Reads a PBM image from the open file (from its first byte): the header (magic, width, height, comments
// allowed), then the raster. The file must hold the raster the header states, and
// that is checked against the file's size before any pixel memory is taken, so a
// header that claims a huge image costs nothing.
inline bool readPbm(const SourceFile& file, BilevelImage* image, std::string* error, unsigned char black = 1,
    unsigned char white = 0)
{
    using namespace netpbm_detail;
    const std::string& path = file.path();
    struct stat st;
    if (!file.isOpen() || ::fstat(file.fd(), &st) != 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::string b;
    if (!readAt(file.fd(), 0, static_cast<size_t>(std::min<uint64_t>(size, MAX_HEADER)), &b)) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool raw = b.compare(0, 2, "P4") == 0;
    const bool plain = b.compare(0, 2, "P1") == 0;
    if (!raw && !plain) {
        *error = path + " is not a PBM file (no P4 or P1 magic number)";
        return false;
    }
    std::size_t pos = 2;
    int width = 0;
    int height = 0;
    if (!readNumber(b, pos, &width) || !readNumber(b, pos, &height)) {
        *error = path + ": bad PBM header (width and height must be numbers from 1 to 2147483647)";
        return false;
    }
    if (raw) {
        // Exactly one white-space byte ends the header.
        if (pos >= b.size() || !std::isspace(static_cast<unsigned char>(b[pos]))) {
            *error = path + ": bad PBM header (no white space after the height)";
            return false;
        }
        ++pos;
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
    // A raw raster has rowBytes a row; a plain one at least one byte a pixel.
    const uint64_t need = raw ? rowBytes * static_cast<uint64_t>(height) : pixels;
    if (size - pos < need) {
        *error = path + ": PBM data is short (" + std::to_string(size - pos) + " of " + std::to_string(need)
            + " bytes)";
        return false;
    }
    image->pixels.assign(static_cast<std::size_t>(pixels), white);
    std::string piece;
    uint64_t at = pos;
    if (raw) {
        // The 8 pixel bytes of every raster byte value, most significant bit first.
        std::vector<unsigned char> expand(256 * 8);
        for (int v = 0; v < 256; ++v)
            for (int bit = 0; bit < 8; ++bit)
                expand[v * 8 + bit] = (v >> (7 - bit)) & 1 ? black : white;
        const int whole = width / 8;
        const uint64_t rowsPerPiece = std::max<uint64_t>(1, CHUNK / rowBytes);
        for (uint64_t y0 = 0; y0 < static_cast<uint64_t>(height); y0 += rowsPerPiece) {
            const uint64_t rows = std::min<uint64_t>(rowsPerPiece, static_cast<uint64_t>(height) - y0);
            if (!readAt(file.fd(), at, static_cast<size_t>(rows * rowBytes), &piece)
                || piece.size() != rows * rowBytes) {
                *error = path + ": PBM data is short (the file changed while it was read)";
                return false;
            }
            at += piece.size();
            for (uint64_t r = 0; r < rows; ++r) {
                const unsigned char* row
                    = reinterpret_cast<const unsigned char*>(piece.data()) + r * rowBytes;
                unsigned char* out = image->pixels.data() + (y0 + r) * static_cast<uint64_t>(width);
                for (int i = 0; i < whole; ++i)
                    std::memcpy(out + 8 * i, &expand[row[i] * 8], 8);
                for (int x = whole * 8; x < width; ++x)
                    out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? black : white;
            }
        }
    } else {
        // Plain PBM: one digit per pixel, white space and comments between digits
        // optional. The rest of the file is read whole (it holds at least a byte a pixel).
        if (!readAt(file.fd(), at, static_cast<size_t>(size - at), &piece)) {
            *error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        uint64_t i = 0;
        std::size_t p = 0;
        while (i < pixels) {
            skipSpace(piece, p);
            if (p >= piece.size()) break;
            const char c = piece[p++];
            if (c != '0' && c != '1') {
                *error = path + ": bad PBM data (a character other than 0 or 1)";
                return false;
            }
            image->pixels[i++] = c == '1' ? black : white;
        }
        if (i < pixels) {
            *error = path + ": PBM data is short (" + std::to_string(i) + " of " + std::to_string(pixels)
                + " pixels)";
            return false;
        }
    }
    image->width = width;
    image->height = height;
    return true;
}

// A raw PBM file's bytes: a pixel is black when its byte, compared with 0, says so
// (blackIsNonZero: a non-zero byte is black; otherwise a zero byte is black).
inline std::string pbmBytes(int width, int height, const unsigned char* pixels, bool blackIsNonZero)
{
    std::string out = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t header = out.size();
    out.resize(header + rowBytes * height, '\0');
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::size_t>(y) * width;
        char* dst = &out[header + static_cast<std::size_t>(y) * rowBytes];
        for (int x = 0; x < width; ++x)
            if ((row[x] != 0) == blackIsNonZero) dst[x >> 3] |= static_cast<char>(0x80 >> (x & 7));
    }
    return out;
}

// A PGM (1 component) or PPM (3 components) file's bytes, 8-bit samples.
inline std::string pnmBytes(int width, int height, int components, const unsigned char* samples)
{
    std::string out = std::string(components == 1 ? "P5" : "P6") + "\n" + std::to_string(width) + " "
        + std::to_string(height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(samples),
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * components);
    return out;
}

} // namespace wyrtool
