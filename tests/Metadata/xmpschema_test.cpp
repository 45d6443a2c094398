// The XMP schema model: escaping, arrays, language alternatives and the sorted,
// preset properties of the four schemas.
#include "Metadata/DublinCore.h"
#include "Metadata/LangAlt.h"
#include "Metadata/Pdf_A1_XmlSchema.h"
#include "Metadata/Pdf_DefXmlSchema.h"
#include "Metadata/XmpArr.h"
#include "Metadata/XmpBasicSchema.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(XmpEsc, EscapesTheFiveMarkupCharactersOnly)
{
    struct Case {
        std::wstring in, out;
    } cases[] = {
        {L"plain text", L"plain text"},
        {L"\"", L"&quot;"},
        {L"&", L"&amp;"},
        {L"'", L"&apos;"},
        {L"<", L"&lt;"},
        {L">", L"&gt;"},
        {L"a<b>&\"c'", L"a&lt;b&gt;&amp;&quot;c&apos;"},
        {L"&amp;", L"&amp;amp;"},
        // No other character is touched: accents, tabs, controls, astral characters.
        {L"\u00e9\t\x01\U0001F600", L"\u00e9\t\x01\U0001F600"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Xmp::esc(c.in), c.out);
}

TEST(XmpArr, SerialisesEveryKindWithEscapedItems)
{
    XmpArr seq(XmpArr::ORDERED);
    seq.Add(L"A & B");
    seq.Add(L"<C>");
    EXPECT_EQ(seq.toString(), L"<rdf:Seq><rdf:li>A &amp; B</rdf:li><rdf:li>&lt;C&gt;</rdf:li></rdf:Seq>");

    XmpArr bag(XmpArr::UNORDERED);
    EXPECT_EQ(bag.toString(), L"<rdf:Bag></rdf:Bag>");
    XmpArr alt(XmpArr::ALTERNATIVE);
    alt.Add(L"x");
    EXPECT_EQ(alt.toString(), L"<rdf:Alt><rdf:li>x</rdf:li></rdf:Alt>");
}

TEST(LangAlt, OrdersByTagAndEscapesOnlyThroughAddLanguage)
{
    LangAlt report(L"Report");
    EXPECT_EQ(report.toString(), L"<rdf:Alt><rdf:li xml:lang=\"x-default\" >Report</rdf:li></rdf:Alt>");

    LangAlt alt;
    alt.addLanguage(LangAlt::DEFAULT, L"a<b");
    alt.setProperty(L"en", L"c<d");
    EXPECT_EQ(alt.toString(),
        L"<rdf:Alt><rdf:li xml:lang=\"en\" >c<d</rdf:li>"
        L"<rdf:li xml:lang=\"x-default\" >a&lt;b</rdf:li></rdf:Alt>");
    // A second item of the same language replaces the first.
    alt.addLanguage(L"en", L"e");
    EXPECT_EQ(alt.toString(),
        L"<rdf:Alt><rdf:li xml:lang=\"en\" >e</rdf:li>"
        L"<rdf:li xml:lang=\"x-default\" >a&lt;b</rdf:li></rdf:Alt>");
}

TEST(XmpSchemas, NewSchemasHoldTheirNamespaceAndPresetProperty)
{
    struct Case {
        std::shared_ptr<Xmp> schema;
        std::wstring xmlns;
        size_t size;
        std::wstring body;
    } cases[] = {
        {std::make_shared<DublinCore>(), L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\"", 1,
            L"<dc:format>application/pdf</dc:format>"},
        {std::make_shared<XmpBasicSchema>(), L"xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"", 0, L""},
        {std::make_shared<Pdf_DefXmlSchema>(), L"xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"", 1,
            L"<pdf:Producer>kwoPdfProducer</pdf:Producer>"},
        {std::make_shared<Pdf_A1_XmlSchema>(), L"xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"", 1,
            L"<pdfaid:part>1</pdfaid:part>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.schema->GetXmlNS(), c.xmlns);
        EXPECT_EQ(c.schema->size(), c.size);
        EXPECT_EQ(c.schema->toString(), c.body);
    }
}

TEST(XmpSchemas, PropertiesComeOutInNameOrderAndReplaceEarlierValues)
{
    DublinCore dc;
    dc.setTitle(L"T");
    dc.setAuthor(L"A & B");
    EXPECT_EQ(dc.size(), 3u);
    EXPECT_EQ(dc.toString(),
        L"<dc:creator><rdf:Seq><rdf:li>A &amp; B</rdf:li></rdf:Seq></dc:creator>"
        L"<dc:format>application/pdf</dc:format><dc:title>T</dc:title>");
    dc.setAuthor(std::vector<std::wstring>{L"X", L"Y"});
    dc.setSubj(std::vector<std::wstring>{});
    dc.setPublisher(L"P");
    dc.setDesc(L"D");
    EXPECT_EQ(dc.size(), 6u);
    EXPECT_EQ(dc.toString(),
        L"<dc:creator><rdf:Seq><rdf:li>X</rdf:li><rdf:li>Y</rdf:li></rdf:Seq></dc:creator>"
        L"<dc:description>D</dc:description><dc:format>application/pdf</dc:format>"
        L"<dc:publisher><rdf:Bag><rdf:li>P</rdf:li></rdf:Bag></dc:publisher>"
        L"<dc:subject><rdf:Bag></rdf:Bag></dc:subject><dc:title>T</dc:title>");

    Pdf_DefXmlSchema pdf;
    pdf.setProducer(L"Other");
    pdf.setKeywords(L"k");
    pdf.setVersion(L"1.7");
    EXPECT_EQ(pdf.toString(),
        L"<pdf:Keywords>k</pdf:Keywords><pdf:PDFVersion>1.7</pdf:PDFVersion>"
        L"<pdf:Producer>Other</pdf:Producer>");

    Pdf_A1_XmlSchema pdfa;
    pdfa.setConformance(L"B");
    EXPECT_EQ(pdfa.toString(), L"<pdfaid:conformance>B</pdfaid:conformance><pdfaid:part>1</pdfaid:part>");

    XmpBasicSchema basic;
    basic.setModDate(L"2024-03-15");
    basic.setCreatorTool(L"tool");
    basic.setCreateDate(L"2024");
    basic.setMetaDataDate(L"2025");
    basic.setNick(L"n");
    basic.setId(std::vector<std::wstring>{L"i1", L"i2"});
    EXPECT_EQ(basic.toString(),
        L"<xmp:CreateDate>2024</xmp:CreateDate><xmp:CreatorTool>tool</xmp:CreatorTool>"
        L"<xmp:Identifier><rdf:Bag><rdf:li>i1</rdf:li><rdf:li>i2</rdf:li></rdf:Bag></xmp:Identifier>"
        L"<xmp:MetadataDate>2025</xmp:MetadataDate><xmp:ModifyDate>2024-03-15</xmp:ModifyDate>"
        L"<xmp:Nickname>n</xmp:Nickname>");
}

TEST(XmpSchemas, InsAndTheThreeSetFormsStoreThroughTheBase)
{
    std::shared_ptr<Xmp> schema = std::make_shared<XmpBasicSchema>();
    schema->ins(XmpBasicSchema::ADVISORY, L"<raw/>"); // plain values are stored unescaped
    XmpArr arr(XmpArr::ORDERED);
    arr.Add(L"u");
    schema->set(XmpBasicSchema::THUMBNAILS, &arr);
    LangAlt alt(L"v");
    schema->set(XmpBasicSchema::BASEURL, &alt);
    EXPECT_EQ(schema->toString(),
        L"<xmp:Advisory><raw/></xmp:Advisory>"
        L"<xmp:BaseURL><rdf:Alt><rdf:li xml:lang=\"x-default\" >v</rdf:li></rdf:Alt></xmp:BaseURL>"
        L"<xmp:Thumbnails><rdf:Seq><rdf:li>u</rdf:li></rdf:Seq></xmp:Thumbnails>");
    schema->set(XmpBasicSchema::ADVISORY, std::wstring(L"again"));
    EXPECT_EQ(schema->size(), 3u);
}
