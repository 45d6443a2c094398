// Strings (literal and hex forms, UTF-16BE text, toUnicodeString) and dates.
#include "ObjectModel/PdfDate.h"
#include "ObjectModel/PdfStr.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

namespace {

using namespace model_test;

TEST(Strings, LiteralAndHexForms)
{
    struct Case {
        std::string data;
        bool hex;
        std::string text;
    } cases[] = {
        {"abc", false, "(abc)"},
        {"", false, "()"},
        {"a(b)c\\\n", false, "(a\\(b\\)c\\\\\\n)"},
        {"\b\t\n\f\r", false, "(\\b\\t\\n\\f\\r)"},
        // A carriage return is kept as \r: a reader turns a raw CR into LF.
        {"line1\rline2", false, "(line1\\rline2)"},
        // Other control bytes and bytes from 0x80 are copied as they are.
        {bytes({0x00, 0x01, 0x7F, 0x80, 0xFF}), false, "(" + bytes({0x00, 0x01, 0x7F, 0x80, 0xFF}) + ")"},
        {bytes({0x00, 0xAB, 0x7F}), true, "<00ab7f>"},
        {"", true, "<>"},
        {"()\\", true, "<28295c>"},
    };
    for (const Case& c : cases) {
        PdfStr s(c.data);
        s.SetHexWriting(c.hex);
        EXPECT_EQ(s.isHexWriting(), c.hex);
        EXPECT_EQ(s.getType(), PdfElem::ELEM_STRING);
        EXPECT_EQ(written(s), c.text);
        EXPECT_EQ(s.getContent(), c.data);
        EXPECT_EQ(s.takeCharContent(), c.data);
        if (!c.hex) {
            EXPECT_EQ(PdfStr::EscStr(c.data), c.text);
        }
    }
    std::string hex;
    PdfStr::appendHex(&hex, '\xE9');
    PdfStr::appendHex(&hex, '\x05');
    EXPECT_EQ(hex, "e905");
    PdfStr::appendHex(nullptr, 'a');
    EXPECT_EQ(PdfStr().getContent(), "");
}

TEST(Strings, WideTextAsUtf16BigEndian)
{
    struct Case {
        std::wstring text;
        std::string data;
    } cases[] = {
        {L"", bytes({0xFE, 0xFF})},
        {std::wstring({0x41, 0xE9}), bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9})},
        {std::wstring(1, 0x1F600), bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})},
        {std::wstring({0x10FFFF, 0x20AC}), bytes({0xFE, 0xFF, 0xDB, 0xFF, 0xDF, 0xFF, 0x20, 0xAC})},
        // Values UTF-16 cannot hold become U+FFFD.
        {std::wstring(1, static_cast<wchar_t>(0x110000)), bytes({0xFE, 0xFF, 0xFF, 0xFD})},
    };
    for (const Case& c : cases) {
        PdfStr s(c.text, PdfElem::UnicodeEncoding);
        EXPECT_EQ(s.getContent(), c.data);
        EXPECT_EQ(s.getEncoding(), "UnicodeBig");
        EXPECT_EQ(written(s), PdfStr::EscStr(c.data));
    }
    PdfStr hex(std::wstring(1, 0x1F600), PdfElem::UnicodeEncoding);
    hex.SetHexWriting(true);
    EXPECT_EQ(written(hex), "<feffd83dde00>");
}

TEST(Strings, ToUnicodeStringJoinsSurrogatePairs)
{
    // A "UnicodeBig" string holding the given bytes (as a string read from a file).
    struct Unicode : PdfStr {
        explicit Unicode(const std::string& d) : PdfStr(L"", PdfElem::UnicodeEncoding) { data = d; }
    };
    auto text = [](const std::string& data) { return Unicode(data).toUnicodeString(); };
    EXPECT_EQ(text(bytes({0xFE, 0xFF, 0x00, 0xE9, 0x00, 0x41})), std::wstring({0xE9, 0x41}));
    EXPECT_EQ(text(bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})), std::wstring(1, 0x1F600));
    EXPECT_EQ(text(bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42})), std::wstring(1, 0x41));
    // Lone surrogates are no characters.
    EXPECT_EQ(text(bytes({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41})), std::wstring({0xFFFD, 0x41}));
    EXPECT_EQ(text(bytes({0xFE, 0xFF, 0xDE, 0x00, 0xD8, 0x3D})), std::wstring({0xFFFD, 0xFFFD}));
    EXPECT_EQ(text(bytes({0xFE, 0xFF, 0xD8, 0x3D})), std::wstring(1, 0xFFFD));
    // An odd last byte is taken with a low byte of 0.
    EXPECT_EQ(text(bytes({0xFE, 0xFF, 0x00, 0x41, 0x20})), std::wstring({0x41, 0x2000}));
    EXPECT_EQ(text(bytes({0xFE})), std::wstring());

    // Round trip of wide text above U+FFFF, as the metadata code relies on.
    std::wstring wide = {0x48, 0x1F600, 0x10FFFF, 0xE9};
    EXPECT_EQ(PdfStr(wide, PdfElem::UnicodeEncoding).toUnicodeString(), wide);

    // Other encodings: the bytes as UTF-8, cut at the first NUL.
    EXPECT_EQ(PdfStr(bytes({0x61, 0xC3, 0xA9})).toUnicodeString(), std::wstring({0x61, 0xE9}));
    EXPECT_EQ(PdfStr(std::string("ab\0cd", 5)).toUnicodeString(), L"ab");
    // Without the encoding name the byte-order mark is no mark: FE is no UTF-8.
    EXPECT_EQ(PdfStr(std::wstring(L"x"), "").toUnicodeString(), L"");
}

class TimeZone {
public:
    explicit TimeZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had;
    std::string saved;
};

// The UTC time that a date text denotes, in seconds.
time_t utcOfDate(const std::string& d, long offsetSeconds)
{
    struct tm t = {};
    t.tm_year = std::stoi(d.substr(2, 4)) - 1900;
    t.tm_mon = std::stoi(d.substr(6, 2)) - 1;
    t.tm_mday = std::stoi(d.substr(8, 2));
    t.tm_hour = std::stoi(d.substr(10, 2));
    t.tm_min = std::stoi(d.substr(12, 2));
    t.tm_sec = std::stoi(d.substr(14, 2));
    return timegm(&t) - offsetSeconds;
}

TEST(Dates, ZoneSuffixes)
{
    struct Case {
        const char* tz;
        const char* pattern;
        long offset;
    } cases[] = {
        {"UTC", "^D:[0-9]{14}Z$", 0},
        {"<-0330>3:30", "^D:[0-9]{14}-03'30'$", -(3 * 3600 + 30 * 60)},
        {"<+0545>-5:45", "^D:[0-9]{14}\\+05'45'$", 5 * 3600 + 45 * 60},
        {"<+01>-1", "^D:[0-9]{14}\\+01'00'$", 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        TimeZone zone(c.tz);
        time_t before = time(nullptr);
        PdfDate date;
        time_t after = time(nullptr);
        const std::string& d = date.getContent();
        EXPECT_TRUE(std::regex_match(d, std::regex(c.pattern))) << d;
        EXPECT_EQ(date.getType(), PdfElem::ELEM_STRING);
        EXPECT_EQ(date.getEncoding(), "");
        time_t t = utcOfDate(d, c.offset);
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
        EXPECT_EQ(written(date), "(" + d + ")");
    }
}

TEST(Dates, W3CForm)
{
    struct Case {
        const char* pdf;
        const char* w3c;
    } cases[] = {
        {"D:2024", "2024"},
        {"D:202", "0000"},
        {"", "0000"},
        {"D:", "0000"},
        {"2024", "2024"},
        {"D:20240", "2024"},
        {"D:202403", "2024-03"},
        {"D:20240315", "2024-03-15"},
        {"D:2024031514", "2024-03-15T14:00Z"},
        {"D:202403151430", "2024-03-15T14:30Z"},
        {"D:20240315143005", "2024-03-15T14:30:05Z"},
        {"D:20240315143005Z", "2024-03-15T14:30:05Z"},
        {"D:20240315143005+01'00'", "2024-03-15T14:30:05+01:00"},
        {"D:20240315143005-03'30'", "2024-03-15T14:30:05-03:30"},
        {"D:20240315143005-08", "2024-03-15T14:30:05-08:00"},
        {"D:20240315143005+1", "2024-03-15T14:30:05Z"},
        {"D:20240315143005+05'", "2024-03-15T14:30:05+05:00"},
        {"D:2024031514300", "2024-03-15T14:30Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfDate::getW3CDate(c.pdf), c.w3c) << c.pdf;

    TimeZone zone("<-0330>3:30");
    PdfDate date;
    std::string w3c = date.getW3CDate();
    EXPECT_TRUE(
        std::regex_match(w3c, std::regex("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}-03:30$")))
        << w3c;
}

} // namespace
