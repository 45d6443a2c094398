#include "Enhancements/MRC/mmr.h"

#include "Enhancements/MRC/T6Coder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Coded bytes collect in a buffer and go to the file in blocks of about this size.
const std::size_t WRITE_BLOCK = 16384;

// The first index at or after x (below width) whose byte is 0, or width.
int nextZero(const unsigned char* row, int x, int width)
{
    const void* hit = std::memchr(row + x, 0, static_cast<std::size_t>(width - x));
    return hit == nullptr ? width : static_cast<int>(static_cast<const unsigned char*>(hit) - row);
}

// The first index at or after x (below width) whose byte is not 0, or width.
int nextNonZero(const unsigned char* row, int x, int width)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (x + 8 <= width) {
        std::uint64_t v;
        std::memcpy(&v, row + x, 8);
        if (v != 0) return x + __builtin_ctzll(v) / 8;
        x += 8;
    }
#endif
    while (x < width && row[x] == 0)
        ++x;
    return x;
}

// The changing elements of one row: the positions where the colour differs from the
// pixel to the left (the pixel left of the row counts as white), in ascending order,
// followed by three copies of width so that the coder can look two elements past the
// last one. changes holds width + 3 entries.
void findChanges(const unsigned char* row, int width, int* changes)
{
    int n = 0;
    int x = 0;
    bool white = true;
    for (;;) {
        x = white ? nextZero(row, x, width) : nextNonZero(row, x, width);
        if (x >= width) break;
        changes[n++] = x;
        white = !white;
    }
    changes[n] = changes[n + 1] = changes[n + 2] = width;
}

void deleteInts(int* p)
{
    delete[] p;
}

// Writes the coded bytes and empties the buffer; false when the write failed.
bool writeAll(std::vector<unsigned char>& coded, std::FILE* out)
{
    const bool ok = coded.empty() || std::fwrite(coded.data(), 1, coded.size(), out) == coded.size();
    coded.clear();
    return ok;
}

} // namespace

int encoding_main(int, int minBitsPerLine, const unsigned char* pixels, std::FILE* out, int width, int height)
{
    if (pixels == nullptr || out == nullptr || width <= 0 || height <= 0) return 0;
    if (static_cast<std::size_t>(width) > std::numeric_limits<std::size_t>::max() / 2 - 3) return 0;

    // Two lists of changing elements, the reference row (all white before the first
    // row) and the current one, swapped after each row.
    const std::size_t entries = T6Coder::listSize(width);
    std::unique_ptr<int[], void (*)(int*)> store(new (std::nothrow) int[2 * entries], deleteInts);
    if (!store) return 0;
    int* reference = store.get();
    int* current = store.get() + entries;
    T6Coder::whiteRow(width, reference);

    try {
        std::vector<unsigned char> coded;
        coded.reserve(2 * WRITE_BLOCK);
        T6Coder coder(coded);
        for (int r = 0; r < height; ++r) {
            findChanges(
                pixels + static_cast<std::size_t>(r) * static_cast<std::size_t>(width), width, current);
            const std::uint64_t start = coder.bitCount();
            coder.codeRow(reference, current, width);
            const std::uint64_t used = coder.bitCount() - start;
            if (minBitsPerLine > 0 && used < static_cast<std::uint64_t>(minBitsPerLine))
                coder.putZeros(minBitsPerLine - static_cast<long>(used));
            if (coded.size() >= WRITE_BLOCK && !writeAll(coded, out)) return 0;
            std::swap(reference, current);
        }
        // EOFB (T.6 2.4), then zero bits to the byte boundary.
        coder.finish();
        if (!writeAll(coded, out)) return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (std::fflush(out) != 0 || std::ferror(out)) return 0;
    return 1;
}

int Horizon = 0;
int Vertical = 0;
int K = 4;
int enc_line = 0;
std::uint64_t enc_bits = 0;
std::FILE* enc_file = nullptr;
std::vector<int> LINE[4];

namespace {

// The coder of the line operations and the bytes it has coded but not yet written.
struct LineCoder {
    std::vector<unsigned char> bytes;
    std::unique_ptr<T6Coder> coder;
    std::vector<int> reference, current; // changing elements
};
LineCoder lineCoder;

// The changing elements of a line of Horizon values, as T6Coder takes them.
void lineChanges(const int* line, int width, int* changes)
{
    int n = 0;
    bool white = true;
    for (int x = 0; x < width; ++x)
        if ((line[x] != 0) != white) {
            changes[n++] = x;
            white = !white;
        }
    changes[n] = changes[n + 1] = changes[n + 2] = width;
}

bool ready()
{
    return lineCoder.coder != nullptr && enc_file != nullptr && Horizon > 0
        && lineCoder.current.size() == T6Coder::listSize(Horizon);
}

// Writes what the coder completed; 1, or 0 when the write failed.
int written()
{
    lineCoder.coder->drain();
    enc_bits = lineCoder.coder->bitCount();
    return writeAll(lineCoder.bytes, enc_file) ? 1 : 0;
}

} // namespace

int initialize_variables()
{
    lineCoder.coder.reset();
    lineCoder.bytes.clear();
    enc_line = 0;
    enc_bits = 0;
    if (Horizon < 1 || static_cast<std::size_t>(Horizon) > std::numeric_limits<std::size_t>::max() / 8)
        return 0;
    try {
        for (std::vector<int>& line : LINE)
            line.assign(static_cast<std::size_t>(Horizon) + 1, 255);
        lineCoder.reference.assign(T6Coder::listSize(Horizon), 0);
        lineCoder.current.assign(T6Coder::listSize(Horizon), 0);
        lineCoder.coder = std::make_unique<T6Coder>(lineCoder.bytes);
    } catch (const std::bad_alloc&) {
        for (std::vector<int>& line : LINE)
            std::vector<int>().swap(line);
        lineCoder = LineCoder();
        return 0;
    }
    return 1;
}

int mr_line_encoding(const int* reference, const int* current)
{
    if (!ready() || reference == nullptr || current == nullptr) return 0;
    lineChanges(reference, Horizon, lineCoder.reference.data());
    lineChanges(current, Horizon, lineCoder.current.data());
    try {
        lineCoder.coder->codeRow(lineCoder.reference.data(), lineCoder.current.data(), Horizon);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++enc_line;
    return written();
}

int mh_line_encoding(const int* line)
{
    if (!ready() || line == nullptr) return 0;
    int* changes = lineCoder.current.data();
    lineChanges(line, Horizon, changes);
    try {
        // Runs alternate from white; the three copies of the width end the list.
        int from = 0;
        bool black = false;
        for (int i = 0; from < Horizon; ++i) {
            lineCoder.coder->putRun(black, changes[i] - from);
            from = changes[i];
            black = !black;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++enc_line;
    return written();
}

int huffman_encoding(int colour, int runLength)
{
    if (!ready() || runLength < 0) return 0;
    try {
        lineCoder.coder->putRun(colour != 255, runLength);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return written();
}

int packing_bits(int code, int length)
{
    if (!ready() || length < 0 || length > 16) return 0;
    if (length > 0) {
        const std::uint32_t bits = (static_cast<std::uint32_t>(code) & 0xFFFF) >> (16 - length);
        try {
            lineCoder.coder->put(bits, length);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    return written();
}
