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
