// The XMP packet built from a document information dictionary: its exact layout,
// what an XML parser (xmllint) reads back from it, the PDF/A identification, text
// escaping and the characters XML cannot carry.
#include "Metadata/XmpWriter.h"
#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/UtfConverter.h"
#include "MetadataTestPdf.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

const std::wstring OPENING = L"<?xpacket begin=\"\xFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                             L"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                             L"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
const std::wstring DC_NS = L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
const std::wstring PDF_NS = L"xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"";
const std::wstring XMP_NS = L"xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";
const std::wstring PDFAID_NS = L"xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";

std::wstring closing(wchar_t end = L'w', int lines = 20)
{
    std::wstring s = L"</rdf:RDF></x:xmpmeta>\n";
    for (int i = 0; i < lines; ++i)
        s += std::wstring(99, L' ') + L"\n";
    return s + L"<?xpacket end=\"" + end + L"\"?>";
}

std::wstring description(const std::wstring& ns, const std::wstring& body)
{
    return L"<rdf:Description rdf:about=\"\" " + ns + L">" + body + L"</rdf:Description>\n";
}

// A text string as the document interface stores it: FE FF and UTF-16BE.
PdfStr* text(const std::wstring& s)
{
    return new PdfStr(s, PdfElem::UnicodeEncoding);
}

// The same bytes built by hand, for texts the wide constructor cannot make (lone
// surrogates) and to pin the byte form the writer reads.
struct Utf16Str : PdfStr {
    explicit Utf16Str(const std::string& bytes) : PdfStr(bytes) { encoding = PdfElem::UnicodeEncoding; }
};

PdfStr* utf16(const std::u16string& s)
{
    std::string bytes = "\xFE\xFF";
    for (char16_t u : s) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return new Utf16Str(bytes);
}

// The packet as the engine stores it: UTF-8, cut at the first NUL byte.
std::string utf8(const std::wstring& packet)
{
    std::string bytes = UtfConverter::ToUtf8(packet);
    return bytes.substr(0, std::strlen(bytes.c_str()));
}

std::string packetOf(PdfFrame* info, int type)
{
    XmpWriter writer(info, type);
    return utf8(writer.close());
}

// xmllint --noout on the bytes; true when the XML is well-formed.
bool wellFormed(const std::string& xml, std::string* diagnostics = nullptr)
{
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("x.xml"), xml);
    return wyr_test::run("xmllint --noout " + wyr_test::shellQuote(dir.file("x.xml")), diagnostics) == 0;
}

// The string value of an XPath expression over the packet, as xmllint reads it.
std::string xpath(const std::string& xml, const std::string& expression)
{
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("x.xml"), xml);
    std::string out;
    wyr_test::run("xmllint --xpath " + wyr_test::shellQuote("string(" + expression + ")") + " "
            + wyr_test::shellQuote(dir.file("x.xml")) + " 2>/dev/null",
        &out);
    if (!out.empty() && out.back() == '\n') out.pop_back(); // xmllint ends its answer with a line feed
    return out;
}

int count(const std::wstring& haystack, const std::wstring& needle)
{
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::wstring::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

std::unique_ptr<PdfFrame> fullInfo()
{
    auto info = std::make_unique<PdfFrame>();
    info->Ins(PdfIdentifier::TITLE, text(L"The Title"));
    info->Ins(PdfIdentifier::AUTHOR, text(L"An Author"));
    info->Ins(PdfIdentifier::SUBJECT, text(L"A Subject"));
    info->Ins(PdfIdentifier::KEYWORDS, text(L"k1, k2"));
    info->Ins(PdfIdentifier::CREATOR, text(L"A Tool"));
    info->Ins(PdfIdentifier::CREATIONDATE, new PdfStr(std::string("D:20240315143005+05'30'")));
    info->Ins(PdfIdentifier::MODDATE, new PdfStr(std::string("D:20240316")));
    info->Ins(PdfIdentifier::PRODUCER, text(L"kwoPdfProducer"));
    return info;
}

} // namespace

TEST(XmpWriter, NullInformationGivesTheBarePacket)
{
    for (int type : {0, 3, 4, 5}) {
        XmpWriter writer(nullptr, type);
        EXPECT_EQ(writer.close(), OPENING + closing()) << "type " << type;
    }
}

TEST(XmpWriter, FullInformationDictionaryGivesEveryDescriptionInOrder)
{
    auto info = fullInfo();
    XmpWriter writer(info.get(), 4);
    std::wstring packet = writer.close();
    std::wstring expected = OPENING
        + description(DC_NS,
            L"<dc:creator><rdf:Seq><rdf:li>An Author</rdf:li></rdf:Seq></dc:creator>"
            L"<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\" >A Subject</rdf:li></rdf:Alt>"
            L"</dc:description>"
            L"<dc:format>application/pdf</dc:format>"
            L"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\" >The Title</rdf:li></rdf:Alt></dc:title>")
        + description(
            PDF_NS, L"<pdf:Keywords>k1, k2</pdf:Keywords><pdf:Producer>kwoPdfProducer</pdf:Producer>")
        + description(XMP_NS,
            L"<xmp:CreateDate>2024-03-15T14:30:05+05:30</xmp:CreateDate>"
            L"<xmp:CreatorTool>A Tool</xmp:CreatorTool><xmp:ModifyDate>2024-03-16</xmp:ModifyDate>")
        + description(PDFAID_NS, L"<pdfaid:conformance>B</pdfaid:conformance><pdfaid:part>1</pdfaid:part>")
        + closing();
    EXPECT_EQ(packet, expected);

    std::string xml = utf8(packet);
    std::string diagnostics;
    ASSERT_TRUE(wellFormed(xml, &diagnostics)) << diagnostics;
    EXPECT_EQ(xpath(xml, "//*[local-name()='title']//*[local-name()='li']"), "The Title");
    EXPECT_EQ(xpath(xml, "//*[local-name()='creator']//*[local-name()='li']"), "An Author");
    EXPECT_EQ(xpath(xml, "//*[local-name()='Producer']"), "kwoPdfProducer");
    EXPECT_EQ(xpath(xml, "//*[local-name()='CreateDate']"), "2024-03-15T14:30:05+05:30");
    // The padding and the trailer: 2000 characters of blank lines, then "?>" last.
    std::wstring tail = L"</x:xmpmeta>\n" + std::wstring(99, L' ') + L"\n";
    EXPECT_NE(packet.find(tail), std::wstring::npos);
    EXPECT_EQ(packet.substr(packet.size() - 2), L"?>");
}

TEST(XmpWriter, PdfaIdentificationFollowsTheType)
{
    struct Case {
        int type;
        const char* conformance; // null: no pdfaid description at all
    } cases[] = {{3, "A"}, {4, "B"}, {0, nullptr}, {1, nullptr}, {5, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        auto info = fullInfo();
        XmpWriter writer(info.get(), c.type);
        std::wstring packet = writer.close();
        std::string xml = utf8(packet);
        ASSERT_TRUE(wellFormed(xml)) << "type " << c.type;
        if (c.conformance == nullptr) {
            EXPECT_EQ(packet.find(L"pdfaid"), std::wstring::npos) << "type " << c.type;
            continue;
        }
        const std::string ns = "[namespace-uri()='http://www.aiim.org/pdfa/ns/id/']";
        EXPECT_EQ(xpath(xml, "//*[local-name()='part']" + ns), "1") << "type " << c.type;
        EXPECT_EQ(xpath(xml, "//*[local-name()='conformance']" + ns), c.conformance) << "type " << c.type;
    }
}

TEST(XmpWriter, EmptyDictionaryKeepsTheFormatAndPresetProducer)
{
    PdfFrame info;
    info.Ins(PdfIdentifier::TYPE, new PdfIdentifier("Info", false)); // other keys are ignored
    XmpWriter writer(&info, 3);
    EXPECT_EQ(writer.close(),
        OPENING + description(DC_NS, L"<dc:format>application/pdf</dc:format>")
            + description(PDF_NS, L"<pdf:Producer>kwoPdfProducer</pdf:Producer>")
            + description(
                PDFAID_NS, L"<pdfaid:conformance>A</pdfaid:conformance><pdfaid:part>1</pdfaid:part>")
            + closing());
}

TEST(XmpWriter, ProducerEntryReplacesThePresetAndValuesOfOtherKindsAreSkipped)
{
    PdfFrame info;
    info.Ins(PdfIdentifier::PRODUCER, text(L"Other & Co"));
    info.Ins(PdfIdentifier::TITLE, new PdfNumber(12));
    info.Ins(PdfIdentifier::AUTHOR, new PdfIdentifier("Name", false));
    info.Ins(PdfIdentifier::SUBJECT, new PdfElem());
    XmpWriter writer(&info, 0);
    std::wstring packet = writer.close();
    EXPECT_EQ(count(packet, L"<pdf:Producer>"), 1);
    EXPECT_NE(packet.find(L"<pdf:Producer>Other &amp; Co</pdf:Producer>"), std::wstring::npos);
    EXPECT_EQ(packet.find(L"dc:title"), std::wstring::npos);
    EXPECT_EQ(packet.find(L"dc:creator"), std::wstring::npos);
    EXPECT_EQ(packet.find(L"dc:description"), std::wstring::npos);
    EXPECT_TRUE(wellFormed(utf8(packet)));
}

// Every text property read back by xmllint equals the text put in, whatever markup
// characters, accents or characters beyond the Basic Multilingual Plane it holds.
TEST(XmpWriter, TextPropertiesSurviveAnXmlParser)
{
    const std::wstring awkward = L"A & B <c> \"d\" 'e' \u00e9\u4e2d \U0001F600 end";
    const std::string awkwardUtf8 = "A & B <c> \"d\" 'e' \xC3\xA9\xE4\xB8\xAD \xF0\x9F\x98\x80 end";
    struct Case {
        const PdfIdentifier* key;
        const char* expression;
    } cases[] = {
        {&PdfIdentifier::TITLE, "//*[local-name()='title']//*[local-name()='li']"},
        {&PdfIdentifier::AUTHOR, "//*[local-name()='creator']//*[local-name()='li']"},
        {&PdfIdentifier::SUBJECT, "//*[local-name()='description']//*[local-name()='li']"},
        {&PdfIdentifier::KEYWORDS, "//*[local-name()='Keywords']"},
        {&PdfIdentifier::CREATOR, "//*[local-name()='CreatorTool']"},
        {&PdfIdentifier::PRODUCER, "//*[local-name()='Producer']"},
    };
    for (const Case& c : cases) {
        PdfFrame info;
        info.Ins(*c.key, text(awkward));
        std::string xml = packetOf(&info, 4);
        std::string diagnostics;
        ASSERT_TRUE(wellFormed(xml, &diagnostics)) << c.expression << "\n" << diagnostics;
        EXPECT_EQ(xpath(xml, c.expression), awkwardUtf8) << c.expression;
    }
    // The escapes themselves, as written.
    PdfFrame info;
    info.Ins(PdfIdentifier::TITLE, text(L"&<>'\""));
    XmpWriter writer(&info, 4);
    EXPECT_NE(writer.close().find(L">&amp;&lt;&gt;&apos;&quot;</rdf:li>"), std::wstring::npos);
}

// A character above U+FFFF stored as its UTF-16 surrogate pair comes out as that
// one character; characters XML 1.0 forbids are left out, so the packet stays
// well-formed and its UTF-8 form is never empty.
TEST(XmpWriter, CharactersXmlCannotCarryAreLeftOut)
{
    struct Case {
        std::u16string in;
        std::string out; // UTF-8, as xmllint reads it back
    } cases[] = {
        {u"a\U0001F600b",
            "a\xF0\x9F\x98\x80"
            "b"},
        {u"a\x01\x08\x0B\x0C\x0E\x1F"
         u"b",
            "ab"},
        {u"a\xFFFE\xFFFF"
         u"b",
            "ab"},
        // A surrogate without its partner is read from the string as U+FFFD.
        {u"a\xD800"
         u"b",
            "a\xEF\xBF\xBD"
            "b"},
        {u"a\xDC00\xD800", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"tab\tline\ncr", "tab\tline\ncr"},
    };
    for (const Case& c : cases) {
        for (const PdfIdentifier* key : {&PdfIdentifier::TITLE, &PdfIdentifier::KEYWORDS}) {
            PdfFrame info;
            info.Ins(*key, utf16(c.in));
            XmpWriter writer(&info, 4);
            std::wstring packet = writer.close();
            std::string xml = utf8(packet);
            ASSERT_FALSE(xml.empty()) << c.out;
            ASSERT_TRUE(wellFormed(xml)) << c.out;
            std::string expression = *key == PdfIdentifier::TITLE
                ? "//*[local-name()='title']//*[local-name()='li']"
                : "//*[local-name()='Keywords']";
            EXPECT_EQ(xpath(xml, expression), c.out);
        }
    }
}

TEST(XmpWriter, DatesBecomeW3CDates)
{
    struct Case {
        std::string pdf;
        std::wstring w3c;
    } cases[] = {
        {"D:20240315143005+05'30'", L"2024-03-15T14:30:05+05:30"},
        {"D:20240315143005Z", L"2024-03-15T14:30:05Z"},
        {"D:20240315143005-08", L"2024-03-15T14:30:05-08:00"},
        {"D:202403151430", L"2024-03-15T14:30Z"},
        {"D:20240315", L"2024-03-15"},
        {"D:2024", L"2024"},
        {"D:20", L"0000"},
    };
    for (const Case& c : cases) {
        PdfFrame info;
        info.Ins(PdfIdentifier::CREATIONDATE, new PdfStr(c.pdf));
        info.Ins(PdfIdentifier::MODDATE, new PdfStr(c.pdf));
        XmpWriter writer(&info, 4);
        std::wstring packet = writer.close();
        EXPECT_NE(packet.find(description(XMP_NS,
                      L"<xmp:CreateDate>" + c.w3c + L"</xmp:CreateDate><xmp:ModifyDate>" + c.w3c
                          + L"</xmp:ModifyDate>")),
            std::wstring::npos)
            << c.pdf;
    }
    // A date written as a text string (byte-order mark and UTF-16) reads the same.
    PdfFrame info;
    info.Ins(PdfIdentifier::CREATIONDATE, text(L"D:20240315143005Z"));
    XmpWriter writer(&info, 4);
    EXPECT_NE(
        writer.close().find(L"<xmp:CreateDate>2024-03-15T14:30:05Z</xmp:CreateDate>"), std::wstring::npos);
}

TEST(XmpWriter, AboutReadOnlyAndTheEncodingForm)
{
    XmpWriter writer(L"UTF-8", 2);
    writer.setRdfDesc(L"xmlns:a=\"urn:a\"", L"<a:b>1</a:b>");
    writer.setAbout(L"uuid:1");
    writer.setReadOnly();
    writer.setRdfDesc(L"xmlns:a=\"urn:a\"", L"<a:c>2</a:c>");
    std::wstring packet = writer.close();
    EXPECT_EQ(packet,
        OPENING + L"<rdf:Description rdf:about=\"\" xmlns:a=\"urn:a\"><a:b>1</a:b></rdf:Description>\n"
            + L"<rdf:Description rdf:about=\"uuid:1\" xmlns:a=\"urn:a\"><a:c>2</a:c></rdf:Description>\n"
            + closing(L'r', 2));
    EXPECT_TRUE(wellFormed(utf8(packet)));
    EXPECT_EQ(XmpWriter::EXTRASPACE.size(), 100u);
}

TEST(XmpWriter, MapForm)
{
    {
        std::map<std::wstring, std::wstring> empty;
        XmpWriter writer(empty);
        EXPECT_EQ(writer.close(), OPENING + closing());
    }
    {
        std::map<std::wstring, std::wstring> info{{L"Subject", L"S<"}};
        XmpWriter writer(info);
        EXPECT_EQ(writer.close(),
            OPENING
                + description(DC_NS,
                    L"<dc:description>S&lt;</dc:description><dc:format>application/pdf</dc:format>"
                    L"<dc:subject><rdf:Bag><rdf:li>S&lt;</rdf:li></rdf:Bag></dc:subject>")
                + description(PDF_NS, L"<pdf:Producer>kwoPdfProducer</pdf:Producer>") + closing());
    }
    {
        std::map<std::wstring, std::wstring> info{{L"Title", L"T&"}, {L"Author", L"A"}, {L"Keywords", L"K"},
            {L"Creator", L"C"}, {L"Producer", L"P"}, {L"CreationDate", L"D:20240315"}, {L"ModDate", L""},
            {L"title", L"ignored"}};
        XmpWriter writer(info);
        std::wstring packet = writer.close();
        EXPECT_NE(packet.find(L"<dc:title>T&amp;</dc:title>"), std::wstring::npos);
        EXPECT_NE(
            packet.find(L"<pdf:Keywords>K</pdf:Keywords><pdf:Producer>P</pdf:Producer>"), std::wstring::npos);
        EXPECT_NE(
            packet.find(L"<xmp:CreateDate>2024-03-15</xmp:CreateDate><xmp:CreatorTool>C</xmp:CreatorTool>"
                        L"</rdf:Description>"),
            std::wstring::npos);
        EXPECT_EQ(packet.find(L"ignored"), std::wstring::npos);
        EXPECT_EQ(packet.find(L"pdfaid"), std::wstring::npos);
        EXPECT_TRUE(wellFormed(utf8(packet)));
    }
}

// Wide texts given directly (the map form) may hold what no string yields: surrogate
// halves, pairs still split in two units, values beyond U+10FFFF. Pairs are joined,
// everything else that is no Unicode scalar value is left out.
TEST(XmpWriter, MapFormTextsHoldOnlyScalarValues)
{
    struct Case {
        std::wstring in;
        std::string out;
    } cases[] = {
        {std::wstring(L"a") + wchar_t(0xD83D) + wchar_t(0xDE00) + L"b",
            "a\xF0\x9F\x98\x80"
            "b"},
        {std::wstring(L"a") + wchar_t(0xD800) + L"b" + wchar_t(0xDFFF), "ab"},
        {std::wstring(L"a") + wchar_t(0x110000) + wchar_t(0x7FFFFFFF) + wchar_t(0x01) + wchar_t(0xFFFF)
                + L"b",
            "ab"},
        {std::wstring(L"\U0010FFFD\uE000\uFFFD"), "\xF4\x8F\xBF\xBD\xEE\x80\x80\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::map<std::wstring, std::wstring> info{{L"Keywords", c.in}, {L"Title", c.in}};
        XmpWriter writer(info);
        std::string xml = utf8(writer.close());
        ASSERT_FALSE(xml.empty()) << c.out;
        ASSERT_TRUE(wellFormed(xml)) << c.out;
        EXPECT_EQ(xpath(xml, "//*[local-name()='Keywords']"), c.out);
        EXPECT_EQ(xpath(xml, "//*[local-name()='title']"), c.out);
    }
}

// The packet as a PDF's metadata stream, read by poppler (pdfinfo -meta) and by
// pikepdf's XMP reader, which resolves the prefixes through the standard namespace
// URIs: the PDF/A status and every property come back as they were given.
TEST(XmpWriter, RealReadersFindThePropertiesInAPdf)
{
    WYR_REQUIRE_TOOL("pdfinfo");
    const std::wstring awkward = L"R&D <\u00e9t\u00e9> \"q\" \U0001F600";
    const std::string awkwardUtf8 = "R&D <\xC3\xA9t\xC3\xA9> \"q\" \xF0\x9F\x98\x80";
    PdfFrame info;
    info.Ins(PdfIdentifier::TITLE, text(awkward));
    info.Ins(PdfIdentifier::AUTHOR, text(L"Author " + awkward));
    info.Ins(PdfIdentifier::SUBJECT, text(L"Subject " + awkward));
    info.Ins(PdfIdentifier::KEYWORDS, text(L"Keywords " + awkward));
    info.Ins(PdfIdentifier::CREATOR, text(L"Creator " + awkward));
    info.Ins(PdfIdentifier::CREATIONDATE, new PdfStr(std::string("D:20240315143005+01'00'")));
    info.Ins(PdfIdentifier::MODDATE, new PdfStr(std::string("D:20240316101500Z")));
    info.Ins(PdfIdentifier::PRODUCER, text(L"kwoPdfProducer"));
    std::string packet = packetOf(&info, 4);

    wyr_test::TempDir dir;
    std::string path = dir.file("meta.pdf");
    std::string stream = "<</Type/Metadata/Subtype/XML/Length " + std::to_string(packet.size()) + ">>stream\n"
        + packet + "\nendstream";
    wyr_test::writeFile(path, metadata_test::onePagePdf("/Metadata 4 0 R", "", {stream}));

    std::string meta;
    ASSERT_EQ(wyr_test::run("pdfinfo -meta " + wyr_test::shellQuote(path) + " 2>&1", &meta), 0) << meta;
    EXPECT_NE(meta.find(packet), std::string::npos) << meta;
    ASSERT_TRUE(wellFormed(packet));

    const std::string script
        = "import sys, pikepdf\n"
          "m = pikepdf.open(sys.argv[1]).open_metadata()\n"
          "print(m.pdfa_status)\n"
          "for k in ['dc:title', 'dc:description', 'pdf:Keywords', 'xmp:CreatorTool', 'pdf:Producer',\n"
          "          'xmp:CreateDate', 'xmp:ModifyDate', 'dc:format']:\n"
          "    print(m.get(k))\n"
          "print('|'.join(m.get('dc:creator')))\n";
    if (!wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) return;
    wyr_test::writeFile(dir.file("read.py"), script);
    std::string out;
    int status = wyr_test::run(std::string(wyr_test::debianPython()) + " "
            + wyr_test::shellQuote(dir.file("read.py")) + " " + wyr_test::shellQuote(path) + " 2>&1",
        &out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out,
        "1B\n" + awkwardUtf8 + "\nSubject " + awkwardUtf8 + "\nKeywords " + awkwardUtf8 + "\nCreator "
            + awkwardUtf8 + "\nkwoPdfProducer\n2024-03-15T14:30:05+01:00\n2024-03-16T10:15:00Z\n"
            + "application/pdf\nAuthor " + awkwardUtf8 + "\n");
}
