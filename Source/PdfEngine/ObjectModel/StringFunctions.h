// Number-to-text conversion, real formatting and small narrow/wide string helpers
// shared by the whole library. None of these keeps state or throws on its own.
#pragma once

#include <string>
#include <vector>

// Room for the longest itoa text: a sign, 32 binary digits and the NUL.
constexpr int ITOA_BUFFER_SIZE = 34;
// Room for the longest ultoa/ltoa text: a sign, 32 digits and the NUL.
constexpr int ULTOA_BUFFER_SIZE = 34;
// Room for gcvt1 of any finite double at the given precision: sign, 309 integer
// digits (DBL_MAX), the point, the decimals and the NUL.
constexpr int gcvt1BufferSize(int precision)
{
    return 1 + 309 + 1 + (precision > 0 ? precision : 0) + 1;
}

// Digits of value in radix 2..35 (lower case), '-' before negative values. Any other
// radix gives the empty text. out must hold ITOA_BUFFER_SIZE bytes.
void itoa(int value, char* out, int radix);
// Reverses first..last inclusive.
void strreverse(char* first, char* last);
// Digits of the low 32 bits of value in radix 2..36 (upper case). out: ULTOA_BUFFER_SIZE.
void ultoa(unsigned long value, char* out, int radix);
// Radix 10 and negative: '-' and the magnitude; otherwise ultoa of the value's 32 bits.
void ltoa(long value, char* out, int radix);
// Fixed-point text of value ("%#-.*f"), trailing zeros removed down to the point.
// Non-finite values give "0". out must hold gcvt1BufferSize(precision) bytes.
char* gcvt1(double value, int precision, char* out);

std::string i2s(int value);
// gcvt1 at precision 20.
std::string f2s(double value);

// One byte per wide character (its low 8 bits); no transcoding.
std::string toStr(const std::wstring& s);
// One wide character per byte; no decoding.
std::wstring toWStr(const std::string& s);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(int c);

bool startsWith(const std::string& s, const char* prefix);
bool endsWith(const std::string& s, const char* suffix);
bool endsWith(const std::string& s, const std::string& suffix);
// Appends every maximal run of characters not in delimiters; no empty tokens.
void split(const std::string& s, const std::string& delimiters, std::vector<std::string>& out);
// s without the leading and trailing characters found in chars.
std::string trim(const std::string& s, const std::string& chars);

// Numbers read from outside text with the C library's rules (atoi: blanks, a sign,
// decimal digits up to the first other byte; atof: strtod), made safe: atoiSaturated
// stops at the 32-bit limits instead of overflowing, atofFinite reads the "C"
// locale's decimal point whatever the host's locale and gives 0 for a text
// that is no number and clamps infinities, and truncateToInt truncates toward zero
// within the 32-bit range (NaN gives 0).
int atoiSaturated(const std::string& s);
double atofFinite(const std::string& s);
int truncateToInt(double v);

namespace wyr {
// BSD strlcpy / strlcat.
unsigned long strlcpy(char* dst, const char* src, unsigned long size);
unsigned long strlcat(char* dst, const char* src, unsigned long size);
} // namespace wyr
