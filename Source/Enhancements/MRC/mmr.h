// The MMR page coder: a bitonal page as CCITT Group 4 data (ITU-T T.6, the
// two-dimensional coding of ITU-T T.4 with every line coded against the one above),
// written straight into a file the caller has opened.
//
// The rows are coded by T6Coder; the working state (line store, coded bytes waiting
// for the file) belongs to the call, so a call that failed half-way leaves nothing
// that disturbs the next one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Codes `height` rows of `width` pixels as T.6 data and writes it to `out`.
//
// pixels  caller-owned, read only: width x height bytes, one per pixel, rows from
//         the top, back to back. A non-zero byte is a white pixel in T.4 terms (the
//         colour of the first run of every line), a zero byte a black one.
// out     open for writing in binary mode ("wb"); it stays open and the caller
//         closes it. The data starts at the file's current position: every row
//         coded against the row above (the first against an all-white row), then
//         EOFB (two EOL codes), then zero bits up to the next byte boundary. Bits are
//         written most significant first. The data is flushed before the return.
// minBitsPerLine  the least number of bits each coded row takes: a shorter row is
//         followed by zero bits up to that number (0: no fill).
// ignored  not read (callers pass 3).
//
// Returns 1 when the whole stream was written, 0 when it was not: a width or height
// of 0 or less, a null pointer, no memory for the line store, or a failed write or
// flush of `out` (what was written by then is incomplete; the caller removes it).
// The line store is sized by the width: any width an int holds can be coded.
int encoding_main(
    int ignored, int minBitsPerLine, const unsigned char* pixels, std::FILE* out, int width, int height);

// ---- the line operations, for hosts that code a page line by line ----
// They share one process-wide coder (one page at a time in the process), which writes
// each complete byte to enc_file as it is coded. A page as encoding_main codes it:
// set Horizon and enc_file, initialize_variables, then for each row r fill
// LINE[r % K] and call mr_line_encoding(LINE[(r + K - 1) % K], LINE[r % K]); then
// packing_bits(0x0010, 12) twice (EOFB) and packing_bits(0, 7 - (enc_bits + 7) % 8)
// to end on a byte boundary. Lines hold Horizon values: non-zero (255) is white in T.4
// terms, 0 black. Each returns 1, or 0 when nothing was coded: Horizon below 1, no
// enc_file, a call before initialize_variables, no memory, or a failed write (what was
// written by then is incomplete).

extern int Horizon;            // pixels per line
extern int Vertical;           // lines of the page (for the host; not read here)
extern int K;                  // lines in the line store: 4
extern int enc_line;           // lines coded since initialize_variables
extern std::uint64_t enc_bits; // bits coded since initialize_variables
extern std::FILE* enc_file;    // where the coded bytes go; the host opens and closes it
// The line store: K lines of Horizon + 1 values, all 255 (white) after
// initialize_variables; the last of each stays 255.
extern std::vector<int> LINE[4];

// Starts a page: an empty coder (the code tables are constant), the line store white,
// the counts 0.
int initialize_variables();
// Codes the line current against the line above it, reference, two-dimensionally
// (T.6; the first line of a page against a white line).
int mr_line_encoding(const int* reference, const int* current);
// Codes the line one-dimensionally (T.4 modified Huffman): its runs from the start,
// white first (a line that starts black begins with a white run of 0), with no EOL.
int mh_line_encoding(const int* line);
// The codes of one run: colour 255 white, any other black.
int huffman_encoding(int colour, int runLength);
// The first length bits (0 to 16) of a code held left-aligned in 16 bits (its first bit
// is bit 15).
int packing_bits(int code, int length);
