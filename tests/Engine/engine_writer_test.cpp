// The streamed writer of PdfEngine, checked with qpdf and poppler: file layout,
// offsets, cross-reference table and trailer, failures, and encrypted documents.
#include "Engine/PdfEngine.h"

#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"
#include "Security/PdfCryptoSecurity.h"
#include "OtherReaders.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <set>

using wyr_test::readFile;
using wyr_test::run;
using wyr_test::shellQuote;

namespace {

const char PAGE_CONTENT[] = "0 0 1 rg\n100 100 200 300 re\nf\n";

// One document written by a test: the engine, its file, and the page helpers.
struct Doc {
    PdfEngine engine{std::string()};
    std::string path;

    explicit Doc(const std::string& file) : path(file) { engine.CreatePdf(""); }
    ~Doc()
    {
        engine.documentFonts.clear();
        engine.Clear();
    }
    int start() { return engine.StartToPDF(toWStr(path)); }

    // A page showing the given content stream; returns CurrentPageToPDF's result.
    int addPage(const std::string& content, int* pageNumber = nullptr)
    {
        PdfEngineRef* contents = engine.AddToBody(new PdfStream(content));
        PdfEngineRef* resources = engine.AddToBody(new PdfFrame());
        PdfFrame* page = new PdfFrame(PdfIdentifier::PAGE);
        page->Ins(PdfIdentifier::CONTENTS, contents);
        page->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, 595, 842}));
        page->Ins(PdfIdentifier::RESOURCES, resources);
        PdfEngineRef* kid = engine.RegisterPage(page);
        if (pageNumber != nullptr) *pageNumber = kid->getNumber();
        return engine.CurrentPageToPDF();
    }
    // The document information dictionary as object, referred to by the trailer.
    void addInfo(const std::wstring& title)
    {
        PdfFrame* info = new PdfFrame();
        info->Ins(PdfIdentifier::TITLE, new PdfStr(title, "UnicodeBig"));
        info->Ins(PdfIdentifier::PRODUCER, new PdfStr(std::wstring(L"kwoPdfProducer"), "UnicodeBig"));
        engine.trailer->Ins(PdfIdentifier::INFO, engine.AddToBody(info));
    }
    std::string bytes() const { return readFile(path); }
};

// Offsets of the "xref" keyword and of every in-use entry, /Size, and the highest
// object number found in the file.
struct Layout {
    long startxref = -1;
    long entries = -1;
    long size = -1;
    long highestObject = -1;
    std::vector<std::string> xrefLines;
};

Layout layoutOf(const std::string& file)
{
    Layout l;
    size_t sx = file.rfind("\nstartxref\n");
    if (sx == std::string::npos) return l;
    l.startxref = std::strtol(file.c_str() + sx + 11, nullptr, 10);
    std::smatch m;
    std::string tail = file.substr(static_cast<size_t>(l.startxref));
    if (std::regex_search(tail, m, std::regex("^xref\n0 ([0-9]+)\n"))) {
        l.entries = std::stol(m[1]);
        size_t at = m.length(0);
        for (long i = 0; i < l.entries && at + 20 <= tail.size(); ++i, at += 20)
            l.xrefLines.push_back(tail.substr(at, 20));
    }
    if (std::regex_search(tail, m, std::regex("/Size ([0-9]+)"))) l.size = std::stol(m[1]);
    std::regex header("(^|\n)([0-9]+)\n? 0 obj\n");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), header); it != std::sregex_iterator(); ++it)
        l.highestObject = std::max(l.highestObject, std::stol((*it)[2]));
    return l;
}

// An element whose serialisation fails.
struct ThrowingElem : PdfElem {
    void producePdfCharacterSequence(std::string*, PdfDocumentContext*) const override
    {
        throw "ThrowingElem ::: boom";
    }
    using PdfElem::producePdfCharacterSequence;
};

std::string qpdf(const std::string& args, int* status = nullptr)
{
    std::string out;
    int rc = run("qpdf " + args, &out);
    if (status != nullptr) *status = rc;
    return out;
}

} // namespace

TEST(EngineWriter, CompleteFilePassesQpdf)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    Doc doc(dir.file("doc.pdf"));
    ASSERT_EQ(doc.start(), 1);
    int firstPage = 0;
    ASSERT_EQ(doc.addPage(PAGE_CONTENT, &firstPage), 1);
    // A number reserved and never filled: a free cross-reference entry.
    PdfEngineRef* unused = doc.engine.getPdfIndirectReference();
    const int unusedNumber = unused->getNumber();
    PdfElem::release(unused);
    ASSERT_EQ(doc.addPage("0 g\n10 10 50 50 re\nf\n"), 1);
    doc.addInfo(L"Writer test");
    ASSERT_EQ(doc.engine.EndToPDF(), 1);

    std::string file = doc.bytes();
    ASSERT_GE(file.size(), 15u);
    EXPECT_EQ(file.substr(0, 15), std::string("%PDF-1.7\n%\xE0\xE0\xE0\xE0\n", 15));
    EXPECT_EQ(file.find('\r'), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 7), "\n%%EOF\n");

    Layout l = layoutOf(file);
    ASSERT_GT(l.startxref, 0);
    EXPECT_EQ(file.substr(static_cast<size_t>(l.startxref), 5), "xref\n");
    EXPECT_EQ(l.size, l.highestObject + 1);
    EXPECT_EQ(l.entries, l.size);
    EXPECT_EQ(l.size, doc.engine.nextObjectNumber);
    ASSERT_EQ(l.xrefLines.size(), static_cast<size_t>(l.entries));
    EXPECT_EQ(l.xrefLines[0], "0000000000 65535 f \n");
    // Every in-use entry points at its own object header.
    for (long i = 1; i < l.entries; ++i) {
        const std::string& entry = l.xrefLines[static_cast<size_t>(i)];
        if (i == unusedNumber) {
            EXPECT_EQ(entry.substr(17), "f \n") << "entry " << i;
            continue;
        }
        ASSERT_EQ(entry.substr(10), " 00000 n \n") << "entry " << i;
        size_t offset = std::stoul(entry.substr(0, 10));
        std::string number = std::to_string(i);
        EXPECT_TRUE(std::regex_search(file.substr(offset, 20), std::regex("^" + number + "\n? 0 obj\n")))
            << "entry " << i;
    }

    int status = -1;
    std::string check = qpdf("--check " + shellQuote(doc.path), &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    // The page shows the content stream the test supplied.
    std::string pages = qpdf("--show-npages " + shellQuote(doc.path));
    EXPECT_EQ(pages, "2\n");
    std::string data = qpdf(
        "--show-object=" + std::to_string(firstPage - 2) + " --filtered-stream-data " + shellQuote(doc.path));
    EXPECT_EQ(data, PAGE_CONTENT);
    if (wyr_test::readerAvailable("pdfinfo")) {
        std::string info;
        EXPECT_EQ(run("pdfinfo " + shellQuote(doc.path), &info), 0) << info;
        EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Writer test\n"))) << info;
    }
    // The unencrypted document carries a plain /ID of two 16-byte identifiers.
    EXPECT_TRUE(std::regex_search(file, std::regex("/ID ?\\[<[0-9a-f]{32}><[0-9a-f]{32}>\\]")))
        << file.substr(l.startxref);
    EXPECT_EQ(file.find("/Encrypt"), std::string::npos);
}

TEST(EngineWriter, DocumentWithoutPages)
{
    wyr_test::TempDir dir;
    Doc doc(dir.file("empty.pdf"));
    ASSERT_EQ(doc.start(), 1);
    ASSERT_EQ(doc.engine.EndToPDF(), 1);
    std::string file = doc.bytes();
    // Header, one LF, then the final section with objects 1, 2 and 3.
    EXPECT_EQ(file.substr(15, 4), "\n\n1 ");
    Layout l = layoutOf(file);
    EXPECT_EQ(l.entries, 4);
    EXPECT_EQ(l.size, 4);
    EXPECT_NE(file.find("1 0 obj\n<</Type/Pages/Count 0/Kids[]>>\nendobj\n"), std::string::npos) << file;
    EXPECT_NE(file.find("3 0 obj\n[/CalRGB"), std::string::npos) << file;
    // The written objects stay in the table until Clear.
    EXPECT_NE(doc.engine.getPdfObject(1), nullptr);
    EXPECT_NE(doc.engine.getPdfObject(3), nullptr);
}

TEST(EngineWriter, FirstPageObjectStartsAtSixteen)
{
    wyr_test::TempDir dir;
    Doc doc(dir.file("first.pdf"));
    ASSERT_EQ(doc.start(), 1);
    EXPECT_EQ(doc.engine.writer.bytesWritten(), 15u);
    ASSERT_EQ(doc.addPage(PAGE_CONTENT), 1);
    EXPECT_EQ(doc.engine.writer.offsets().at(3), 16u);
    // Objects 3 and up are written and freed with their page; 1 and 2 stay.
    EXPECT_EQ(doc.engine.getPdfObject(3), nullptr);
    EXPECT_EQ(doc.engine.getPdfObject(4), nullptr);
    EXPECT_NE(doc.engine.getPdfObject(1), nullptr);
    ASSERT_EQ(doc.engine.EndToPDF(), 1);
    std::string file = doc.bytes();
    EXPECT_EQ(file.substr(15, 15), "\n3\n 0 obj\n[/Cal");
    EXPECT_NE(file.find("\n0000000016 00000 n \n"), std::string::npos);
}

TEST(EngineWriter, DumpObjectAndVersionDigit)
{
    wyr_test::TempDir dir;
    struct Case {
        char version;
        char written;
    };
    const Case cases[]
        = {{'\0', '7'}, {'0', '7'}, {'8', '7'}, {'x', '7'}, {'1', '1'}, {'4', '4'}, {'7', '7'}};
    for (const Case& c : cases) {
        Doc doc(dir.file("v.pdf"));
        doc.engine.version = c.version;
        ASSERT_EQ(doc.start(), 1);
        EXPECT_EQ(doc.engine.DumpObject(nullptr, 5), 0);
        EXPECT_EQ(doc.engine.writer.bytesWritten(), 15u);
        PdfNumber number(42);
        EXPECT_EQ(doc.engine.DumpObject(&number, 9), 1);
        doc.engine.writer.close();
        std::string file = doc.bytes();
        EXPECT_EQ(file[7], c.written);
        EXPECT_EQ(file.substr(15), "9\n 0 obj\n42\nendobj\n");
        EXPECT_EQ(doc.engine.writer.offsets().at(9), 15u);
    }
}

TEST(EngineWriter, PageTreeCountAndKidsInOrder)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    Doc doc(dir.file("kids.pdf"));
    ASSERT_EQ(doc.start(), 1);
    std::vector<int> pages(3);
    for (int& page : pages)
        ASSERT_EQ(doc.addPage(PAGE_CONTENT, &page), 1);
    ASSERT_EQ(doc.engine.EndToPDF(), 1);
    std::string tree = qpdf("--show-object=1 " + shellQuote(doc.path));
    std::string kids;
    for (int page : pages)
        kids += (kids.empty() ? "" : " ") + std::to_string(page) + " 0 R";
    EXPECT_NE(tree.find("/Count 3"), std::string::npos) << tree;
    EXPECT_NE(tree.find("/Kids [ " + kids + " ]"), std::string::npos) << tree;
    std::string page = qpdf("--show-object=" + std::to_string(pages[1]) + " " + shellQuote(doc.path));
    EXPECT_NE(page.find("/Parent 1 0 R"), std::string::npos) << page;
}

// A failure anywhere in finishing the document is a failure result, never a
// success with an unfinished file.
TEST(EngineWriter, FailuresAreReported)
{
    wyr_test::TempDir dir;
    {
        // An exception in the middle of EndToPDF: a font record that cannot be
        // embedded stands in for any failure after the first steps.
        Doc doc(dir.file("throw.pdf"));
        ASSERT_EQ(doc.start(), 1);
        ASSERT_EQ(doc.addPage(PAGE_CONTENT), 1);
        doc.engine.documentFonts[reinterpret_cast<PdfBaseFont*>(8)] = nullptr;
        EXPECT_EQ(doc.engine.EndToPDF(), 0);
        // The unfinished file is dropped: nothing appears under the name.
        EXPECT_FALSE(wyr_test::fileExists(doc.path));
    }
    {
        // An exception while a page's objects are written, then while the final
        // objects are written.
        Doc doc(dir.file("throwpage.pdf"));
        ASSERT_EQ(doc.start(), 1);
        PdfElem::release(doc.engine.AddToBody(new ThrowingElem()));
        EXPECT_EQ(doc.addPage(PAGE_CONTENT), 0);
        EXPECT_EQ(doc.engine.EndToPDF(), 0);
        EXPECT_FALSE(wyr_test::fileExists(doc.path));
    }
    {
        Doc doc(dir.file("throwend.pdf"));
        ASSERT_EQ(doc.start(), 1);
        ASSERT_EQ(doc.addPage(PAGE_CONTENT), 1);
        doc.engine.catalog->Ins(PdfIdentifier("Bad", false), new ThrowingElem());
        EXPECT_EQ(doc.engine.EndToPDF(), 0);
        EXPECT_FALSE(wyr_test::fileExists(doc.path));
    }
    {
        // A destination that cannot be opened.
        Doc doc(dir.file("missing/folder/x.pdf"));
        EXPECT_EQ(doc.start(), 0);
        EXPECT_EQ(doc.addPage(PAGE_CONTENT), 0);
        EXPECT_EQ(doc.engine.EndToPDF(), 0);
    }
}

// A device (a full one, a node of the test's own) is no destination: it is refused,
// and stays.
TEST(EngineWriter, DeviceDestinationIsRefusedAndStays)
{
    wyr_test::TempDir dir;
    const std::string device = wyr_test::deviceNode(dir.path(), "full", 1, 7);
    if (device.empty()) GTEST_SKIP() << wyr_test::NO_DEVICE_NODE;
    Doc doc(device);
    EXPECT_EQ(doc.start(), 0);
    EXPECT_EQ(doc.addPage(std::string(300000, ' ')), 0);
    EXPECT_EQ(doc.engine.EndToPDF(), 0);
    struct stat st;
    ASSERT_EQ(::stat(device.c_str(), &st), 0) << "the device node is gone";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Encryption that was asked for and cannot be set up is an error, and the document
// then refuses to be written: never in clear, never under keys made from nothing.
TEST(EngineWriter, RefusedEncryptionWritesNothing)
{
    wyr_test::TempDir dir;
    struct Case {
        int mode;
        std::string user;
    };
    const Case cases[] = {
        {6, "user"}, {0, "user"}, {-1, "user"},
        {11, "user"},  // RC4 with metadata in clear cannot be expressed
        {5, "a\x07z"}, // SASLprep refuses control characters (RFC 4013 2.3, C.2.1)
    };
    for (const Case& c : cases) {
        Doc doc(dir.file("refused.pdf"));
        ASSERT_EQ(doc.start(), 1);
        std::vector<unsigned char> user(c.user.begin(), c.user.end());
        EXPECT_NE(doc.engine.SetEncryption(c.mode, user, user, c.user, c.user), 0) << "mode " << c.mode;
        EXPECT_EQ(doc.engine.getEncryption(), nullptr) << "mode " << c.mode;
        EXPECT_EQ(doc.addPage(PAGE_CONTENT), 0) << "mode " << c.mode;
        PdfNumber number(1);
        EXPECT_EQ(doc.engine.DumpObject(&number, 50), 0);
        EXPECT_EQ(doc.engine.EndToPDF(), 0) << "mode " << c.mode;
        EXPECT_FALSE(wyr_test::fileExists(doc.path)) << "mode " << c.mode;
    }
    {
        // A later successful set-up makes the document writable again.
        Doc doc(dir.file("retry.pdf"));
        ASSERT_EQ(doc.start(), 1);
        std::vector<unsigned char> pw{'p', 'w'};
        EXPECT_NE(doc.engine.SetEncryption(6, pw, pw, "pw", "pw"), 0);
        EXPECT_EQ(doc.engine.SetEncryption(4, pw, pw, "pw", "pw"), 0);
        ASSERT_NE(doc.engine.getEncryption(), nullptr);
        EXPECT_EQ(doc.addPage(PAGE_CONTENT), 1);
        EXPECT_EQ(doc.engine.EndToPDF(), 1);
    }
}

TEST(EngineWriter, ListEncryptionModes)
{
    PdfEngine engine{std::string()};
    std::string modes = "left over";
    engine.ListEncryptionModes(modes);
    EXPECT_EQ(modes, "V2 (RC4 MD5)%AESV2 (AES128 RC4 MD5)%AESV3 (AES256 SHA256)%");
}

namespace {

struct EncryptedCase {
    int mode;
    int revision;
    bool allFlags;
    const char* permissions;
};

// Writes an encrypted document whose catalog refers to an indirect string and an
// indirect array of strings; returns their object numbers.
void writeEncrypted(Doc& doc, const EncryptedCase& c, const std::string& user, const std::string& owner,
    int* stringObject, int* arrayObject)
{
    ASSERT_EQ(doc.start(), 1);
    bool f = c.allFlags;
    doc.engine.SetPermissions(f, f, f, f, f, f, f, f, f, f);
    std::vector<unsigned char> u(user.begin(), user.end());
    std::vector<unsigned char> o(owner.begin(), owner.end());
    ASSERT_EQ(doc.engine.SetEncryption(c.mode, u, o, user, owner), 0);
    ASSERT_NE(doc.engine.getEncryption(), nullptr);
    EXPECT_EQ(doc.engine.getEncryption()->revision, c.revision);
    ASSERT_EQ(doc.addPage(PAGE_CONTENT), 1);
    PdfEngineRef* str = doc.engine.AddToBody(new PdfStr(std::string("indirect secret")));
    PdfArr* strings = new PdfArr(new PdfStr(std::string("first secret")));
    strings->Ins(new PdfStr(std::string("second secret")));
    PdfEngineRef* arr = doc.engine.AddToBody(strings);
    *stringObject = str->getNumber();
    *arrayObject = arr->getNumber();
    doc.engine.catalog->Ins(PdfIdentifier("TestString", false), str);
    doc.engine.catalog->Ins(PdfIdentifier("TestArray", false), arr);
    doc.addInfo(L"Encrypted \u00E9t\u00E9");
    ASSERT_EQ(doc.engine.EndToPDF(), 1);
}

} // namespace

TEST(EngineWriter, EncryptedDocumentsOpenWithEitherPassword)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    const EncryptedCase cases[] = {
        {3, 3, false, "-3904"},
        {3, 3, true, "-4"},
        {4, 4, false, "-3904"},
        {4, 4, true, "-4"},
        {5, 6, false, "-3904"}, // AES-256 is written as revision 6
        {5, 6, true, "-4"},
    };
    const std::string user = "userpw";
    const std::string owner = "ownerpw";
    for (const EncryptedCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.allFlags ? " all flags" : " no flag"));
        Doc doc(dir.file("enc.pdf"));
        int stringObject = 0;
        int arrayObject = 0;
        writeEncrypted(doc, c, user, owner, &stringObject, &arrayObject);
        std::string file = doc.bytes();
        EXPECT_EQ(file.find("indirect secret"), std::string::npos);
        EXPECT_EQ(file.find("first secret"), std::string::npos);
        EXPECT_EQ(file.find("0 0 1 rg"), std::string::npos);

        for (const std::string& password : {user, owner}) {
            std::string pw = "--password=" + shellQuote(password) + " ";
            std::string shown = qpdf("--show-encryption " + pw + shellQuote(doc.path));
            EXPECT_NE(shown.find("R = " + std::to_string(c.revision) + "\n"), std::string::npos) << shown;
            EXPECT_NE(shown.find(std::string("P = ") + c.permissions + "\n"), std::string::npos) << shown;
            int status = -1;
            std::string check = qpdf("--check " + pw + shellQuote(doc.path), &status);
            EXPECT_EQ(status, 0) << check;
            EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
            // Strings of every indirect object decrypt under their own object's key.
            std::string s
                = qpdf("--show-object=" + std::to_string(stringObject) + " " + pw + shellQuote(doc.path));
            EXPECT_EQ(s, "(indirect secret)\n");
            std::string a
                = qpdf("--show-object=" + std::to_string(arrayObject) + " " + pw + shellQuote(doc.path));
            EXPECT_EQ(a, "[ (first secret) (second secret) ]\n");
            std::string data = qpdf("--show-object=4 --filtered-stream-data " + pw + shellQuote(doc.path));
            EXPECT_EQ(data, PAGE_CONTENT);
            // AES-256 (revision 6) is declared as Adobe's extension level 8 to PDF 1.7.
            std::string catalog = qpdf("--show-object=2 " + pw + shellQuote(doc.path));
            EXPECT_EQ(catalog.find("/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>")
                    != std::string::npos,
                c.revision == 6)
                << catalog;
        }
        EXPECT_EQ(file.substr(0, 9), "%PDF-1.7\n");
        int status = -1;
        std::string wrong = qpdf("--check --password=wrong " + shellQuote(doc.path), &status);
        EXPECT_NE(status, 0) << wrong;
        EXPECT_NE(wrong.find("invalid password"), std::string::npos) << wrong;

        if (wyr_test::readerAvailable("pdfinfo")) {
            std::string info;
            EXPECT_EQ(run("pdfinfo -upw " + shellQuote(user) + " " + shellQuote(doc.path), &info), 0) << info;
            EXPECT_TRUE(std::regex_search(info, std::regex("Encrypted: +yes"))) << info;
            EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Encrypted \u00E9t\u00E9\n"))) << info;
            EXPECT_NE(run("pdfinfo -upw wrong " + shellQuote(doc.path), &info), 0) << info;
            EXPECT_NE(info.find("Incorrect password"), std::string::npos) << info;
        }
    }
}

// MuPDF and Ghostscript read the plain and the encrypted documents without any
// repair, warning or error; pikepdf and pypdf open the encrypted ones in every mode.
TEST(EngineWriter, OtherReadersAgree)
{
    WYR_REQUIRE_TOOL("mutool");
    wyr_test::TempDir dir;
    {
        Doc doc(dir.file("plain.pdf"));
        ASSERT_EQ(doc.start(), 1);
        ASSERT_EQ(doc.addPage(PAGE_CONTENT), 1);
        ASSERT_EQ(doc.addPage("0 g\n10 10 50 50 re\nf\n"), 1);
        doc.addInfo(L"Readers");
        ASSERT_EQ(doc.engine.EndToPDF(), 1);
        EXPECT_EQ(engine_test::readerComplaints(doc.path, "", 2, true), "");
    }
    // AES-256 as revision 6, which Ghostscript reads too (it refuses revision 5).
    const EncryptedCase cases[] = {{3, 3, false, ""}, {4, 4, true, ""}, {5, 6, false, ""}};
    for (const EncryptedCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        Doc doc(dir.file("enc.pdf"));
        int stringObject = 0;
        int arrayObject = 0;
        writeEncrypted(doc, c, "userpw", "ownerpw", &stringObject, &arrayObject);
        for (const char* password : {"userpw", "ownerpw"}) {
            EXPECT_EQ(engine_test::readerComplaints(doc.path, password, 1, true), "") << password;
            EXPECT_EQ(engine_test::pythonReaderComplaints(doc.path, password, 1), "") << password;
        }
        EXPECT_NE(engine_test::readerComplaints(doc.path, "wrong", 1, false), "");
    }
}

// Modes 3 and 4 take the passwords from the byte lists, mode 5 from the texts after
// SASLprep (both the narrow UTF-8 and the wide form).
TEST(EngineWriter, PasswordSources)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    struct Case {
        int mode;
        bool wide;
        const char* opens;
        const char* refused;
    };
    const Case cases[] = {
        {3, false, "bytes", "text\xC3\xA4"},
        {4, false, "bytes", "text\xC3\xA4"},
        {5, false, "text\xC3\xA4", "bytes"},
        {5, true, "text\xC3\xA4", "bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.wide ? " wide" : " narrow"));
        Doc doc(dir.file("pw.pdf"));
        ASSERT_EQ(doc.start(), 1);
        std::vector<unsigned char> bytes{'b', 'y', 't', 'e', 's'};
        int rc = c.wide ? doc.engine.SetEncryption(
                     c.mode, bytes, bytes, std::wstring(L"text\u00E4"), std::wstring(L"text\u00E4"))
                        : doc.engine.SetEncryption(
                            c.mode, bytes, bytes, std::string("text\xC3\xA4"), std::string("text\xC3\xA4"));
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(doc.addPage(PAGE_CONTENT), 1);
        ASSERT_EQ(doc.engine.EndToPDF(), 1);
        int status = -1;
        std::string out
            = qpdf("--check --password=" + shellQuote(c.opens) + " " + shellQuote(doc.path), &status);
        EXPECT_EQ(status, 0) << out;
        out = qpdf("--check --password=" + shellQuote(c.refused) + " " + shellQuote(doc.path), &status);
        EXPECT_NE(status, 0) << out;
    }
}

// DumpObject drops /SMask from streams only at conformance code 4, and frees the
// resource name and reference registered for a graphics-state dictionary.
TEST(EngineWriter, DumpObjectSMaskAndGraphicsStates)
{
    wyr_test::TempDir dir;
    for (const char* conformance : {"b", "a", ""}) {
        Doc doc(dir.file("smask.pdf"));
        ASSERT_EQ(doc.start(), 1);
        doc.engine.conformance = conformance;
        PdfStream image(std::string("xyz"));
        image.Ins(PdfIdentifier::SMASK, new PdfEngineRef(&doc.engine, 12, 0));
        EXPECT_EQ(doc.engine.DumpObject(&image, 11), 1);

        PdfFrame gs(PdfIdentifier::EXTGSTATE);
        doc.engine.extGStates[&gs] = {new PdfIdentifier("GS1", false), new PdfEngineRef(&doc.engine, 13, 0)};
        EXPECT_EQ(doc.engine.DumpObject(&gs, 13), 1);
        EXPECT_TRUE(doc.engine.extGStates.empty());
        doc.engine.writer.close();
        std::string file = doc.bytes();
        bool dropped = std::string(conformance) == "b";
        EXPECT_EQ(file.find("/SMask") == std::string::npos, dropped) << conformance << ": " << file;
        // PDF/A files (conformance a or b) have one-line object headers.
        const std::string header = std::string(conformance).empty() ? "13\n 0 obj\n" : "13 0 obj\n";
        EXPECT_NE(file.find(header + "<</Type/ExtGState>>\nendobj\n"), std::string::npos) << file;
    }
}
