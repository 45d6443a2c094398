// Conversions between UTF-32, UTF-16 and UTF-8 with the behaviour of the Unicode
// Consortium's reference routines (ConvertUTF). Each routine converts from
// *sourceStart up to sourceEnd into *targetStart up to targetEnd, leaves both start
// pointers just past what it consumed and produced, and returns a result code.
#pragma once

typedef unsigned int UTF32;
typedef unsigned short UTF16;
typedef unsigned char UTF8;

enum ConversionResult {
    conversionOK = 0,    // everything converted
    sourceExhausted = 1, // the source ends inside a multi-unit sequence
    targetExhausted = 2, // no room for the next character
    sourceIllegal = 3    // illegal source data
};

enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
    UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
    UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
    UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
    UTF32* targetEnd, ConversionFlags flags);

// True when the sequence starting at source lies wholly before sourceEnd and is
// legal UTF-8.
bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd);
