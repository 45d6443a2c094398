// The PDF tokeniser: every token form, references, byte access that never leaves
// the input, the header and startxref landmarks, and hostile inputs.
#include "Engine/PdfCharContentAnalyzer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using T = PdfCharContentAnalyzer;

struct Tok {
    int type;
    std::string text;
    bool operator==(const Tok& o) const { return type == o.type && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    os << "{" << t.type << ", \"";
    for (unsigned char c : t.text) {
        if (c >= 0x20 && c < 0x7F)
            os << c;
        else
            os << "\\x" << std::hex << int(c) << std::dec;
    }
    return os << "\"}";
}

// Every token nextToken gives for the input, up to the end.
std::vector<Tok> tokens(const std::string& in)
{
    T t(in);
    std::vector<Tok> out;
    while (t.nextToken())
        out.push_back({t.GetTokenType(), t.GetStringValue()});
    return out;
}

std::string oneString(const std::string& in, bool* hex = nullptr)
{
    T t(in);
    EXPECT_TRUE(t.nextToken()) << in;
    EXPECT_EQ(t.GetTokenType(), T::TK_STRING) << in;
    if (hex) *hex = t.isHexString();
    return t.GetStringValue();
}

TEST(TokeniserTokens, EveryFormOfToken)
{
    struct Case {
        std::string in;
        std::vector<Tok> out;
    } cases[] = {
        {"<< /Type /Page >>", {{7, ""}, {3, "Type"}, {3, "Page"}, {8, ""}}},
        {"[1 -2 +3.5 -.5 .25]", {{5, ""}, {1, "1"}, {1, "-2"}, {1, "+3.5"}, {1, "-.5"}, {1, ".25"}, {6, ""}}},
        // A sign only leads a number; 1.2.3 is one token; 1e5 is a number and a keyword.
        {"+-1 1.2.3 1e5", {{1, "+"}, {1, "-1"}, {1, "1.2.3"}, {1, "1"}, {10, "e5"}}},
        {"% a comment\n42", {{4, ""}, {1, "42"}}},
        {"%x\r7", {{4, ""}, {1, "7"}}},
        {"obj endobj stream true false null R",
            {{10, "obj"}, {10, "endobj"}, {10, "stream"}, {10, "true"}, {10, "false"}, {10, "null"},
                {10, "R"}}},
        // Names: #xx escapes, an empty name, delimiters end a name.
        {"/A#42C", {{3, "ABC"}}},
        {"/ 1", {{3, ""}, {1, "1"}}},
        {"/a/b(c)", {{3, "a"}, {3, "b"}, {2, "c"}}},
        {"/A#2F#28x", {{3, "A/(x"}}},
        // Keywords run up to a delimiter; VT, { and } are not delimiters.
        {"abc{d}[", {{10, "abc{d}"}, {5, ""}}},
        {"1\v2", {{1, "1"}, {10, "\v2"}}},
        {")x", {{10, ")x"}}},
        {"\x80\xff z", {{10, "\x80\xff"}, {10, "z"}}},
        // Whitespace: NUL TAB LF FF CR SP.
        {std::string("\0\t\n\f\r 5", 7), {{1, "5"}}},
        {"", {}},
        {" \n\r\t", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokens(c.in), c.out) << "input: " << c.in;
}

TEST(TokeniserTokens, LiteralStringEscapes)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"(a(b)c)", "a(b)c"},
        {"(a\\)b)", "a)b"},
        {"(a\\(b)", "a(b"},
        {"(\\\\)", "\\"},
        {"(\\101)", "A"},
        {"(\\0053)", std::string("\x05") + "3"},
        {"(\\5x)", std::string("\x05") + "x"},
        {"(\\53x)", "+x"},
        {"(\\777)", "\xff"},
        {"(\\400)", std::string("\0", 1)}, // three digits: the value modulo 256
        {"(\\8)", "8"},
        {"(\\q)", "q"},
        {"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f"},
        {"(ab\\\ncd)", "abcd"},
        {"(ab\\\r\ncd)", "abcd"},
        {"(ab\\\rcd)", "abcd"},
        {"(a\r\nb)", "a\nb"},
        {"(a\rb)", "a\nb"},
        {"(a\nb)", "a\nb"},
        {"(a\n\rb)", "a\n\nb"},
        {"()", ""},
        {"(((x)))", "((x))"},
        {std::string("(a\0b)", 5), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        bool hex = true;
        EXPECT_EQ(oneString(c.in, &hex), c.out) << "input: " << c.in;
        EXPECT_FALSE(hex);
    }
}

TEST(TokeniserTokens, HexStrings)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"<48 65 6c6C 6f>", "Hello"},
        {"<414>", "\x41\x40"},
        {"<>", ""},
        {"< \n>", ""},
        {"<4\n1>", "A"},
        {"<FFfe>", "\xff\xfe"},
    };
    for (const Case& c : cases) {
        bool hex = false;
        EXPECT_EQ(oneString(c.in, &hex), c.out) << "input: " << c.in;
        EXPECT_TRUE(hex);
    }
    // The flag describes the last string token only.
    T t("<41> (B)");
    t.nextToken();
    EXPECT_TRUE(t.isHexString());
    t.nextToken();
    EXPECT_FALSE(t.isHexString());
}

TEST(TokeniserTokens, TokenEndingAtTheEndOfInputComesOnce)
{
    for (const char* in : {"12", "/Name", "keyword", "]", ">>", "(s)", "<41>"}) {
        T t(in);
        EXPECT_TRUE(t.nextToken()) << in;
        EXPECT_FALSE(t.nextToken()) << in;
        EXPECT_EQ(t.GetStringValue(), "") << in;
        EXPECT_EQ(t.GetFilePointer(), static_cast<int>(strlen(in))) << in;
    }
}

TEST(TokeniserTokens, NextValidTokenFoldsReferences)
{
    {
        T t("% comment\n7 0 R");
        t.nextValidToken();
        EXPECT_EQ(t.GetTokenType(), T::TK_REF);
        EXPECT_EQ(t.GetStringValue(), "R");
        EXPECT_EQ(t.getReference(), 7);
        EXPECT_EQ(t.getGeneration(), 0);
    }
    {
        T t("12 3 % between\n R /X");
        t.nextValidToken();
        EXPECT_EQ(t.GetTokenType(), T::TK_REF);
        EXPECT_EQ(t.getReference(), 12);
        EXPECT_EQ(t.getGeneration(), 3);
        t.nextValidToken();
        EXPECT_EQ(t.GetTokenType(), T::TK_NAME);
    }
    {
        // 7 0 obj: the number 7, then 0, then obj.
        T t("7 0 obj");
        t.nextValidToken();
        EXPECT_EQ(t.GetTokenType(), T::TK_NUMBER);
        EXPECT_EQ(t.GetStringValue(), "7");
        EXPECT_EQ(t.GetFilePointer(), 1);
        t.nextValidToken();
        EXPECT_EQ(t.GetStringValue(), "0");
        t.nextValidToken();
        EXPECT_EQ(t.GetTokenType(), T::TK_OTHER);
        EXPECT_EQ(t.GetStringValue(), "obj");
    }
    {
        // 12 R: a number, then the keyword R.
        T t("12 R");
        t.nextValidToken();
        EXPECT_EQ(t.GetStringValue(), "12");
        t.nextValidToken();
        EXPECT_EQ(t.GetTokenType(), T::TK_OTHER);
        EXPECT_EQ(t.GetStringValue(), "R");
    }
    {
        // 1 2 3 R: 1, then the reference 2 3 R.
        T t("[1 2 3 R]");
        t.nextValidToken();
        t.nextValidToken();
        EXPECT_EQ(t.GetStringValue(), "1");
        t.nextValidToken();
        EXPECT_EQ(t.GetTokenType(), T::TK_REF);
        EXPECT_EQ(t.getReference(), 2);
        EXPECT_EQ(t.getGeneration(), 3);
    }
    // The end of the input, also right after a number, is an error here.
    for (const char* in : {"", "   ", "% only a comment", "5", "5 0"}) {
        T t(in);
        try {
            t.nextValidToken();
            ADD_FAILURE() << "no exception for: " << in;
        } catch (const char* m) {
            EXPECT_STREQ(m, "PdfCharContentAnalyzer::nextValidToken ::: unexpected eof") << in;
        }
    }
}

TEST(TokeniserTokens, IntValueIsAtoiAndSaturates)
{
    struct Case {
        const char* in;
        int v;
    } cases[] = {{"12.7", 12}, {"-", 0}, {".", 0}, {"-42", -42}, {"+7", 7},
        {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1}};
    for (const Case& c : cases) {
        T t(c.in);
        t.nextToken();
        EXPECT_EQ(t.IntValue(), c.v) << c.in;
    }
    // A huge reference number saturates instead of overflowing.
    T t("99999999999999 0 R");
    t.nextValidToken();
    EXPECT_EQ(t.getReference(), 2147483647);
}

TEST(TokeniserHostile, TruncatedAndMalformedTokensThrowTheTokeniserErrors)
{
    const char* kLit = "PdfCharContentAnalyzer::nextToken ::: parsing error";
    const char* kHex = "PdfCharContentAnalyzer::nextToken :: parsing error";
    const char* kGt = "PdfCharContentAnalyzer::nextToken ::: unexpected char '>'";
    struct Case {
        std::string in;
        const char* msg;
    } cases[] = {
        {"(", kLit},
        {"(abc", kLit},
        {"((a)", kLit},
        {"(a\\", kLit},
        {"(a\r", kLit},
        {"(a\\\r", kLit},
        {"(\\12", kLit},
        {"<", kHex},
        {"<41", kHex},
        {"<4", kHex},
        {"<4G>", kHex},
        {"<G>", kHex},
        {"<41 4", kHex},
        {">", kGt},
        {">x", kGt},
        {"> >", kGt},
    };
    for (const Case& c : cases) {
        T t(c.in);
        try {
            t.nextToken();
            ADD_FAILURE() << "no exception for: " << c.in;
        } catch (const char* m) {
            EXPECT_STREQ(m, c.msg) << c.in;
        }
        // After the failure every read stays inside the input.
        EXPECT_LE(t.GetFilePointer(), static_cast<int>(c.in.size()));
        EXPECT_GE(t.GetFilePointer(), 0);
    }
    // A name whose # escape is cut off by the end of the input ends with it.
    T t("/A#4");
    EXPECT_TRUE(t.nextToken());
    EXPECT_EQ(t.GetTokenType(), T::TK_NAME);
    EXPECT_FALSE(t.nextToken());
}

TEST(TokeniserBytes, ReadsNeverLeaveTheInput)
{
    T t("abc");
    EXPECT_EQ(t.Seek(3), -1); // the end itself cannot be sought
    EXPECT_EQ(t.Seek(-1), -1);
    EXPECT_EQ(t.Seek(-2147483647 - 1), -1);
    EXPECT_EQ(t.GetFilePointer(), 0);
    // Backing up at position 0 stays at 0.
    t.BackOnePosition();
    EXPECT_EQ(t.GetFilePointer(), 0);
    EXPECT_EQ(t.read(), 'a');
    EXPECT_EQ(t.Seek(2), 2);
    EXPECT_EQ(t.read(), 'c');
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.read(), -1);
    EXPECT_EQ(t.GetFilePointer(), 3);
    EXPECT_EQ(t.ReadString(10), "");
    t.Seek(1);
    EXPECT_EQ(t.ReadString(0), "");
    EXPECT_EQ(t.ReadString(-5), "");
    EXPECT_EQ(t.ReadString(2147483647), "bc");
    t.Seek(1);
    std::string buf(100, 'x');
    t.ReadFully(buf);
    EXPECT_EQ(buf, "bc");
    EXPECT_EQ(t.GetFilePointer(), 1);
    EXPECT_EQ(t.Find("c"), 2);
    EXPECT_EQ(t.Find("abcd"), -1);
    // Slices are cut to the input and leave the position alone.
    struct SliceCase {
        int pos;
        long long n;
        const char* bytes;
    } slices[] = {{0, 3, "abc"}, {1, 1, "b"}, {1, 1LL << 40, "bc"}, {2, 2147483647, "c"}, {3, 1, ""},
        {-1, 2, ""}, {0, 0, ""}, {0, -1, ""}, {2147483647, 1, ""}};
    for (const SliceCase& c : slices)
        EXPECT_EQ(t.Slice(c.pos, c.n), c.bytes) << c.pos << " " << c.n;
    EXPECT_EQ(t.GetFilePointer(), 1);

    T empty("");
    EXPECT_EQ(empty.Seek(0), -1);
    EXPECT_EQ(empty.read(), -1);
    empty.BackOnePosition();
    EXPECT_EQ(empty.GetFilePointer(), 0);
    EXPECT_EQ(empty.getStartxref(), -1);
    EXPECT_EQ(empty.checkPDFHeader(), static_cast<char>(0xFF));
    std::string b2(4, 'x');
    empty.ReadFully(b2);
    EXPECT_EQ(b2, "");

    // Giving back at the very start after a failed read never moves below 0.
    T one("]");
    EXPECT_TRUE(one.nextToken());
    EXPECT_FALSE(one.nextToken());
    EXPECT_EQ(one.GetFilePointer(), 1);
}

TEST(TokeniserBytes, InputTooLargeForA32BitPositionIsRefused)
{
    // One byte more than a 32-bit signed position can address.
    std::string huge;
    try {
        huge.assign(static_cast<size_t>(T::MAX_INPUT_SIZE) + 1, ' ');
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "not enough memory for a 2 GiB input";
    }
    try {
        T t(huge);
        ADD_FAILURE() << "a 2 GiB input was accepted";
    } catch (const char* m) {
        EXPECT_STREQ(m, "PdfCharContentAnalyzer::PdfCharContentAnalyzer ::: input too large");
    }
    try {
        T t(std::move(huge));
        ADD_FAILURE() << "a 2 GiB input was taken over";
    } catch (const char* m) {
        EXPECT_STREQ(m, "PdfCharContentAnalyzer::PdfCharContentAnalyzer ::: input too large");
    }
}

TEST(TokeniserLandmarks, HeaderAndStartxref)
{
    {
        T t("0123456789%PDF-1.6\n");
        EXPECT_EQ(t.checkPDFHeader(), '6');
        EXPECT_EQ(t.GetFilePointer(), 10);
    }
    {
        std::string in(1100, ' ');
        // "%PDF-" ends at byte 1023; the version digit lies beyond the window.
        in.replace(1019, 8, "%PDF-1.4");
        T t(in);
        EXPECT_EQ(t.checkPDFHeader(), '4');
        EXPECT_EQ(t.GetFilePointer(), 1019);
        in.replace(1019, 8, " %PDF-1.");
        EXPECT_EQ(T(in).checkPDFHeader(), static_cast<char>(0xFF));
    }
    {
        std::string in(1024, ' ');
        in += "%PDF-1.4";
        EXPECT_EQ(T(in).checkPDFHeader(), static_cast<char>(0xFF));
    }
    // A header cut off before its version digit is no header; nothing is read past
    // the end of the input.
    for (const char* in : {"%PDF-", "%PDF-1", "%PDF-1.", "xx%PDF-1."}) {
        T t(in);
        EXPECT_EQ(t.checkPDFHeader(), static_cast<char>(0xFF)) << in;
    }
    EXPECT_EQ(T("%PDF-1.7").checkPDFHeader(), '7');

    {
        // Two revisions in the last 1024 bytes: the newest (last) one counts.
        std::string in
            = "%PDF-1.4\n" + std::string(2000, 'x') + "startxref\n9\n%%EOF\nstartxref\n12\n%%EOF\n";
        T t(in);
        EXPECT_EQ(t.getStartxref(), static_cast<int>(in.rfind("startxref")));
    }
    {
        std::string in = "startxref" + std::string(1100, 'x');
        EXPECT_EQ(T(in).getStartxref(), -1); // outside the last 1024 bytes
    }
    EXPECT_EQ(T("startxref").getStartxref(), 0);
    EXPECT_EQ(T("startxre").getStartxref(), -1);
}

TEST(TokeniserLandmarks, ReadLineSegment)
{
    {
        T t("  abc\ndef");
        std::string buf(5, '.');
        EXPECT_TRUE(t.readLineSegment(buf));
        EXPECT_EQ(buf, "abc X");
        EXPECT_EQ(t.GetFilePointer(), 6);
    }
    {
        T t("abcdef\nxyz");
        std::string buf(2, '.');
        EXPECT_TRUE(t.readLineSegment(buf));
        EXPECT_EQ(buf, "ab");
        EXPECT_EQ(t.GetFilePointer(), 7);
    }
    {
        T t("ab\r\ncd\rx");
        std::string buf(8, '.');
        EXPECT_TRUE(t.readLineSegment(buf));
        EXPECT_EQ(buf.substr(0, 4), "ab X");
        EXPECT_EQ(t.GetFilePointer(), 4);
        std::string b2(8, '.');
        EXPECT_TRUE(t.readLineSegment(b2));
        EXPECT_EQ(b2.substr(0, 4), "cd X");
        EXPECT_EQ(t.GetFilePointer(), 7);
    }
    {
        T t("xy\nz");
        std::string buf(0, '.');
        EXPECT_TRUE(t.readLineSegment(buf)); // no room: the line is dropped
        EXPECT_EQ(t.GetFilePointer(), 3);
        EXPECT_FALSE(t.readLineSegment(buf)); // the end met, nothing stored
        EXPECT_EQ(t.GetFilePointer(), 4);
    }
    {
        T t("   ");
        std::string buf(4, '.');
        EXPECT_FALSE(t.readLineSegment(buf));
        EXPECT_EQ(buf, "....");
    }
    {
        // At the end of the input with bytes stored: a line, then the end.
        T t("q");
        std::string buf(3, '.');
        EXPECT_TRUE(t.readLineSegment(buf));
        EXPECT_EQ(buf, "q X");
        EXPECT_FALSE(t.readLineSegment(buf));
    }
}

TEST(TokeniserLandmarks, CheckObjectStart)
{
    int* p = T::checkObjectStart("12 0 obj << >>");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 12);
    EXPECT_EQ(p[1], 0);
    delete[] p;
    for (const char* in : {"", "12", "12 0", "12 0 R", "x 0 obj", "12 0 objx", "(12 0 obj"})
        EXPECT_EQ(T::checkObjectStart(in), nullptr) << in;
}

TEST(TokeniserTables, HexDigitsAndDelimiters)
{
    EXPECT_EQ(T::getHex('a'), 10);
    EXPECT_EQ(T::getHex('A'), 10);
    EXPECT_EQ(T::getHex('f'), 15);
    EXPECT_EQ(T::getHex('9'), 9);
    EXPECT_EQ(T::getHex('0'), 0);
    for (int c : {int('g'), int('G'), int(' '), -1, 0x80, 0xFF, int('/'), int(':'), int('@')})
        EXPECT_EQ(T::getHex(c), -1) << c;
    std::string expected;
    int count = 0;
    for (int c = -1; c < 256; ++c) {
        bool want = c == -1 || c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32
            || (c > 0 && strchr("%()/<>[]", c) != nullptr);
        EXPECT_EQ(T::delims[c + 1], want) << c;
        count += T::delims[c + 1];
    }
    EXPECT_EQ(count, 15);
    EXPECT_FALSE(T::isWhitespace('\v'));
    EXPECT_TRUE(T::isWhitespace('\0'));
}

TEST(TokeniserCopy, AssignmentCopiesEverything)
{
    T a("1 0 R /x");
    a.nextValidToken();
    T b("zzz");
    b = a;
    EXPECT_EQ(b.GetTokenType(), T::TK_REF);
    EXPECT_EQ(b.getReference(), 1);
    EXPECT_EQ(b.GetFilePointer(), a.GetFilePointer());
    b.nextToken();
    EXPECT_EQ(b.GetStringValue(), "x");
    EXPECT_EQ(b.length(), 8);
}

// A whole file is held once: bytes handed over as an rvalue, and a tokeniser moved
// into another, keep their buffer.
TEST(TokeniserCopy, MovedBytesAreTakenOverNotCopied)
{
    std::string file(1 << 20, 'x');
    file.replace(1000, 9, "startxref");
    const char* buffer = file.data();
    T a(std::move(file));
    EXPECT_EQ(a.Slice(0, 1).data(), buffer);
    EXPECT_EQ(a.Find("startxref"), 1000);
    T b("");
    b = std::move(a);
    EXPECT_EQ(b.Slice(0, 1).data(), buffer);
    EXPECT_EQ(b.length(), 1 << 20);
    T c(std::move(b));
    EXPECT_EQ(c.Slice(1000, 9), "startxref");
    EXPECT_EQ(c.Slice(0, 1).data(), buffer);
}

} // namespace
