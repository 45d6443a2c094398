// The MMR page coder: a bitonal page as CCITT Group 4 data (ITU-T T.6, the
// two-dimensional coding of ITU-T T.4 with every line coded against the one above),
// written straight into a file the caller has opened.
//
// The rows are coded by T6Coder; the working state (line store, coded bytes waiting
// for the file) belongs to the call, so a call that failed half-way leaves nothing
// that disturbs the next one.
#pragma once

#include <cstdio>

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
