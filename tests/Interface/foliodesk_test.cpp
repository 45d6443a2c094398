// The document interface: result codes, permissions and encryption as qpdf reads
// them, the document information, Cancel.
#include "Interface/FolioDeskPdfEngine.h"
#include "Interface/KymPdfEngine.h"

#include "../Engine/ImageFixtures.h"
#include "TestSupport.h"

#include <unistd.h>

namespace {

using wyr_test::TempDir;

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::string smallJpeg(const TempDir& dir)
{
    fixtures::JpegSpec spec;
    fixtures::writeJpeg(dir.file("p.jpg"), spec);
    return dir.file("p.jpg");
}

std::string qpdf(const std::string& args)
{
    std::string out;
    wyr_test::run("qpdf " + args, &out);
    return out;
}

TEST(FolioDeskPdfEngine, DocumentWithPagesAndInformation)
{
    WYR_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    const std::string jpeg = smallJpeg(dir);
    const std::string pdf = dir.file("doc.pdf");
    FolioDeskPdfEngine doc;
    ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
    EXPECT_EQ(doc.SetAutoOrientationMode(true), 0);
    EXPECT_EQ(doc.AddImage(wide(jpeg), 0, 0), 1);
    EXPECT_EQ(doc.AddImage(wide(jpeg), 0, 0, 300, 400), 1);
    // A missing image is a C-string exception of the engine: 4; the document goes on.
    EXPECT_EQ(doc.AddImage(wide(dir.file("missing.jpg")), 0, 0), 4);
    // Margins that leave no room are refused the same way.
    EXPECT_EQ(doc.AddImage(wide(jpeg), 400, 0), 4);
    EXPECT_EQ(doc.AddMetaInfo(L"T", L"Ann \u00e9", L"Subj", L"k1 k2", L"Crea"), 0);
    EXPECT_EQ(doc.ClosePdfDoc(), 1);

    std::string out;
    ASSERT_EQ(wyr_test::run("pdfinfo " + wyr_test::shellQuote(pdf), &out), 0) << out;
    for (const char* line : {"Title:           T\n", "Author:          Ann \xc3\xa9\n",
             "Subject:         Subj\n", "Keywords:        k1 k2\n", "Creator:         Crea\n",
             "Producer:        kwoPdfProducer\n", "Pages:           2\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    EXPECT_NE(qpdf("--check " + wyr_test::shellQuote(pdf)).find("No syntax or stream encoding errors"),
        std::string::npos);

    // After the close there is no document: every step fails without touching the file.
    EXPECT_EQ(doc.AddImage(wide(jpeg), 0, 0), 4);
    EXPECT_EQ(doc.AddImage(wide(jpeg), 0, 0, 100, 100), 4);
    EXPECT_EQ(doc.SetPermissions(1, 1, true, true), 2);
    EXPECT_EQ(doc.SetEncryption("", "u", "o"), 2);
    EXPECT_EQ(doc.SetAutoOrientationMode(true), 2);
    EXPECT_EQ(doc.PreparePDFA1(), 2);
    EXPECT_EQ(doc.InsertIccProfile(L"x.icc"), 2);
    EXPECT_EQ(doc.AddMetaInfo(L"", L"", L"", L"", L""), 2);
    EXPECT_EQ(doc.ClosePdfDoc(), 4);
    EXPECT_NE(qpdf("--check " + wyr_test::shellQuote(pdf)).find("No syntax or stream encoding errors"),
        std::string::npos);

    // Cancel after a finished close deletes the file: 1; once more: 3.
    EXPECT_EQ(doc.Cancel(), 1);
    EXPECT_FALSE(wyr_test::fileExists(pdf));
    EXPECT_EQ(doc.Cancel(), 3);
}

TEST(FolioDeskPdfEngine, EmptyInformationStillWritesEveryEntry)
{
    TempDir dir;
    const std::string pdf = dir.file("empty.pdf");
    FolioDeskPdfEngine doc;
    ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
    EXPECT_EQ(doc.AddMetaInfo(L"", L"", L"", L"", L""), 0);
    EXPECT_EQ(doc.AddImage(wide(smallJpeg(dir)), 0, 0), 1);
    EXPECT_EQ(doc.ClosePdfDoc(), 1);
    const std::string bytes = wyr_test::readFile(pdf);
    for (const char* key : {"/Title", "/Author", "/Subject", "/Keywords", "/Creator"})
        EXPECT_NE(bytes.find(std::string(key) + "(\xfe\xff)"), std::string::npos) << key;
    EXPECT_NE(bytes.find("/CreationDate"), std::string::npos);
    EXPECT_NE(bytes.find("/ModDate"), std::string::npos);
}

// A second AddMetaInfo replaces /Info; the first dictionary is written unreferenced.
TEST(FolioDeskPdfEngine, SecondInformationReplacesTheFirst)
{
    WYR_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string pdf = dir.file("twice.pdf");
    FolioDeskPdfEngine doc;
    ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
    EXPECT_EQ(doc.AddMetaInfo(L"first", L"", L"", L"", L""), 0);
    EXPECT_EQ(doc.AddMetaInfo(L"second", L"", L"", L"", L""), 0);
    EXPECT_EQ(doc.AddImage(wide(smallJpeg(dir)), 0, 0), 1);
    EXPECT_EQ(doc.ClosePdfDoc(), 1);
    const std::string bytes = wyr_test::readFile(pdf);
    EXPECT_NE(bytes.find("/Title(\xfe\xff\0s\0e\0c"), std::string::npos);
    EXPECT_EQ(wyr_test::run("qpdf --check " + wyr_test::shellQuote(pdf)), 0);
    std::string info;
    wyr_test::run("qpdf --show-object=trailer " + wyr_test::shellQuote(pdf), &info);
    EXPECT_NE(info.find("/Info 5 0 R"), std::string::npos) << info;
}

// A document without pages is refused at the close (no reader opens a PDF without
// pages); the failure and its reason are kept, and Cancel removes the file.
TEST(FolioDeskPdfEngine, DocumentWithoutPagesIsRefused)
{
    TempDir dir;
    const std::string pdf = dir.file("nothing.pdf");
    FolioDeskPdfEngine doc;
    ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_EQ(doc.AddImage(wide(dir.file("missing.jpg")), 0, 0), 4);
    EXPECT_EQ(doc.LastFailure(), "PdfImage::PdfImage ::: image format is unknown");
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_EQ(doc.ClosePdfDoc(), 4);
    EXPECT_EQ(doc.LastFailure(), "FolioDeskPdfEngine::ClosePdfDoc ::: no sources");
    EXPECT_EQ(doc.Cancel(), 1);
    EXPECT_FALSE(wyr_test::fileExists(pdf));

    ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
    EXPECT_EQ(doc.AddImage(wide(smallJpeg(dir)), 0, 0), 1);
    EXPECT_EQ(doc.LastFailure(), "");
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.ClosePdfDoc(), 1);
}

// ISO 19005-1 forbids encrypted PDF/A files: whichever comes second is refused, with
// its reason, and no file claims PDF/A while being encrypted.
TEST(FolioDeskPdfEngine, PdfAAndEncryptionExcludeEachOther)
{
    WYR_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string profile = "/usr/share/color/icc/ghostscript/default_rgb.icc";
    if (!wyr_test::fileExists(profile)) GTEST_SKIP() << profile << " is missing (package ghostscript)";
    {
        FolioDeskPdfEngine doc;
        ASSERT_EQ(doc.CreatePdfDoc(wide(dir.file("a.pdf"))), 1);
        EXPECT_EQ(doc.PreparePDFA1(), 0);
        EXPECT_EQ(doc.InsertIccProfile(wide(profile)), 0);
        EXPECT_EQ(doc.SetPermissions(0, 0, false, false), 0);
        EXPECT_EQ(doc.SetEncryption("AESV2 (AES128 RC4 MD5)", "u", "o"), 2);
        EXPECT_EQ(doc.LastFailure(), "PdfEngine::SetEncryption ::: a PDF/A-1 document cannot be encrypted");
        EXPECT_EQ(doc.AddImage(wide(smallJpeg(dir)), 0, 0), 0);
    }
    {
        FolioDeskPdfEngine doc;
        const std::string pdf = dir.file("b.pdf");
        ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
        EXPECT_EQ(doc.SetPermissions(0, 0, false, false), 0);
        EXPECT_EQ(doc.SetEncryption("AESV2 (AES128 RC4 MD5)", "u", "o"), 0);
        EXPECT_EQ(doc.PreparePDFA1(), 2);
        EXPECT_EQ(doc.LastFailure(), "PdfEngine::PreparePDFA1 ::: an encrypted document cannot be PDF/A-1");
        EXPECT_EQ(doc.AddImage(wide(smallJpeg(dir)), 0, 0), 1);
        EXPECT_EQ(doc.ClosePdfDoc(), 1);
        // Encrypted as asked, and no PDF/A claim.
        EXPECT_NE(qpdf("--show-encryption --password=u " + wyr_test::shellQuote(pdf)).find("R = 4"),
            std::string::npos);
        EXPECT_EQ(wyr_test::readFile(pdf).find("pdfaid"), std::string::npos);
    }
}

TEST(FolioDeskPdfEngine, DestinationThatCannotBeCreated)
{
    TempDir dir;
    FolioDeskPdfEngine doc;
    EXPECT_EQ(doc.CreatePdfDoc(wide(dir.file("no/such/folder/x.pdf"))), 0);
    EXPECT_EQ(doc.Cancel(), 3);
}

// Permission word P as qpdf reports it, for the levels of SetPermissions (the
// handler adds the bits the standard requires: 0xFFFFF0C0).
TEST(FolioDeskPdfEngine, PermissionsAndEncryptionModes)
{
    WYR_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string jpeg = smallJpeg(dir);
    struct Case {
        const char* mode;
        int print, change;
        bool copy, access;
        unsigned bits;        // permission bits set by the levels
        const char* revision; // as qpdf --show-encryption reports it
    } cases[] = {
        {"V2 (RC4 MD5)", 0, 0, false, false, 0x0, "R = 3"},
        {"", 1, 1, false, false, 0x4 | 0x400, "R = 3"},
        {"aesv2 (aes128 rc4 md5)", 2, 2, false, false, 0x4 | 0x800 | 0x100, "R = 3"},
        {"AESV2 (AES128 RC4 MD5)", 0, 3, true, false, 0x20 | 0x10 | 0x200, "R = 4"},
        {"AESV3 (AES256 SHA256)", 2, 4, true, true, 0x4 | 0x800 | 0x8 | 0x400 | 0x20 | 0x100 | 0x10 | 0x200,
            "R = 6"},
        {"AESV3 (AES256 SHA256)", 5, -1, false, true, 0x200, "R = 6"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string pdf = dir.file("e" + std::to_string(i++) + ".pdf");
        FolioDeskPdfEngine doc;
        ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
        EXPECT_EQ(doc.SetPermissions(c.print, c.change, c.copy, c.access), 0);
        EXPECT_EQ(doc.SetEncryption(c.mode, "user", "owner"), 0);
        EXPECT_EQ(doc.AddImage(wide(jpeg), 0, 0), 1);
        EXPECT_EQ(doc.AddMetaInfo(L"t", L"a", L"s", L"k", L"c"), 0);
        EXPECT_EQ(doc.ClosePdfDoc(), 1);
        const int p = static_cast<int>(c.bits | 0xFFFFF0C0u);
        for (const char* password : {"user", "owner"}) {
            const std::string out = qpdf(
                "--show-encryption --password=" + std::string(password) + " " + wyr_test::shellQuote(pdf));
            EXPECT_NE(out.find("P = " + std::to_string(p)), std::string::npos) << out;
            EXPECT_NE(out.find(c.revision), std::string::npos) << out;
            EXPECT_NE(
                out.find("Supplied password is " + std::string(password) + " password"), std::string::npos)
                << out;
            EXPECT_EQ(wyr_test::run("qpdf --check --password=" + std::string(password) + " "
                          + wyr_test::shellQuote(pdf)),
                0);
        }
        EXPECT_NE(qpdf("--show-encryption --password=wrong " + wyr_test::shellQuote(pdf))
                      .find("Incorrect password supplied"),
            std::string::npos);
    }
}

// A password that AES-256 cannot prepare is refused: the refusal reaches the caller,
// and the document is not finished unencrypted.
TEST(FolioDeskPdfEngine, RefusedEncryptionIsReported)
{
    TempDir dir;
    const std::string pdf = dir.file("refused.pdf");
    FolioDeskPdfEngine doc;
    ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
    EXPECT_EQ(doc.SetPermissions(0, 0, false, false), 0);
    // U+0007 is a control character that SASLprep prohibits.
    EXPECT_NE(doc.SetEncryption("AESV3 (AES256 SHA256)", "bell\x07", "owner"), 0);
    EXPECT_NE(doc.ClosePdfDoc(), 1);
    EXPECT_EQ(doc.Cancel(), 1);
}

TEST(FolioDeskPdfEngine, RefusedProfileIsReported)
{
    TempDir dir;
    wyr_test::writeFile(dir.file("short.icc"), "too short for a profile");
    FolioDeskPdfEngine doc;
    ASSERT_EQ(doc.CreatePdfDoc(wide(dir.file("a.pdf"))), 1);
    EXPECT_EQ(doc.PreparePDFA1(), 0);
    EXPECT_EQ(doc.InsertIccProfile(wide(dir.file("short.icc"))), 2);
    EXPECT_EQ(doc.InsertIccProfile(wide(dir.file("missing.icc"))), 2);
    EXPECT_EQ(doc.Cancel(), 1);
}

TEST(KymPdfEngine, IsADocumentInterfaceWithCompactPages)
{
    TempDir dir;
    const std::string jpeg = smallJpeg(dir);
    const std::string pdf = dir.file("k.pdf");
    std::unique_ptr<FolioDeskPdfEngine> doc(new KymPdfEngine());
    ASSERT_EQ(doc->CreatePdfDoc(wide(pdf)), 1);
    EXPECT_EQ(doc->AddImage(wide(jpeg), 0, 0), 1);
    EXPECT_EQ(dynamic_cast<KymPdfEngine&>(*doc).AddCompactImage(wide(jpeg), 0, 0, 595, 842, 2, 3, 2, 1), 1);
    EXPECT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(doc->ClosePdfDoc(), 1);
    // Destroyed through the base: the virtual destructor frees everything.
}

} // namespace
