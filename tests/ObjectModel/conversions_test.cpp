// UTF conversion routines, UtfConverter, surrogate helpers and the iconv shims.
#include "ObjectModel/CodePageConversion.h"
#include "ObjectModel/ConvertUTF.h"
#include "ObjectModel/UtfConverter.h"
#include "ObjectModel/Utilities.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace model_test;

TEST(UtfConverterTest, ToUtf8CarriesTheWholeBuffer)
{
    EXPECT_EQ(UtfConverter::ToUtf8(L""), std::string(1, '\0'));
    std::string abc = UtfConverter::ToUtf8(L"abc");
    ASSERT_EQ(abc.size(), 13u);
    EXPECT_EQ(abc.substr(0, 4), std::string("abc\0", 4));
    EXPECT_EQ(abc.find_first_not_of('\0', 3), std::string::npos);
    EXPECT_EQ(UtfConverter::ToUtf8(std::wstring(1, 0x20AC)), bytes({0xE2, 0x82, 0xAC, 0, 0}));
    std::string four = UtfConverter::ToUtf8(std::wstring(1, 0x1F600));
    EXPECT_EQ(four, bytes({0xF0, 0x9F, 0x98, 0x80, 0}));
    // Four bytes per character never overflow the buffer.
    std::wstring wide(100, static_cast<wchar_t>(0x10FFFF));
    EXPECT_EQ(UtfConverter::ToUtf8(wide).size(), 401u);
    for (wchar_t bad : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
             static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)}) {
        EXPECT_EQ(UtfConverter::ToUtf8(std::wstring(L"a") + bad), "") << static_cast<long>(bad);
    }
}

TEST(UtfConverterTest, FromUtf8StrictDecoding)
{
    EXPECT_EQ(UtfConverter::FromUtf8(""), std::wstring(1, L'\0'));
    EXPECT_EQ(UtfConverter::FromUtf8("abc"), std::wstring(L"abc\0", 4));
    EXPECT_EQ(UtfConverter::FromUtf8(bytes({0xC3, 0xA9})), std::wstring({0xE9, 0, 0}));
    EXPECT_EQ(UtfConverter::FromUtf8(bytes({0xF0, 0x9F, 0x98, 0x80})), std::wstring({0x1F600, 0, 0, 0, 0}));
    struct Bad {
        const char* what;
        std::string data;
    } bad[] = {
        {"truncated", bytes({0xC3})},
        {"truncated 4-byte", bytes({0xF0, 0x9F, 0x98})},
        {"overlong", bytes({0xC0, 0x80})},
        {"overlong 3-byte", bytes({0xE0, 0x80, 0x80})},
        {"surrogate", bytes({0xED, 0xA0, 0x80})},
        {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80})},
        {"lead F5", bytes({0xF5, 0x80, 0x80, 0x80})},
        {"continuation alone", bytes({0x80})},
        {"bad continuation", bytes({0xC3, 0x41})},
        {"five-byte form", bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(UtfConverter::FromUtf8("x" + b.data), std::wstring()) << b.what;
}

TEST(ConvertUtfRoutines, ResultCodesAndPointers)
{
    // UTF-32 -> UTF-8, strict: a value above U+10FFFF becomes U+FFFD and goes on.
    const UTF32 src[] = {0x41, 0x110000, 0x42};
    const UTF32* s = src;
    UTF8 out[16] = {};
    UTF8* t = out;
    EXPECT_EQ(ConvertUTF32toUTF8(&s, src + 3, &t, out + sizeof out, strictConversion), sourceIllegal);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), t - out), bytes({0x41, 0xEF, 0xBF, 0xBD, 0x42}));
    // A full target stops before the character and leaves the pointers on it.
    const UTF32 euro[] = {0x20AC};
    s = euro;
    t = out;
    EXPECT_EQ(ConvertUTF32toUTF8(&s, euro + 1, &t, out + 2, strictConversion), targetExhausted);
    EXPECT_EQ(s, euro);
    EXPECT_EQ(t, out);

    // UTF-16 round trip with a pair.
    const UTF32 wide[] = {0x41, 0x1F600};
    s = wide;
    UTF16 u16[4];
    UTF16* t16 = u16;
    EXPECT_EQ(ConvertUTF32toUTF16(&s, wide + 2, &t16, u16 + 4, strictConversion), conversionOK);
    ASSERT_EQ(t16 - u16, 3);
    EXPECT_EQ(u16[1], 0xD83D);
    EXPECT_EQ(u16[2], 0xDE00);
    const UTF16* s16 = u16;
    UTF32 back[4];
    UTF32* t32 = back;
    EXPECT_EQ(ConvertUTF16toUTF32(&s16, u16 + 3, &t32, back + 4, strictConversion), conversionOK);
    ASSERT_EQ(t32 - back, 2);
    EXPECT_EQ(back[1], 0x1F600u);
    // A high surrogate at the end of the source.
    s16 = u16 + 1;
    t32 = back;
    EXPECT_EQ(ConvertUTF16toUTF32(&s16, u16 + 2, &t32, back + 4, strictConversion), sourceExhausted);

    UTF8 u8[8];
    UTF8* t8 = u8;
    s16 = u16;
    EXPECT_EQ(ConvertUTF16toUTF8(&s16, u16 + 3, &t8, u8 + 8, strictConversion), conversionOK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(u8), t8 - u8), bytes({0x41, 0xF0, 0x9F, 0x98, 0x80}));
    const UTF8* s8 = u8;
    t16 = u16;
    EXPECT_EQ(ConvertUTF8toUTF16(&s8, u8 + 5, &t16, u16 + 4, strictConversion), conversionOK);
    EXPECT_EQ(t16 - u16, 3);

    const UTF8 seq[] = {0xE2, 0x82, 0xAC};
    EXPECT_TRUE(isLegalUTF8Sequence(seq, seq + 3));
    EXPECT_FALSE(isLegalUTF8Sequence(seq, seq + 2));
    EXPECT_FALSE(isLegalUTF8Sequence(seq, seq));
}

TEST(SurrogateHelpers, PairsAndCodePoints)
{
    std::wstring s = {0x41, 0xD83D, 0xDE00};
    EXPECT_FALSE(Utilities::IsSurrogatePair(s, -1));
    EXPECT_FALSE(Utilities::IsSurrogatePair(s, 0));
    EXPECT_TRUE(Utilities::IsSurrogatePair(s, 1));
    EXPECT_FALSE(Utilities::IsSurrogatePair(s, 2));
    EXPECT_FALSE(Utilities::IsSurrogatePair(L"", 0));
    EXPECT_EQ(Utilities::ConvertToUtf32(s, 1), 0x1F600);
    EXPECT_TRUE(Utilities::IsSurrogateHigh(0xDBFF));
    EXPECT_FALSE(Utilities::IsSurrogateHigh(0xDC00));
    EXPECT_TRUE(Utilities::IsSurrogateLow(0xDC00));
    EXPECT_FALSE(Utilities::IsSurrogateLow(0xE000));
}

TEST(CodePageShims, WideToMultiByte)
{
    char out[16];
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(WideCharToMultiByte(0, 0, L"hello", 5, out, 5, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(out, 6), std::string("hell\0X", 6));
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(WideCharToMultiByte(0, 0, L"hello", 5, out, 6, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out, 7), std::string("hello\0X", 7));
    std::memset(out, 'X', sizeof out);
    const wchar_t e[] = {0xE9};
    EXPECT_EQ(WideCharToMultiByte(1252, 0, e, 1, out, 2, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(out, 3), bytes({0xE9, 0, 'X'}));
    // A multi-byte character that does not fit is not split.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(WideCharToMultiByte(0, 0, e, 1, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(out, 2), bytes({0, 'X'}));
    // Stops at the first character the code page cannot hold.
    const wchar_t mixed[] = {'a', 0x4E2D, 'b'};
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, mixed, 3, out, 8, nullptr, nullptr), 1);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], '\0');
}

TEST(CodePageShims, MultiByteToWide)
{
    wchar_t out[8];
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, out, 3), 8);
    EXPECT_EQ(out[0], L'a');
    EXPECT_EQ(out[1], L'b');
    EXPECT_EQ(out[2], 0);
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(MultiByteToWideChar(0, 0, "\xc3\xa9z", 3, out, 8), 8);
    EXPECT_EQ(out[0], 0xE9);
    EXPECT_EQ(out[1], L'z');
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x80", 1, out, 8), 4);
    EXPECT_EQ(out[0], 0x20AC);
}

TEST(CodePageShims, RefusedArgumentsWriteNothing)
{
    char out[4] = {'X', 'X', 'X', 'X'};
    wchar_t wout[2] = {L'X', L'X'};
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"output size 0", WideCharToMultiByte(0, 0, L"a", 1, out, 0, nullptr, nullptr)},
        {"output size -1", WideCharToMultiByte(0, 0, L"a", 1, out, -1, nullptr, nullptr)},
        {"negative input", WideCharToMultiByte(0, 0, L"a", -1, out, 4, nullptr, nullptr)},
        {"unknown code page", WideCharToMultiByte(99999, 0, L"a", 1, out, 4, nullptr, nullptr)},
        {"negative code page", WideCharToMultiByte(-5, 0, L"a", 1, out, 4, nullptr, nullptr)},
        {"null output", WideCharToMultiByte(0, 0, L"a", 1, nullptr, 4, nullptr, nullptr)},
        {"wide output size 0", MultiByteToWideChar(0, 0, "a", 1, wout, 0)},
        {"wide negative input", MultiByteToWideChar(0, 0, "a", -3, wout, 2)},
        {"wide unknown code page", MultiByteToWideChar(424242, 0, "a", 1, wout, 2)},
        {"simple_convert size 0", simple_convert("a", 1, out, 0, "UTF-8", "UTF-8")},
        {"simple_convert negative input", simple_convert("a", -1, out, 4, "UTF-8", "UTF-8")},
        {"simple_convert unknown name", simple_convert("a", 1, out, 4, "NO-SUCH-CODE", "UTF-8")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_EQ(std::string(out, 4), "XXXX");
    EXPECT_EQ(wout[0], L'X');
    EXPECT_EQ(wout[1], L'X');

    // Size 1 keeps the one byte for the terminator.
    char one = 'X';
    EXPECT_EQ(simple_convert("abc", 3, &one, 1, "UTF-8", "UTF-8"), 0);
    EXPECT_EQ(one, '\0');
    // Empty input: just the terminator.
    char two[2] = {'X', 'X'};
    EXPECT_EQ(simple_convert("", 0, two, 2, "UTF-8", "CP1252"), 0);
    EXPECT_EQ(two[0], '\0');
    EXPECT_EQ(two[1], 'X');
}

TEST(CodePageShims, NeverWritePastTheBuffer)
{
    // Every output size from 1 to 12 for a text whose characters take 1 to 4 bytes.
    const wchar_t text[] = {'a', 0xE9, 0x20AC, 0x1F600, 'b'};
    for (int size = 1; size <= 12; ++size) {
        std::vector<char> buffer(static_cast<size_t>(size) + 8, 'X');
        int n = WideCharToMultiByte(0, 0, text, 5, buffer.data(), size, nullptr, nullptr);
        EXPECT_LT(n, size);
        EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
        for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 'X') << size;
    }
    for (int chars = 1; chars <= 4; ++chars) {
        std::vector<wchar_t> buffer(static_cast<size_t>(chars) + 2, L'X');
        int n = MultiByteToWideChar(0, 0, "abcdef", 6, buffer.data(), chars);
        EXPECT_EQ(n, 4 * (chars - 1));
        for (size_t i = static_cast<size_t>(chars); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], L'X') << chars;
    }
}

} // namespace
