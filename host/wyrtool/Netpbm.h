// Netpbm files for the wyrtool commands: reading bilevel PBM images (raw P4 and plain
// P1) and writing PBM, PGM (P5) and PPM (P6) images.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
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

// The whole file at path into *bytes; false with a reason in *error.
inline bool readWholeFile(const std::string& path, std::string* bytes, std::string* error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes->clear();
    char buf[1 << 16];
    std::size_t n;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0) bytes->reserve(static_cast<std::size_t>(size));
        std::rewind(f);
    }
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

namespace netpbm_detail {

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

} // namespace netpbm_detail

// Reads a PBM file: the header (magic, width, height, comments allowed), then the
// raster. The raster must be complete; its size is checked against the file before
// any pixel memory is taken, so a header that claims a huge image costs nothing.
inline bool readPbm(const std::string& path, BilevelImage* image, std::string* error, unsigned char black = 1,
    unsigned char white = 0)
{
    using namespace netpbm_detail;
    std::string b;
    if (!readWholeFile(path, &b, error)) return false;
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
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (raw) {
        // Exactly one white-space byte ends the header.
        if (pos >= b.size() || !std::isspace(static_cast<unsigned char>(b[pos]))) {
            *error = path + ": bad PBM header (no white space after the height)";
            return false;
        }
        ++pos;
        const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) + 7) / 8;
        const std::uint64_t need = rowBytes * static_cast<std::uint64_t>(height);
        if (b.size() - pos < need) {
            *error = path + ": PBM data is short (" + std::to_string(b.size() - pos) + " of "
                + std::to_string(need) + " bytes)";
            return false;
        }
        image->pixels.assign(static_cast<std::size_t>(pixels), white);
        // The 8 pixel bytes of every raster byte value, most significant bit first.
        std::vector<unsigned char> expand(256 * 8);
        for (int v = 0; v < 256; ++v)
            for (int bit = 0; bit < 8; ++bit)
                expand[v * 8 + bit] = (v >> (7 - bit)) & 1 ? black : white;
        const unsigned char* in = reinterpret_cast<const unsigned char*>(b.data()) + pos;
        const int whole = width / 8;
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = in + static_cast<std::size_t>(y) * rowBytes;
            unsigned char* out = image->pixels.data() + static_cast<std::size_t>(y) * width;
            for (int i = 0; i < whole; ++i)
                std::memcpy(out + 8 * i, &expand[row[i] * 8], 8);
            for (int x = whole * 8; x < width; ++x)
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? black : white;
        }
    } else {
        // Plain PBM: one digit per pixel, white space between digits optional.
        if (b.size() - pos < pixels) {
            *error = path + ": PBM data is short";
            return false;
        }
        image->pixels.assign(static_cast<std::size_t>(pixels), white);
        std::size_t i = 0;
        while (i < pixels) {
            skipSpace(b, pos);
            if (pos >= b.size()) break;
            const char c = b[pos++];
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
