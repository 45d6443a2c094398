// The object and cross-reference reader over files assembled here: classic tables
// and their repair, incremental updates, cross-reference streams (Flate + PNG
// predictor) named by /XRefStm, objects, streams, values, numbering after a read.
#include "Engine/PdfEngine.h"
#include "Engine/PdfPageSet.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfEngineStream.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"

#include "ReaderFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using reader_fixture::PdfText;
using reader_fixture::Read;
using reader_fixture::text;
using reader_fixture::XEntry;


// Catalog 1, page tree 2, one page 3: the smallest readable document.
PdfText basicDocument()
{
    PdfText p;
    p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    p.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    p.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>");
    return p;
}

TEST(ReaderObjects, ReadsAClassicFile)
{
    PdfText p = basicDocument();
    p.obj(4, "[1 2 R 1 2 3 (lit\\051) <41> /N#20x true false null 4.5 -7]");
    p.obj(5, "<< /A 1 /A 2 /B << /C [ ] >> >>");
    p.xref("/Size 6 /Root 1 0 R");
    Read r(p.text);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.engine->version, '4');
    ASSERT_NE(r.engine->pageSet, nullptr);
    EXPECT_EQ(r.engine->pageSet->size(), 1);
    EXPECT_EQ(r.engine->pageSet->getPageN(1), r.dict(3));
    EXPECT_EQ(r.engine->catalog, r.dict(1));
    EXPECT_EQ(r.engine->pageTree, r.dict(2));

    // 1 2 R becomes one reference; 1 2 3 stay three numbers.
    PdfArr* a = static_cast<PdfArr*>(r.obj(4));
    ASSERT_TRUE(a != nullptr && a->isArray());
    ASSERT_EQ(a->size(), 12);
    EXPECT_TRUE((*a)[0]->isIndirect());
    EXPECT_EQ(static_cast<PdfRef*>((*a)[0])->getNumber(), 1);
    EXPECT_EQ(text((*a)[1]), "1");
    EXPECT_EQ(text((*a)[2]), "2");
    EXPECT_EQ(text((*a)[3]), "3");
    EXPECT_EQ((*a)[4]->getType(), PdfElem::ELEM_STRING);
    EXPECT_EQ(static_cast<PdfStr*>((*a)[4])->takeCharContent(), "lit)");
    EXPECT_FALSE(static_cast<PdfStr*>((*a)[4])->isHexWriting());
    EXPECT_TRUE(static_cast<PdfStr*>((*a)[5])->isHexWriting());
    EXPECT_EQ(text((*a)[6]), "/N#20x");
    EXPECT_EQ((*a)[7]->getType(), PdfElem::ELEM_BOOLEAN);
    EXPECT_TRUE(static_cast<PdfBool*>((*a)[7])->boolValue());
    EXPECT_FALSE(static_cast<PdfBool*>((*a)[8])->boolValue());
    EXPECT_TRUE((*a)[9]->isNull());
    EXPECT_EQ(text((*a)[10]), "4.5");
    EXPECT_EQ(text((*a)[11]), "-7");
    // Strings read are listed and carry the number of the object holding them.
    EXPECT_EQ(r.engine->readStrings.size(), 2u);

    // A key met twice keeps the later value.
    EXPECT_EQ(text(r.dict(5)->Find(PdfIdentifier("A", false))), "2");
    EXPECT_EQ(text(r.dict(5)), "<</A 2/B<</C[]>>>>");
    // New objects are numbered after the file's.
    EXPECT_EQ(r.engine->nextObjectNumber, 6);
    EXPECT_TRUE(r.engine->xrefSlots.empty());
}

TEST(ReaderObjects, ClosingTokensAndKeywordsBecomeNegatedLiterals)
{
    PdfText p = basicDocument();
    p.obj(4, "]");
    p.obj(5, ">>");
    p.obj(6, "endobj");
    p.xref("/Size 7 /Root 1 0 R");
    Read r(p.text);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.obj(4)->getType(), -6);
    EXPECT_EQ(r.obj(5)->getType(), -8);
    EXPECT_EQ(r.obj(6)->getType(), -10);
    EXPECT_EQ(r.obj(6)->getContent(), "endobj");
}

TEST(ReaderObjects, TableNumberingTheFreeHeadAsObjectOneIsRepaired)
{
    PdfText p = basicDocument();
    std::string t = p.text;
    long xref = static_cast<long>(t.size());
    t += "xref\n1 4\n0000000000 65535 f \n";
    for (int n = 1; n <= 3; ++n)
        t += PdfText::entry(p.offsets[n], 'n');
    t += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Read r(t);
    ASSERT_EQ(r.result, 0);
    EXPECT_NE(r.dict(1), nullptr);
    EXPECT_NE(r.dict(3), nullptr);
    EXPECT_EQ(r.engine->pageSet->size(), 1);
}

TEST(ReaderObjects, IncrementalUpdateNewestEntryWinsAndFreedObjectsAreNotRead)
{
    PdfText p = basicDocument();
    p.obj(4, "(old)");
    p.obj(5, "(five)");
    long first = p.xref("/Size 6 /Root 1 0 R");
    p.obj(4, "(new)");
    // Section 2: object 4 again, object 5 freed.
    long at = static_cast<long>(p.text.size());
    p.text += "xref\n4 2\n" + PdfText::entry(p.offsets[4], 'n') + "0000000000 00001 f \n";
    p.text += "trailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(first) + " >>\nstartxref\n"
        + std::to_string(at) + "\n%%EOF\n";
    Read r(p.text);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(static_cast<PdfStr*>(r.obj(4))->takeCharContent(), "new");
    EXPECT_EQ(r.obj(5), nullptr);
    // The newest trailer is the document's.
    EXPECT_NE(r.engine->trailer->Find(PdfIdentifier::PREV), nullptr);
    // The older trailer was freed with its strings.
    EXPECT_EQ(r.engine->readStrings.size(), 1u);
}

TEST(ReaderObjects, PrevNullIsNoPrev)
{
    PdfText p = basicDocument();
    p.xref("/Size 4 /Root 1 0 R /Prev null");
    Read r(p.text);
    EXPECT_EQ(r.result, 0);
}

TEST(ReaderObjects, IndirectLengthLaterInTheFileIsResolved)
{
    PdfText p = basicDocument();
    p.obj(4, "<< /Type /XObject /Length 5 0 R >>\nstream\nABCDEFGH\nendstream");
    p.obj(5, "8");
    p.xref("/Size 6 /Root 1 0 R");
    Read r(p.text);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.engine->readStreams.size(), 1u);
    PdfEngineStream* s = r.engine->readStreams[0];
    EXPECT_EQ(s->getLength(), 8);
    EXPECT_EQ(r.engine->getStreamBytesRaw(s, r.engine->analyzer), "ABCDEFGH");
    EXPECT_EQ(r.engine->getStreamBytes(s, r.engine->analyzer), "ABCDEFGH");
    EXPECT_EQ(PdfEngine::getStreamBytesView(s, r.engine->analyzer), "ABCDEFGH");
}

TEST(ReaderObjects, NegativeLengthsAreNoLength)
{
    // One stream per case, the last object of the file before its table: a negative
    // /Length (direct or through an object) gives no data, and the /Length the
    // stream keeps (and writes) says so.
    for (const char* length : {"-5", "-2000000000", "5 0 R"}) {
        PdfText p = basicDocument();
        p.obj(4,
            std::string("<< /Type /XObject /Filter /DCTDecode /Length ") + length
                + " >>\nstream\n\xff\xd8\xff\xd9\nendstream");
        p.obj(5, "-7");
        p.xref("/Size 6 /Root 1 0 R");
        Read r(p.text);
        ASSERT_EQ(r.result, 0) << length;
        ASSERT_EQ(r.engine->readStreams.size(), 1u) << length;
        PdfEngineStream* s = r.engine->readStreams[0];
        EXPECT_EQ(s->getLength(), 0) << length;
        EXPECT_EQ(text(s->Find(PdfIdentifier::LENGTH)), "0") << length;
        EXPECT_EQ(r.engine->getStreamBytesRaw(s, r.engine->analyzer), "") << length;
        EXPECT_EQ(PdfEngine::getStreamBytesView(s, r.engine->analyzer), "") << length;
    }
}

TEST(ReaderObjects, StreamDataStartsAfterTheEndOfLine)
{
    struct Case {
        const char* afterKeyword;
    } cases[] = {{"\r\n"}, {"\n"}, {"\r"}, {" \n"}};
    for (const Case& c : cases) {
        PdfText p = basicDocument();
        p.obj(4, std::string("<< /Length 3 >>\nstream") + c.afterKeyword + "XYZ\nendstream");
        p.xref("/Size 5 /Root 1 0 R");
        Read r(p.text);
        ASSERT_EQ(r.result, 0);
        ASSERT_EQ(r.engine->readStreams.size(), 1u);
        EXPECT_EQ(r.engine->getStreamBytesRaw(r.engine->readStreams[0], r.engine->analyzer), "XYZ")
            << "after the keyword: " << testing::PrintToString(std::string(c.afterKeyword));
    }
}

TEST(ReaderObjects, DictionaryFollowedByACommentIsNotAStream)
{
    PdfText p = basicDocument();
    p.obj(4, "<< /Length 3 >>\n% note\nstream\nXYZ\nendstream");
    p.xref("/Size 5 /Root 1 0 R");
    Read r(p.text);
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.obj(4)->isDictionary());
    EXPECT_TRUE(r.engine->readStreams.empty());
}

TEST(ReaderObjects, BrokenObjectCostsOnlyItsSlot)
{
    PdfText p = basicDocument();
    p.obj(4, "<< /S <4G> >>");
    p.obj(5, "[ (unclosed ");
    p.obj(6, "<< /K 1 /S ] >>");
    p.obj(7, "(fine)");
    p.xref("/Size 8 /Root 1 0 R");
    testing::internal::CaptureStdout();
    Read r(p.text);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.obj(4), nullptr);
    EXPECT_EQ(r.obj(5), nullptr);
    EXPECT_EQ(r.obj(6), nullptr);
    EXPECT_NE(r.obj(7), nullptr);
    EXPECT_NE(out.find("PdfCharContentAnalyzer::nextToken :: parsing error\n"), std::string::npos) << out;
    EXPECT_NE(out.find("PdfEngine::readDictionary ::: unexpected char ']'\n"), std::string::npos) << out;
    // Only the strings of objects that were kept are listed.
    ASSERT_EQ(r.engine->readStrings.size(), 1u);
    EXPECT_EQ(r.engine->readStrings[0], r.obj(7));
}

TEST(ReaderObjects, NextObjectNumberIsAboveEveryNumberInUse)
{
    struct Case {
        const char* size;
        int expected;
    } cases[] = {
        {"/Size 2", 10},          // too small
        {"/Size 12", 12},         // a larger /Size the table covers is kept
        {"/Size 2000000000", 10}, // not covered by any cross-reference data
        {"/Size -3", 10},
        {"", 10},
    };
    for (const Case& c : cases) {
        PdfText p = basicDocument();
        p.obj(9, "(nine)");
        p.xref(std::string(c.size) + " /Root 1 0 R");
        Read r(p.text);
        ASSERT_EQ(r.result, 0) << c.size;
        EXPECT_EQ(r.engine->nextObjectNumber, c.expected) << c.size;
        // /Size follows the number handed out next.
        EXPECT_EQ(text(r.engine->trailer->Find(PdfIdentifier::SIZE)), std::to_string(c.expected)) << c.size;
        // Registering an object after the read gives that number.
        PdfEngineRef* ref = r.engine->AddToBody(new PdfNumber(1));
        EXPECT_EQ(ref->getNumber(), c.expected) << c.size;
        PdfElem::release(ref);
    }
}

// A hybrid file: the classic table lists objects 1 to 3 and the trailer names a
// cross-reference stream (Flate, PNG Up predictor) for the others.
std::string hybrid(
    const std::vector<XEntry>& extra, int streamNumber, const std::string& pagesRef, PdfText* out = nullptr)
{
    PdfText p;
    p.obj(1, "<< /Type /Catalog /Pages " + pagesRef + " >>");
    p.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    p.obj(3, "<< /Type /Page /Parent 2 0 R >>");
    p.obj(4, "(from the stream)");
    std::vector<XEntry> entries = extra;
    for (XEntry& e : entries)
        if (e.type == 1 && e.f2 < 0) e.f2 = p.offsets[static_cast<int>(-e.f2)];
    std::string data = reader_fixture::xrefStreamData(entries);
    const std::string size = "/Size " + std::to_string(entries.size());
    long stmAt = p.xrefStreamObject(streamNumber, reader_fixture::xrefStreamDict(size), data);
    // The classic table lists 0..3 only.
    p.table(4, size + " /Root 1 0 R /XRefStm " + std::to_string(stmAt));
    if (out) *out = p;
    return p.text;
}

TEST(ReaderXrefStream, HybridFileReadsTheFlateStreamWithPredictor)
{
    // 0 free, 1-3 bogus offsets (the classic table wins), 4 at its offset, 5 the
    // stream itself, 6 inside object stream 9.
    std::vector<XEntry> entries
        = {{0, 0, 65535}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, -4, 0}, {1, 0, 0}, {2, 9, 0}};
    std::string file = hybrid(entries, 5, "2 0 R");
    if (wyr_test::readerAvailable("qpdf")) {
        // The fixture is a valid hybrid file (without the entry naming a missing
        // object stream).
        std::vector<XEntry> valid(entries.begin(), entries.end() - 1);
        wyr_test::TempDir dir;
        wyr_test::writeFile(dir.file("h.pdf"), hybrid(valid, 5, "2 0 R"));
        std::string out;
        EXPECT_EQ(wyr_test::run("qpdf --check " + dir.file("h.pdf"), &out), 0) << out;
    }
    Read r(file);
    ASSERT_EQ(r.result, 0);
    EXPECT_NE(r.dict(1), nullptr);
    ASSERT_NE(r.obj(4), nullptr);
    EXPECT_EQ(static_cast<PdfStr*>(r.obj(4))->takeCharContent(), "from the stream");
    EXPECT_EQ(r.obj(5), nullptr); // the cross-reference stream is not an object of the document
    EXPECT_EQ(r.obj(6), nullptr); // in an object stream: never read
    EXPECT_GE(r.engine->nextObjectNumber, 7);
    EXPECT_EQ(r.engine->pageSet->size(), 1);
}

TEST(ReaderXrefStream, PageTreeInAnObjectStreamIsRefused)
{
    std::vector<XEntry> entries
        = {{0, 0, 65535}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, -4, 0}, {1, 0, 0}, {2, 9, 0}};
    // /Pages names object 6, which lies in object stream 9.
    Read r(hybrid(entries, 5, "6 0 R"));
    EXPECT_EQ(r.result, -1);
}

TEST(ReaderXrefStream, DamagedStreamListsNothing)
{
    std::vector<XEntry> entries = {{0, 0, 65535}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, -4, 0}};
    std::string file = hybrid(entries, 5, "2 0 R");
    // Break the zlib header of the compressed data.
    size_t data = file.find("stream\n", file.find("/XRef")) + 7;
    file[data] = '\x00';
    Read r(file);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.obj(4), nullptr);
    EXPECT_NE(r.dict(3), nullptr);
}

TEST(ReaderXrefStream, UnfilteredStreamWithIndexAndShortData)
{
    PdfText p = basicDocument();
    p.obj(7, "(seven)");
    // /Index [7 1 20 5]: one entry for 7, then entries for 20.. that the data lacks.
    std::string row;
    row += '\x01';
    long off = p.offsets[7];
    for (int k = 3; k >= 0; --k)
        row += static_cast<char>((off >> (8 * k)) & 0xFF);
    row += std::string(2, '\0');
    row += std::string(3, '\x01'); // a partial entry: ignored
    long stmAt = p.xrefStreamObject(8, "/Type /XRef /W [1 4 2] /Size 25 /Index [7 1 20 5]", row);
    p.table(4, "/Size 9 /Root 1 0 R /XRefStm " + std::to_string(stmAt));
    Read r(p.text);
    ASSERT_EQ(r.result, 0);
    ASSERT_NE(r.obj(7), nullptr);
    EXPECT_EQ(static_cast<PdfStr*>(r.obj(7))->takeCharContent(), "seven");
    EXPECT_EQ(r.obj(8), nullptr);
}

TEST(ReaderXrefStream, StartxrefAtAStreamIsRefusedWithoutAClassicSection)
{
    // qpdf writes cross-reference streams (and object streams) on request; such a
    // file has no classic section.
    WYR_REQUIRE_TOOL("qpdf");
    PdfText p = basicDocument();
    p.xref("/Size 4 /Root 1 0 R");
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("in.pdf"), p.text);
    ASSERT_EQ(
        wyr_test::run("qpdf --object-streams=generate " + dir.file("in.pdf") + " " + dir.file("out.pdf")), 0);
    Read r(wyr_test::readFile(dir.file("out.pdf")));
    EXPECT_EQ(r.result, -1);
}

TEST(ReaderObjects, NoHeaderFailsAtOnce)
{
    PdfText p(std::string(1100, ' ') + "%PDF-1.4\n");
    p.obj(1, "<< /Type /Catalog >>");
    p.xref("/Size 2 /Root 1 0 R");
    Read r(p.text);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.engine->trailer, nullptr);
}

TEST(ReaderObjects, NoTrailerGivesASuccessfulReadWithoutTrailer)
{
    Read r("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.engine->trailer, nullptr);
    EXPECT_EQ(r.engine->pageSet, nullptr);
}

TEST(ReaderObjects, CrossReferenceErrorsEndTheRead)
{
    struct Case {
        std::string xref;
    } cases[] = {
        {"xref\n0 2\n0000000000 65535 f \n0000000009 00000 x \ntrailer\n<< /Size 2 >>\n"},
        {"xref\n0 2\n0000000000 65535 f \ntrailer\n<< /Size 2 >>\n"},
        {"xref\nabc\ntrailer\n<< >>\n"},
        {"xref\n0\ntrailer\n<< >>\n"},
        {"xref\n0 1\n0000000000 65535 f \ntrailer\n[ /NotADictionary ]\n"},
        {"xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev /X >>\n"},
        {"xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev 999999 >>\n"},
        {"xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev -4 >>\n"},
        {"xref\n-1 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n"},
        {"xref\n0 -1\ntrailer\n<< /Size 1 >>\n"},
        {"nonsense\n"},
    };
    for (const Case& c : cases) {
        std::string t = "%PDF-1.4\n";
        long at = static_cast<long>(t.size());
        t += c.xref + "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        Read r(t);
        EXPECT_EQ(r.result, -1) << c.xref;
    }
}

TEST(ReaderObjects, ObjectHeaderErrorsEndTheRead)
{
    for (const char* header : {"x 0 obj", "4 x obj", "4 0 xbj", "4 0 R"}) {
        PdfText p = basicDocument();
        p.offsets[4] = static_cast<long>(p.text.size());
        p.text += std::string(header) + "\n(x)\nendobj\n";
        p.xref("/Size 5 /Root 1 0 R");
        Read r(p.text);
        EXPECT_EQ(r.result, -1) << header;
    }
    // An offset beyond the end of the file is a refused seek.
    PdfText p = basicDocument();
    p.offsets[4] = 999999;
    p.xref("/Size 5 /Root 1 0 R");
    Read r(p.text);
    EXPECT_EQ(r.result, -1);
}

} // namespace

namespace {

TEST(ReaderOverlap, EntriesNamingOneOffsetReadItOnce)
{
    // 100000 entries name the offset of one large array: it is read once, under the
    // first number; the other slots stay empty.
    PdfText p = basicDocument();
    std::string big = "[";
    for (int i = 0; i < 20000; ++i)
        big += " 12345";
    big += " ]";
    p.obj(4, big);
    std::string t = p.text;
    long at = static_cast<long>(t.size());
    const int count = 100000;
    t += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= 3; ++n)
        t += PdfText::entry(p.offsets[n], 'n');
    for (int n = 4; n < count; ++n)
        t += PdfText::entry(p.offsets[4], 'n');
    t += "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(at)
        + "\n%%EOF\n";
    Read r(t);
    ASSERT_EQ(r.result, 0);
    ASSERT_NE(r.obj(4), nullptr);
    EXPECT_EQ(static_cast<PdfArr*>(r.obj(4))->size(), 20000);
    EXPECT_EQ(r.obj(5), nullptr);
    EXPECT_EQ(r.obj(count - 1), nullptr);
    // Their numbers are still in use.
    EXPECT_EQ(r.engine->nextObjectNumber, count);
}

TEST(ReaderOverlap, NestedObjectHeadersExhaustTheScanBudget)
{
    // 100 object headers, each opening an array that holds the next header: each
    // body runs to the end of the file, so reading them all would scan the file 100
    // times (a well-formed read otherwise).
    PdfText p = basicDocument();
    std::string filler;
    for (int i = 0; i < 1000; ++i)
        filler += " 1";
    for (int n = 4; n < 104; ++n) {
        p.offsets[n] = static_cast<long>(p.text.size());
        p.text += std::to_string(n) + " 0 obj\n[" + filler + "\n";
    }
    p.text += std::string(100, ']') + "\nendobj\n";
    p.xref("/Size 104 /Root 1 0 R");
    testing::internal::CaptureStdout();
    Read r(p.text);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.result, -1);
}

TEST(ReaderOverlap, StreamsSharingTheirDataAreRefused)
{
    // 50 streams whose /Length reaches the end of the file: each would hand out the
    // rest of the file.
    PdfText p = basicDocument();
    for (int n = 4; n < 54; ++n)
        p.obj(n,
            "<< /Type /XObject /Filter /DCTDecode /Length 2000000000 "
            ">>\nstream\n\xff\xd8\xff\xd9\nendstream");
    p.xref("/Size 54 /Root 1 0 R");
    Read r(p.text);
    EXPECT_EQ(r.result, -1);
    // One such stream is clamped to the bytes present and read.
    PdfText q = basicDocument();
    q.obj(4, "<< /Length 2000000000 >>\nstream\nABC\nendstream");
    q.xref("/Size 5 /Root 1 0 R");
    Read s(q.text);
    ASSERT_EQ(s.result, 0);
    ASSERT_EQ(s.engine->readStreams.size(), 1u);
    EXPECT_EQ(s.engine->readStreams[0]->getLength(),
        static_cast<int>(q.text.size()) - s.engine->readStreams[0]->getOffset());
}

} // namespace
