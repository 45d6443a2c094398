// SASLprep (RFC 4013) of revision 5 passwords through ICU's "rfc4013" profile.
#include "Security/DiduRevePasswPrep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kRefused = "DiduRevePasswPrep::SASLPrepare ::: SASLStringPrep can't prepare string";

std::string prepNarrow(const std::string& in)
{
    std::vector<unsigned char> out{'x'};
    DiduRevePasswPrep::SASLPrepare(in, out);
    return std::string(out.begin(), out.end());
}

std::string prepWide(const std::wstring& in)
{
    std::vector<unsigned char> out{'x'};
    DiduRevePasswPrep::SASLPrepare(in, out);
    return std::string(out.begin(), out.end());
}

// Runs f and returns the C string it throws, or "" when it throws nothing.
template <typename F>
std::string thrownText(F f)
{
    try {
        f();
    } catch (const char* e) {
        return e;
    }
    return "";
}

std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

} // namespace

// The examples of RFC 4013 section 3, plus the mappings the profile is built on.
TEST(SaslPrep, MapsAndNormalisesAsRfc4013)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"I\xC2\xAD"
         "X",
            "IX"},              // U+00AD SOFT HYPHEN is mapped to nothing
        {"user", "user"},       // no transformation
        {"USER", "USER"},       // case preserved
        {"\xC2\xAA", "a"},      // U+00AA: NFKC gives "a"
        {"\xE2\x85\xA8", "IX"}, // U+2168 ROMAN NUMERAL NINE: NFKC gives "IX"
        {"a\xC2\xA0"
         "b",
            "a b"}, // U+00A0 non-ASCII space becomes U+0020
        {"\xEF\xBB\xBF"
         "ab",
            "ab"},                       // U+FEFF ZERO WIDTH NO-BREAK SPACE mapped to nothing
        {"", ""},                        // empty stays empty
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // precomposed e-acute stays
        {"cafe\xCC\x81", "caf\xC3\xA9"}, // e + combining acute composes (NFKC)
    };
    for (const Case& c : cases)
        EXPECT_EQ(prepNarrow(c.in), c.out) << "input " << c.in;
    EXPECT_EQ(prepWide(L"I\u00ADX"), "IX");
    EXPECT_EQ(prepWide(L"\u00AA"), "a");
    EXPECT_EQ(prepWide(L"\u2168"), "IX");
}

TEST(SaslPrep, RefusesProhibitedAndMalformedInput)
{
    const std::string refused[] = {
        "\x07",                 // U+0007 ASCII control character (RFC 4013 example 5)
        std::string("a\0b", 3), // U+0000 is a control character too
        "\xD8\xA7"
        "1",                // RandALCat (U+0627) followed by a digit: bidi rule
        "\xEE\x80\x80",     // U+E000 private use
        "\xC3",             // truncated UTF-8
        "\xFF\xFE",         // not UTF-8
        "\xF3\xA0\x80\x81", // U+E0001 LANGUAGE TAG, prohibited
    };
    for (const std::string& in : refused)
        EXPECT_EQ(thrownText([&] { prepNarrow(in); }), kRefused) << "input of " << in.size() << " bytes";
    EXPECT_EQ(thrownText([] { prepWide(L"\u0007"); }), kRefused);
}

// U+0221 is unassigned in Unicode 3.2, the version StringPrep is defined over.
TEST(SaslPrep, UnassignedCodePointsOnlyInTheWideForm)
{
    EXPECT_EQ(thrownText([] { prepNarrow("\xC8\xA1"); }), kRefused);
    EXPECT_EQ(prepWide(L"\u0221"), "\xC8\xA1");
}

// 127 units and 127 bytes fit the work areas; one more is refused, whether the extra
// length is there before preparation, appears through NFKC expansion, or only in
// UTF-8. A text that fills a buffer exactly (ICU's not-terminated warning) is refused.
TEST(SaslPrep, LengthLimitsOfTheWorkAreas)
{
    EXPECT_EQ(prepNarrow(repeat("a", 127)), repeat("a", 127));
    EXPECT_EQ(thrownText([] { prepNarrow(repeat("a", 128)); }), kRefused);
    EXPECT_EQ(thrownText([] { prepNarrow(repeat("a", 500)); }), kRefused);
    EXPECT_EQ(thrownText([] { prepWide(std::wstring(128, L'a')); }), kRefused);
    EXPECT_EQ(prepWide(std::wstring(127, L'a')), repeat("a", 127));

    // U+FB03 LATIN SMALL LIGATURE FFI becomes "ffi": 42 ligatures + "a" = 127 units.
    const std::string ffi = "\xEF\xAC\x83";
    EXPECT_EQ(prepNarrow(repeat(ffi, 42) + "a"), repeat("ffi", 42) + "a");
    EXPECT_EQ(thrownText([&] { prepNarrow(repeat(ffi, 42) + "ab"); }), kRefused); // exactly 128
    EXPECT_EQ(thrownText([&] { prepNarrow(repeat(ffi, 43)); }), kRefused);        // 129

    // U+00E9 is one unit but two UTF-8 bytes: 63 of them + "a" = 127 bytes.
    const std::string e = "\xC3\xA9";
    EXPECT_EQ(prepNarrow(repeat(e, 63) + "a"), repeat(e, 63) + "a");
    EXPECT_EQ(thrownText([&] { prepNarrow(repeat(e, 64)); }), kRefused);       // exactly 128 bytes
    EXPECT_EQ(thrownText([&] { prepNarrow(repeat(e, 64) + "a"); }), kRefused); // 129 bytes
}

TEST(SaslPrep, ResultReplacesWhatOutHeld)
{
    std::vector<unsigned char> out(200, 'z');
    DiduRevePasswPrep::SASLPrepare(std::string("pw"), out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "pw");
}
