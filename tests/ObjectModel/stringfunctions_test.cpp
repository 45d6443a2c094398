#include "ObjectModel/StringFunctions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

std::string itoaText(int value, int radix)
{
    char buf[ITOA_BUFFER_SIZE + 8];
    std::memset(buf, 'X', sizeof buf);
    itoa(value, buf, radix);
    // Nothing beyond the documented buffer size is touched.
    for (size_t i = ITOA_BUFFER_SIZE; i < sizeof buf; ++i)
        EXPECT_EQ(buf[i], 'X');
    return buf;
}

std::string gcvtText(double value, int precision)
{
    std::vector<char> buf(static_cast<size_t>(gcvt1BufferSize(precision)));
    return gcvt1(value, precision, buf.data());
}

TEST(Itoa, DigitsSignsAndRadixLimits)
{
    struct Case {
        int value;
        int radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"},
        {-255, 16, "-ff"},
        {-5, 2, "-101"},
        {5, 1, ""},
        {5, 36, ""},
        {5, 40, ""},
        {34, 35, "y"},
        {INT_MAX, 10, "2147483647"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MIN, 2, "-10000000000000000000000000000000"},
        {-1, 2, "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(itoaText(c.value, c.radix), c.text) << c.value << " radix " << c.radix;
}

TEST(Ultoa, ThirtyTwoBitSemantics)
{
    char buf[ULTOA_BUFFER_SIZE];
    ultoa(255, buf, 16);
    EXPECT_STREQ(buf, "FF");
    ultoa(0, buf, 10);
    EXPECT_STREQ(buf, "0");
    ultoa(0xFFFFFFFFul, buf, 2);
    EXPECT_EQ(std::string(buf), std::string(32, '1'));
    ltoa(-5, buf, 10);
    EXPECT_STREQ(buf, "-5");
    ltoa(-1, buf, 16);
    EXPECT_STREQ(buf, "FFFFFFFF");
    ltoa(INT_MIN, buf, 10);
    EXPECT_STREQ(buf, "-2147483648");
    ltoa(-1, buf, 2);
    EXPECT_EQ(std::string(buf), std::string(32, '1'));
}

TEST(Gcvt1, FixedPointTextWithTrailingZerosRemoved)
{
    struct Case {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {2.0, 20, "2."},
        {0.0, 20, "0."},
        {-0.0, 20, "-0."},
        {-3.25, 20, "-3.25"},
        {0.1, 20, "0.10000000000000000555"},
        {1.1, 20, "1.10000000000000008882"},
        {842.5, 20, "842.5"},
        {100.0, 0, "100."},
        {std::numeric_limits<double>::infinity(), 20, "0"},
        {-std::numeric_limits<double>::infinity(), 20, "0"},
        {std::nan(""), 20, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gcvtText(c.value, c.precision), c.text) << c.value;
}

TEST(Gcvt1, LargestDoublesFitTheirBuffer)
{
    std::string max = gcvtText(DBL_MAX, 20);
    EXPECT_EQ(max.size(), 310u); // 309 digits and the point
    EXPECT_EQ(max.back(), '.');
    EXPECT_EQ(gcvtText(-DBL_MAX, 20).size(), 311u);
    EXPECT_EQ(f2s(1e308).substr(0, 4), "1000");
    EXPECT_EQ(f2s(1e308).size(), 310u);
}

TEST(Gcvt1, FullStopWhateverTheNumericLocale)
{
    // A locale with a decimal comma, compiled into a folder of the test's own.
    char dir[] = "/tmp/wyrlocale_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        std::system((std::string("rm -rf ") + dir).c_str());
        GTEST_SKIP() << "cannot compile a de_DE locale here";
    }
    setenv("LOCPATH", dir, 1);
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5"); // the locale is really in force
    EXPECT_EQ(gcvtText(-3.25, 20), "-3.25");
    EXPECT_EQ(f2s(595.0), "595.");
    EXPECT_EQ(f2s(0.5), "0.5");
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::system((std::string("rm -rf ") + dir).c_str());
}

TEST(NumberStrings, I2sAndF2s)
{
    EXPECT_EQ(i2s(-7), "-7");
    EXPECT_EQ(i2s(2147483647), "2147483647");
    EXPECT_EQ(f2s(595.0), "595.");
    EXPECT_EQ(f2s(1e17), "100000000000000000.");
    EXPECT_EQ(f2s(std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(TextFunctions, PrefixSuffixSplitTrim)
{
    EXPECT_TRUE(startsWith("abc", ""));
    EXPECT_TRUE(startsWith("abc", "ab"));
    EXPECT_FALSE(startsWith("xabc", "abc"));
    EXPECT_FALSE(startsWith("ab", "abc"));
    EXPECT_TRUE(endsWith("abc", "bc"));
    EXPECT_TRUE(endsWith("abc", ""));
    EXPECT_FALSE(endsWith("ab", "abc"));
    EXPECT_FALSE(endsWith("", "V"));
    EXPECT_TRUE(endsWith(std::string("a.pdf"), std::string(".pdf")));
    EXPECT_FALSE(endsWith(std::string("a.pdf"), std::string(".tif")));

    struct SplitCase {
        const char* s;
        const char* delims;
        std::vector<std::string> tokens;
    } splits[] = {
        {" a,,b ", " ,", {"a", "b"}},
        {"", ",", {}},
        {",,", ",", {}},
        {"one", ",", {"one"}},
    };
    for (const SplitCase& c : splits) {
        std::vector<std::string> out{"kept"};
        split(c.s, c.delims, out);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(out, expected) << '"' << c.s << '"';
    }

    EXPECT_EQ(trim("  x y  ", " "), "x y");
    EXPECT_EQ(trim("   ", " "), "");
    EXPECT_EQ(trim("", " "), "");
    EXPECT_EQ(trim("--a--", "-"), "a");
}

TEST(TextFunctions, BoundedCopyAndAppend)
{
    char buf[8];
    EXPECT_EQ(wyr::strlcpy(buf, "hello", 3), 5u);
    EXPECT_STREQ(buf, "he");
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(wyr::strlcpy(buf, "hello", 0), 5u);
    EXPECT_EQ(buf[0], 'Z');

    std::strcpy(buf, "abc");
    EXPECT_EQ(wyr::strlcat(buf, "defgh", sizeof buf), 8u);
    EXPECT_STREQ(buf, "abcdefg");
    // A full buffer without a NUL inside the size is never written.
    char full[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(wyr::strlcat(full, "ab", sizeof full), 6u);
    EXPECT_EQ(std::string(full, 4), "wxyz");
}

TEST(TextFunctions, NarrowingWithoutTranscoding)
{
    EXPECT_EQ(toStr(std::wstring(1, L'\u00e9')), "\xe9");
    EXPECT_EQ(toStr(std::wstring(1, L'\u0141')), "\x41");
    EXPECT_EQ(toWStr("2024-01-02"), L"2024-01-02");
}

} // namespace
