// Code-page conversions over iconv with the calling convention of the Windows
// functions of the same names. Code page 0 is "UTF-8"; any other number n is the
// iconv encoding "CP" followed by n; the wide side is "WCHAR_T".
//
// One unit of the output is kept for the terminator: a caller that wants n bytes
// (or characters) of text passes a size of n + 1. A conversion that stops early
// gives the text converted so far. An output size below 1, a negative input length,
// a null buffer or an encoding iconv does not know give 0 and write nothing.
#pragma once

#include <string>

// One iconv pass from fromCode to toCode over inBytes bytes of in, into at most
// outBytes - 1 bytes of out, then one zero byte. Returns the bytes produced.
int simple_convert(
    const char* in, int inBytes, char* out, int outBytes, std::string fromCode, std::string toCode);

// Wide text (inChars characters) to the code page; outBytes bytes of room.
// flags, defaultChar and usedDefault are neither read nor written.
int WideCharToMultiByte(int codePage, int flags, const wchar_t* in, int inChars, char* out, int outBytes,
    char* defaultChar, bool* usedDefault);

// Code-page bytes to wide text in outChars characters of room (4 * outChars - 1
// bytes of text, then one zero byte). Returns the BYTES written, four per character.
int MultiByteToWideChar(int codePage, int flags, const char* in, int inBytes, wchar_t* out, int outChars);
