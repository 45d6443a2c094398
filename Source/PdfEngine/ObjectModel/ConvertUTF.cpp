#include "ObjectModel/ConvertUTF.h"

namespace {

const UTF32 UNI_REPLACEMENT_CHAR = 0x0000FFFD;
const UTF32 UNI_MAX_BMP = 0x0000FFFF;
const UTF32 UNI_MAX_UTF16 = 0x0010FFFF;
const UTF32 UNI_MAX_LEGAL_UTF32 = 0x0010FFFF;
const UTF32 UNI_SUR_HIGH_START = 0xD800;
const UTF32 UNI_SUR_HIGH_END = 0xDBFF;
const UTF32 UNI_SUR_LOW_START = 0xDC00;
const UTF32 UNI_SUR_LOW_END = 0xDFFF;
const int halfShift = 10;
const UTF32 halfBase = 0x0010000UL;
const UTF32 halfMask = 0x3FFUL;

// Number of trailing bytes after a lead byte (0xF8..0xFF name the obsolete five-
// and six-byte forms, which isLegalUTF8 refuses).
const unsigned char trailingBytesForUTF8[256] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Subtracted after the bytes of a sequence are summed, removing the lead and
// continuation marks at once.
const UTF32 offsetsFromUTF8[6]
    = {0x00000000UL, 0x00003080UL, 0x000E2080UL, 0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Lead-byte marks by sequence length.
const UTF8 firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

const UTF32 byteMask = 0xBF;
const UTF32 byteMark = 0x80;

bool isSurrogate(UTF32 ch)
{
    return ch >= UNI_SUR_HIGH_START && ch <= UNI_SUR_LOW_END;
}

// One sequence of the given length (1 to 4), known to lie inside the source.
bool isLegalUTF8(const UTF8* source, int length)
{
    UTF8 a;
    const UTF8* srcptr = source + length;
    switch (length) {
    default: return false;
    case 4:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF) return false;
        [[fallthrough]];
    case 3:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF) return false;
        [[fallthrough]];
    case 2:
        if ((a = (*--srcptr)) > 0xBF) return false;
        switch (*source) {
        case 0xE0:
            if (a < 0xA0) return false;
            break;
        case 0xED:
            if (a > 0x9F) return false;
            break;
        case 0xF0:
            if (a < 0x90) return false;
            break;
        case 0xF4:
            if (a > 0x8F) return false;
            break;
        default:
            if (a < 0x80) return false;
        }
        [[fallthrough]];
    case 1:
        if (*source >= 0x80 && *source < 0xC2) return false;
    }
    if (*source > 0xF4) return false;
    return true;
}

// Writes ch (already known to need bytesToWrite bytes) ending at target.
void writeUTF8(UTF8* target, UTF32 ch, int bytesToWrite)
{
    switch (bytesToWrite) {
    case 4:
        *--target = static_cast<UTF8>((ch | byteMark) & byteMask);
        ch >>= 6;
        [[fallthrough]];
    case 3:
        *--target = static_cast<UTF8>((ch | byteMark) & byteMask);
        ch >>= 6;
        [[fallthrough]];
    case 2:
        *--target = static_cast<UTF8>((ch | byteMark) & byteMask);
        ch >>= 6;
        [[fallthrough]];
    case 1: *--target = static_cast<UTF8>(ch | firstByteMark[bytesToWrite]);
    }
}

// Sums the bytes of one legal sequence of extra + 1 bytes and advances source.
UTF32 readUTF8(const UTF8*& source, int extra)
{
    UTF32 ch = 0;
    switch (extra) {
    case 5:
        ch += *source++;
        ch <<= 6;
        [[fallthrough]];
    case 4:
        ch += *source++;
        ch <<= 6;
        [[fallthrough]];
    case 3:
        ch += *source++;
        ch <<= 6;
        [[fallthrough]];
    case 2:
        ch += *source++;
        ch <<= 6;
        [[fallthrough]];
    case 1:
        ch += *source++;
        ch <<= 6;
        [[fallthrough]];
    case 0: ch += *source++;
    }
    return ch - offsetsFromUTF8[extra];
}


// Bytes of ch in UTF-8; a value above U+10FFFF becomes U+FFFD (3 bytes) and sets
// *replaced.
int utf8Length(UTF32& ch, bool* replaced)
{
    *replaced = false;
    if (ch < 0x80) return 1;
    if (ch < 0x800) return 2;
    if (ch < 0x10000) return 3;
    if (ch <= UNI_MAX_LEGAL_UTF32) return 4;
    ch = UNI_REPLACEMENT_CHAR;
    *replaced = true;
    return 3;
}

// One UTF-16 character at source: a unit, or a high and a low surrogate joined.
// On conversionOK, ch holds it and length its units; otherwise nothing is consumed.
ConversionResult readUTF16(
    const UTF16* source, const UTF16* sourceEnd, ConversionFlags flags, UTF32& ch, int& length)
{
    ch = *source;
    length = 1;
    if (ch >= UNI_SUR_HIGH_START && ch <= UNI_SUR_HIGH_END) {
        if (source + 1 >= sourceEnd) return sourceExhausted;
        UTF32 ch2 = source[1];
        if (ch2 >= UNI_SUR_LOW_START && ch2 <= UNI_SUR_LOW_END) {
            ch = ((ch - UNI_SUR_HIGH_START) << halfShift) + (ch2 - UNI_SUR_LOW_START) + halfBase;
            length = 2;
        } else if (flags == strictConversion) {
            return sourceIllegal;
        }
    } else if (flags == strictConversion && ch >= UNI_SUR_LOW_START && ch <= UNI_SUR_LOW_END) {
        return sourceIllegal;
    }
    return conversionOK;
}

// One UTF-8 sequence at source (legal, wholly before sourceEnd). On conversionOK,
// ch holds its value and length its bytes; otherwise nothing is consumed.
ConversionResult readUTF8Sequence(const UTF8* source, const UTF8* sourceEnd, UTF32& ch, int& length)
{
    int extra = trailingBytesForUTF8[*source];
    if (extra >= sourceEnd - source) return sourceExhausted;
    if (!isLegalUTF8(source, extra + 1)) return sourceIllegal;
    const UTF8* p = source;
    ch = readUTF8(p, extra);
    length = extra + 1;
    return conversionOK;
}

} // namespace

ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
    UTF16* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF32* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd) {
        if (target >= targetEnd) {
            result = targetExhausted;
            break;
        }
        UTF32 ch = *source++;
        if (ch <= UNI_MAX_BMP) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    --source;
                    result = sourceIllegal;
                    break;
                }
                *target++ = static_cast<UTF16>(UNI_REPLACEMENT_CHAR);
            } else {
                *target++ = static_cast<UTF16>(ch);
            }
        } else if (ch > UNI_MAX_LEGAL_UTF32) {
            if (flags == strictConversion)
                result = sourceIllegal;
            else
                *target++ = static_cast<UTF16>(UNI_REPLACEMENT_CHAR);
        } else {
            if (target + 1 >= targetEnd) {
                --source;
                result = targetExhausted;
                break;
            }
            ch -= halfBase;
            *target++ = static_cast<UTF16>((ch >> halfShift) + UNI_SUR_HIGH_START);
            *target++ = static_cast<UTF16>((ch & halfMask) + UNI_SUR_LOW_START);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
    UTF32* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF16* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch;
        int length;
        ConversionResult r = readUTF16(source, sourceEnd, flags, ch, length);
        if (r != conversionOK) {
            result = r;
            break;
        }
        if (target >= targetEnd) {
            result = targetExhausted;
            break;
        }
        *target++ = ch;
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
    UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF16* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch;
        int length;
        ConversionResult r = readUTF16(source, sourceEnd, flags, ch, length);
        if (r != conversionOK) {
            result = r;
            break;
        }
        bool replaced;
        int bytesToWrite = utf8Length(ch, &replaced);
        if (targetEnd - target < bytesToWrite) {
            result = targetExhausted;
            break;
        }
        target += bytesToWrite;
        writeUTF8(target, ch, bytesToWrite);
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
    UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF32* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch = *source++;
        if (flags == strictConversion && isSurrogate(ch)) {
            --source;
            result = sourceIllegal;
            break;
        }
        bool replaced;
        int bytesToWrite = utf8Length(ch, &replaced);
        if (replaced) result = sourceIllegal;
        if (targetEnd - target < bytesToWrite) {
            --source;
            result = targetExhausted;
            break;
        }
        target += bytesToWrite;
        writeUTF8(target, ch, bytesToWrite);
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
    UTF16* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch;
        int length;
        ConversionResult r = readUTF8Sequence(source, sourceEnd, ch, length);
        if (r != conversionOK) {
            result = r;
            break;
        }
        if (target >= targetEnd) {
            result = targetExhausted;
            break;
        }
        if (ch <= UNI_MAX_BMP) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    result = sourceIllegal;
                    break;
                }
                *target++ = static_cast<UTF16>(UNI_REPLACEMENT_CHAR);
            } else {
                *target++ = static_cast<UTF16>(ch);
            }
        } else if (ch > UNI_MAX_UTF16) {
            if (flags == strictConversion) {
                result = sourceIllegal;
                break;
            }
            *target++ = static_cast<UTF16>(UNI_REPLACEMENT_CHAR);
        } else {
            if (target + 1 >= targetEnd) {
                result = targetExhausted;
                break;
            }
            ch -= halfBase;
            *target++ = static_cast<UTF16>((ch >> halfShift) + UNI_SUR_HIGH_START);
            *target++ = static_cast<UTF16>((ch & halfMask) + UNI_SUR_LOW_START);
        }
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
    UTF32* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch;
        int length;
        ConversionResult r = readUTF8Sequence(source, sourceEnd, ch, length);
        if (r != conversionOK) {
            result = r;
            break;
        }
        if (target >= targetEnd) {
            result = targetExhausted;
            break;
        }
        if (ch <= UNI_MAX_LEGAL_UTF32) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    result = sourceIllegal;
                    break;
                }
                *target++ = UNI_REPLACEMENT_CHAR;
            } else {
                *target++ = ch;
            }
        } else {
            // Cannot happen after isLegalUTF8, kept for the reference behaviour.
            result = sourceIllegal;
            *target++ = UNI_REPLACEMENT_CHAR;
        }
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd)
{
    if (source >= sourceEnd) return false;
    int length = trailingBytesForUTF8[*source] + 1;
    if (length > sourceEnd - source) return false;
    return isLegalUTF8(source, length);
}
