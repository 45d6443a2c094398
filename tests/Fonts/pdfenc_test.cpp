// PdfEnc against independent decoders: Python's codecs (cp1252, mac_roman, cp1257)
// and pikepdf's PDFDocEncoding codec, run with Debian's interpreter.
#include "Fonts/PdfEnc.h"

#include "TestSupport.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Unicode value of every byte 0-255 in a Python codec; -1 where the codec has none.
// prelude runs first (for instance "import pikepdf" to register "pdfdoc").
std::vector<long> pythonTable(const std::string& codec, const std::string& prelude = "")
{
    std::string script = prelude
        + "\nfor b in range(256):\n"
          "    try: print(ord(bytes([b]).decode('"
        + codec
        + "')))\n"
          "    except Exception: print(-1)\n";
    std::string output;
    int status = wyr_test::run(
        std::string(wyr_test::debianPython()) + " -c " + wyr_test::shellQuote(script), &output);
    std::vector<long> table;
    if (status != 0) return table;
    std::istringstream lines(output);
    long value;
    while (lines >> value)
        table.push_back(value);
    if (table.size() != 256) table.clear();
    return table;
}

std::wstring decode(const std::vector<unsigned char>& bytes, const std::string& encoding)
{
    return PdfEnc::byteToStr(
        reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), encoding);
}

std::vector<unsigned char> encode(const std::wstring& text, const std::string& encoding)
{
    std::vector<char> out;
    PdfEnc::charsToBytes(text, encoding, out);
    return std::vector<unsigned char>(out.begin(), out.end());
}

std::vector<unsigned char> encodeOne(wchar_t c, const std::string& encoding)
{
    std::vector<char> out{'x', 'y'};
    PdfEnc::charsToBytes(c, encoding, out);
    return std::vector<unsigned char>(out.begin(), out.end());
}

using Bytes = std::vector<unsigned char>;

// A load-time object of this file, built without an initialisation priority like a
// font table of the library would be: it converts through the reverse maps before
// main, and the maps must still be whole afterwards.
struct LoadTimeConversion {
    std::vector<char> euro;
    LoadTimeConversion() { PdfEnc::charsToBytes(std::wstring(L"\u20AC\u2022"), "1252", euro); }
} loadTimeConversion;

} // namespace

TEST(PdfEnc, ReverseMapsReadyBeforeAndAfterOtherLoadTimeObjects)
{
    EXPECT_EQ(loadTimeConversion.euro, (std::vector<char>{'\x80', '\x95'}));
    EXPECT_EQ(encode(L"\u20AC\u2022", "1252"), (Bytes{0x80, 0x95}));
    EXPECT_EQ(encode(L"\u20AC\u2022", "PDF"), (Bytes{0xA0, 0x80}));
    EXPECT_EQ(PdfEnc::winansi.size(), 28u);
    EXPECT_EQ(PdfEnc::pdfEncoding.size(), 32u);
}

TEST(PdfEnc, Windows1252AllBytesAgainstPython)
{
    std::vector<long> oracle = pythonTable("cp1252");
    if (oracle.empty()) GTEST_SKIP() << "Debian python3 not available";
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        long expected = oracle[b] < 0 ? 0xFFFD : oracle[b];
        if (oracle[b] < 0) ++undefined;
        std::wstring one = decode({static_cast<unsigned char>(b)}, "1252");
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(static_cast<long>(one[0]), expected) << "byte " << b;
        EXPECT_EQ(PdfEnc::winansiByteToChar[b], expected) << "byte " << b;
        // Every defined character but NUL encodes back to its byte.
        if (oracle[b] > 0) {
            EXPECT_EQ(encode(one, "1252"), Bytes{static_cast<unsigned char>(b)}) << "byte " << b;
        }
    }
    EXPECT_EQ(undefined, 5);
    PdfEnc enc;
    EXPECT_EQ(PdfEnc::winansi.size(), 28u);
}

TEST(PdfEnc, PdfDocEncodingAllBytesAgainstPikepdf)
{
    std::vector<long> oracle = pythonTable("pdfdoc", "import pikepdf");
    if (oracle.empty()) GTEST_SKIP() << "python3-pikepdf not available";
    for (int b = 0; b < 256; ++b) {
        std::wstring one = decode({static_cast<unsigned char>(b)}, "PDF");
        ASSERT_EQ(one.size(), 1u);
        long got = static_cast<long>(one[0]);
        EXPECT_EQ(PdfEnc::pdfEncodingByteToChar[b], got);
        if (b >= 0x80 && b <= 0xA0) {
            // The range that differs from Latin-1: exactly PDFDocEncoding.
            EXPECT_EQ(got, oracle[b] < 0 ? 0xFFFD : oracle[b]) << "byte " << b;
            if (oracle[b] > 0) {
                EXPECT_EQ(encode(one, "PDF"), Bytes{static_cast<unsigned char>(b)}) << "byte " << b;
            }
        } else if ((b >= 0x18 && b <= 0x1F) || b == 0x7F || b == 0xAD) {
            // The library keeps these bytes as the characters of the same value
            // (PDFDocEncoding gives 0x18-0x1F the spacing diacritics and leaves
            // 0x7F and 0xAD undefined).
            EXPECT_EQ(got, b) << "byte " << b;
            EXPECT_NE(oracle[b], static_cast<long>(b)) << "byte " << b;
        } else {
            EXPECT_EQ(got, b) << "byte " << b;
            EXPECT_EQ(oracle[b], static_cast<long>(b)) << "byte " << b;
        }
    }
    PdfEnc enc;
    EXPECT_EQ(PdfEnc::pdfEncoding.size(), 32u);
}

// Named code pages without a number convert through their own tables, not UTF-8.
TEST(PdfEnc, MacRomanAndCp1257AgainstPython)
{
    struct Case {
        const char* name;
        const char* codec;
    };
    for (const Case& c : {Case{"MacRoman", "mac_roman"}, Case{"Cp1257", "cp1257"}}) {
        std::vector<long> oracle = pythonTable(c.codec);
        if (oracle.empty()) GTEST_SKIP() << "Debian python3 not available";
        int checked = 0;
        for (int b = 0x80; b < 256; ++b) {
            if (oracle[b] < 0) continue;
            std::wstring one = decode({static_cast<unsigned char>(b)}, c.name);
            ASSERT_EQ(one.size(), 1u) << c.name << " byte " << b;
            long got = static_cast<long>(one[0]);
            // iconv's MACINTOSH gives 0xC6 as U+0394 (Python: U+2206, the same glyph)
            // and the Apple logo 0xF0 as a different private-use character.
            bool knownVariant = std::string(c.name) == "MacRoman" && (b == 0xC6 || b == 0xF0);
            if (!knownVariant) {
                EXPECT_EQ(got, oracle[b]) << c.name << " byte " << b;
            }
            EXPECT_EQ(encode(one, c.name), Bytes{static_cast<unsigned char>(b)}) << c.name << " byte " << b;
            EXPECT_EQ(encodeOne(one[0], c.name), Bytes{static_cast<unsigned char>(b)})
                << c.name << " byte " << b;
            ++checked;
        }
        EXPECT_GT(checked, 100) << c.name;
    }
    // e-acute is one byte in both, never the two bytes of UTF-8.
    EXPECT_EQ(encode(L"\u00E9", "MacRoman"), Bytes{0x8E});
    EXPECT_EQ(encode(L"\u00E9", "Cp1257"), Bytes{0xE9});
    EXPECT_EQ(decode({0x8E}, "MacRoman"), L"\u00E9");
    EXPECT_EQ(decode({0xE0, 0xF0}, "Cp1257"), L"\u0105\u0161");
}

TEST(PdfEnc, TextToBytes)
{
    struct Case {
        std::wstring text;
        const char* encoding;
        Bytes bytes;
    };
    const Case cases[] = {
        {L"A\u20ACB", "1252", {0x41, 0x80, 0x42}},
        {L"A\u0100B", "1252", {0x41, 0x42}},
        {std::wstring(L"A\0B", 3), "1252", {0x41, 0x42}},
        {std::wstring(L"A\0B", 3), "PDF", {0x41, 0x42}},
        {std::wstring(L"A\0B", 3), "", {0x41, 0x00, 0x42}},
        {L"\u20AC\u2022", "PDF", {0xA0, 0x80}},
        {L"\u00A0\u00E9", "1252", {0xA0, 0xE9}},
        {L"A\u00E9", "UnicodeBig", {0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9}},
        {L"\U0001F600", "UnicodeBig", {0xFE, 0xFF, 0xF6, 0x00}},
        {L"\uF041\u0041\u0141", "symboltt", {0x41, 0x41}},
        {L"\u0141\u00E9", "", {0x41, 0xE9}},
        {L"\u0104z", "1250", {0xA5, 0x7A}},
        {L"\u20AC", "UNICODE", {0xE2, 0x82, 0xAC}},
        {L"a\U0001F600", "Identity-H", {0x61, 0xF0, 0x9F, 0x98, 0x80}},
        // A code page stops at the first character it cannot hold.
        {L"ab\u4E00cd", "1251", {0x61, 0x62}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.text, c.encoding), c.bytes) << c.encoding;
    }
    // "symboltt" appends; every other name replaces; an empty text leaves out alone.
    std::vector<char> out{'q'};
    PdfEnc::charsToBytes(L"\uF061", "symboltt", out);
    EXPECT_EQ(out, (std::vector<char>{'q', 'a'}));
    PdfEnc::charsToBytes(L"", "1252", out);
    EXPECT_EQ(out, (std::vector<char>{'q', 'a'}));
    PdfEnc::charsToBytes(L"z", "1252", out);
    EXPECT_EQ(out, (std::vector<char>{'z'}));
}

TEST(PdfEnc, OneCharacterToBytes)
{
    struct Case {
        wchar_t c;
        const char* encoding;
        Bytes bytes;
    };
    const Case cases[] = {
        {L'\u20AC', "1252", {0x80}},
        {L'\u0100', "1252", {0x00}},
        {L'\u2022', "PDF", {0x80}},
        {L'\u0141', "", {0x41}},
        {L'\u00E9', "1250", {0xE9}},
        {L'\u4E00', "1250", {}},
        {L'\u20AC', "UnicodeBig", {0xE2, 0x82, 0xAC}},
        {L'\U0001F600', "UNICODE", {0xF0, 0x9F, 0x98, 0x80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeOne(c.c, c.encoding), c.bytes) << c.encoding;
}

TEST(PdfEnc, BytesToText)
{
    struct Case {
        Bytes bytes;
        const char* encoding;
        std::wstring text;
    };
    const Case cases[] = {
        {{0x80, 0x9F, 0xA0}, "PDF", L"\u2022\uFFFD\u20AC"},
        {{0x80, 0x9F, 0xA0}, "1252", L"\u20AC\u0178\u00A0"},
        {{0x81, 0x8D}, "1252", L"\uFFFD\uFFFD"},
        {{0x41, 0x42, 0x43}, "1250", L"ABC"},
        {{0x41, 0x42, 0x43}, "UNICODE", L"ABC"},
        {{0xC3, 0xA9, 0x41}, "UnicodeBig", L"\u00E9A"},
        {{0xC3, 0xA9}, "symboltt", L"\u00E9"},
        {{0xFF, 0x00, 0x80}, "", std::wstring(L"\u00FF\0\u0080", 3)},
        {{0xA5}, "1250", L"\u0104"},
        {{0xF0, 0x9F, 0x98, 0x80}, "UNICODE", L"\U0001F600"},
        // Decoding ends at an invalid sequence, and the text at its first NUL.
        {{0x41, 0xC3, 0x28, 0x42}, "UNICODE", L"A"},
        {{0x41, 0x00, 0x42}, "UNICODE", L"A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes, c.encoding), c.text) << c.encoding;
    EXPECT_EQ(PdfEnc::byteToStr(nullptr, 4, "1252"), L"");
    EXPECT_EQ(PdfEnc::byteToStr(nullptr, 4, "UNICODE"), L"");
}
