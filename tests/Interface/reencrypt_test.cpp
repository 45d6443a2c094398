// Re-encryption of existing PDF files: the one-pass writer, EncryptPDFFile and
// wyrtool encrypt / modes, checked with qpdf, pdfinfo, pdftoppm and ImageMagick.
#include "Engine/PdfEngine.h"
#include "Engine/PdfPageSet.h"
#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/FileFunctions.h"

#include "../Engine/ImageFixtures.h"
#include "ReencryptChecks.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <map>

namespace {

using wyr_test::fileExists;
using wyr_test::filesIn;
using wyr_test::readFile;
using wyr_test::run;
using wyr_test::shellQuote;
using wyr_test::TempDir;
using wyr_test::writeFile;

using namespace reencrypt_checks;

// A PDF laid out by hand, its offsets counted: objects in order, then one
// cross-reference section per revision (an incremental update carries /Prev).
class HandPdf {
public:
    explicit HandPdf(const std::string& header = "%PDF-1.3\n") : bytes(header) {}
    void object(int number, const std::string& body)
    {
        offsets.push_back({number, bytes.size()});
        bytes += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // A section listing the objects added since the last one.
    void section(const std::string& trailerEntries)
    {
        const size_t at = bytes.size();
        bytes += "xref\n0 1\n0000000000 65535 f \n";
        for (const auto& entry : offsets) {
            char line[32];
            snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", entry.first, entry.second);
            bytes += line;
        }
        offsets.clear();
        bytes += "trailer\n<< " + trailerEntries;
        if (lastSection != 0) bytes += " /Prev " + std::to_string(lastSection);
        bytes += " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        lastSection = at;
    }
    std::string bytes;

private:
    std::vector<std::pair<int, size_t>> offsets;
    size_t lastSection = 0;
};

// A page whose size, rotation and resources all come from its parent node, in a
// file updated once (so its newest trailer carries /Prev).
std::string inheritingPdf(const std::string& extraObject = std::string())
{
    HandPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2,
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] /Rotate 90 "
        "/Resources << /ExtGState << /G0 << /CA 1 >> >> >> >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    const std::string content = "0 0 1 rg 20 30 200 100 re f /G0 gs 1 0 0 rg 50 250 60 60 re f";
    pdf.object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.section("/Size 5 /Root 1 0 R");
    pdf.object(5, "<< /Title (Updated \\(once\\)) >>");
    if (!extraObject.empty()) pdf.object(6, extraObject);
    pdf.section(std::string("/Size ") + (extraObject.empty() ? "6" : "7") + " /Root 1 0 R /Info 5 0 R");
    return pdf.bytes;
}

// A hybrid-reference file laid out as ISO 32000-1, 7.5.8.4 shows it: the main
// section lists the page's annotation (object 5) as free for readers of PDF 1.4; an
// update section with no entries of its own names, through /XRefStm, a
// cross-reference stream that puts object 5 in the object stream 6.
std::string hybridPdf()
{
    std::string bytes = "%PDF-1.5\n";
    std::map<int, size_t> at;
    auto object = [&](int number, const std::string& body) {
        at[number] = bytes.size();
        bytes += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto entry = [](char* line, size_t offset, bool inUse) {
        snprintf(line, 21, "%010zu %05d %c \n", offset, inUse ? 0 : 65535, inUse ? 'n' : 'f');
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>");
    const std::string content = "0 0 1 rg 20 20 60 60 re f";
    object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const size_t mainSection = bytes.size();
    bytes += "xref\n0 8\n";
    char line[21];
    for (int n = 0; n < 8; ++n) {
        entry(line, at.count(n) ? at[n] : 0, at.count(n) != 0);
        bytes += line;
    }
    bytes += "trailer\n<< /Size 8 /Root 1 0 R >>\n";

    const std::string header = "5 0 ";
    const std::string annotation = "<< /Type /Annot /Subtype /Square /Rect [100 100 180 180] /C [1 0 0] >>";
    object(6,
        "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length "
            + std::to_string(header.size() + annotation.size()) + " >>\nstream\n" + header + annotation
            + "\nendstream");
    // Entries of 1, 2 and 1 bytes (ISO 32000-1, Table 18) for objects 5 to 7.
    at[7] = bytes.size();
    const auto be16 = [](size_t v) {
        return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    };
    const std::string rows = std::string("\x02") + be16(6) + std::string(1, '\0') + "\x01" + be16(at[6])
        + std::string(1, '\0') + "\x01" + be16(at[7]) + std::string(1, '\0');
    object(7,
        "<< /Type /XRef /Size 8 /W [1 2 1] /Index [5 3] /Length " + std::to_string(rows.size())
            + " >>\nstream\n" + rows + "\nendstream");
    const size_t update = bytes.size();
    bytes += "xref\n0 0\ntrailer\n<< /Size 8 /Root 1 0 R /Prev " + std::to_string(mainSection) + " /XRefStm "
        + std::to_string(at[7]) + " >>\nstartxref\n" + std::to_string(update) + "\n%%EOF\n";
    return bytes;
}

TEST(EncryptPDFFile, HybridFileWithAnObjectInAnObjectStreamIsRefused)
{
    WYR_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string source = dir.file("hybrid.pdf");
    writeFile(source, hybridPdf());
    // The fixture is sound, and the annotation is there for a reader of object streams.
    std::string said;
    ASSERT_EQ(run("qpdf --check " + shellQuote(source), &said), 0) << said;
    ASSERT_EQ(run("qpdf --show-object=5 " + shellQuote(source), &said), 0) << said;
    ASSERT_NE(said.find("/Subtype /Square"), std::string::npos) << said;
    // Our reader reads the file (so the refusal below is the writer's own) and knows
    // the annotation lies in an object stream.
    {
        PdfEngine reader(hybridPdf());
        ASSERT_EQ(reader.ReadPDF(), 0);
        ASSERT_NE(reader.pageSet, nullptr);
        EXPECT_EQ(reader.pageSet->size(), 1);
        EXPECT_TRUE(reader.hasCompressedObjects());
        reader.Clear();
    }
    FolioDeskPdfEngine doc;
    EXPECT_EQ(doc.EncryptPDFFile(wide(source), "AESV2 (AES128 RC4 MD5)", L"o", L"u"), 2);
    EXPECT_EQ(doc.LastFailure(), "PdfEngine::ToPDF ::: the document keeps objects in object streams");
    for (const std::string& file : filesIn(dir.path()))
        EXPECT_EQ(file, source) << "left behind";
}

TEST(EncryptPDFFile, FilesOfOtherWritersAndOurOwn)
{
    if (!haveReaders()) return;
    for (const char* maker : {"img2pdf", "ours", "gs", "hand"}) {
        SCOPED_TRACE(maker);
        TempDir dir;
        const std::string source = dir.file("source.pdf");
        fixtures::JpegSpec spec;
        spec.width = 120;
        spec.height = 90;
        fixtures::writeJpeg(dir.file("p.jpg"), spec);
        if (std::string(maker) == "img2pdf") {
            if (!wyr_test::readerAvailable("img2pdf")) return;
            // img2pdf writes a linearized file: two sections joined by /Prev.
            ASSERT_EQ(run("img2pdf " + shellQuote(dir.file("p.jpg")) + " " + shellQuote(dir.file("p.jpg"))
                          + " -o " + shellQuote(source)),
                0);
        } else if (std::string(maker) == "ours") {
            FolioDeskPdfEngine doc;
            ASSERT_EQ(doc.CreatePdfDoc(wide(source)), 1);
            ASSERT_EQ(doc.AddImage(wide(dir.file("p.jpg")), 0, 0), 1);
            ASSERT_EQ(doc.AddImage(wide(dir.file("p.jpg")), 20, 20, 300, 200), 1);
            ASSERT_EQ(doc.AddMetaInfo(L"T\u00e9", L"A", L"S", L"K", L"C"), 0);
            ASSERT_EQ(doc.ClosePdfDoc(), 1);
        } else if (std::string(maker) == "gs") {
            if (!wyr_test::readerAvailable("gs")) return;
            ASSERT_EQ(
                run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o " + shellQuote(source)
                    + " -c '/Helvetica findfont 24 scalefont setfont 72 700 moveto (Encrypted text) show "
                      "0 0 1 setrgbcolor 72 500 200 100 rectfill showpage'"),
                0);
        } else {
            writeFile(source, inheritingPdf());
        }
        expectReencryptsInEveryMode(dir, source);
    }
}

// Real scans: a JPEG page through img2pdf and a bilevel TIFF page through our writer.
TEST(EncryptPDFFile, ScannedPages)
{
    WYR_REQUIRE_CORPUS();
    if (!haveReaders() || !wyr_test::readerAvailable("img2pdf")) return;
    std::string jpeg, tiff;
    for (const std::string& file : filesIn(wyr_test::corpusDir())) {
        const std::string ext = file.substr(file.rfind('.') + 1);
        if (jpeg.empty() && ext == "jpg") jpeg = file;
        if (tiff.empty() && (ext == "tif" || ext == "tiff")) tiff = file;
    }
    if (jpeg.empty() || tiff.empty()) GTEST_SKIP() << "the corpus holds no JPEG or no TIFF page";
    TempDir dir;
    ASSERT_EQ(run("img2pdf " + shellQuote(jpeg) + " -o " + shellQuote(dir.file("jpeg.pdf"))), 0);
    expectReencryptsInEveryMode(dir, dir.file("jpeg.pdf"));
    TempDir dir2;
    FolioDeskPdfEngine doc;
    ASSERT_EQ(doc.CreatePdfDoc(wide(dir2.file("tiff.pdf"))), 1);
    ASSERT_EQ(doc.AddImage(wide(tiff), 0, 0), 1);
    ASSERT_EQ(doc.ClosePdfDoc(), 1);
    expectReencryptsInEveryMode(dir2, dir2.file("tiff.pdf"));
}

TEST(EncryptPDFFile, CopiesInheritedPageAttributesAndDropsOldSections)
{
    if (!haveReaders()) return;
    TempDir dir;
    const std::string source = dir.file("inherit.pdf");
    writeFile(source, inheritingPdf());
    FolioDeskPdfEngine doc;
    ASSERT_EQ(doc.EncryptPDFFile(wide(source), "V2 (RC4 MD5)", L"o", L"u"), 0) << doc.LastFailure();
    const std::string out = dir.file("inheritEncrypted.pdf");
    const std::string bytes = readFile(out);
    // One cross-reference table, nothing pointing into the source's sections.
    EXPECT_EQ(bytes.find("/Prev"), std::string::npos);
    EXPECT_EQ(bytes.find("/XRefStm"), std::string::npos);
    EXPECT_EQ(bytes.rfind("xref\n0 "), bytes.find("xref\n0 "));
    // The page dictionary itself carries what it inherited.
    std::string page;
    ASSERT_EQ(run("qpdf --password=u --show-object=3 " + shellQuote(out), &page), 0) << page;
    for (const char* entry : {"/MediaBox [ 0 0 300 400 ]", "/Rotate 90", "/Resources"})
        EXPECT_NE(page.find(entry), std::string::npos) << entry << "\n" << page;
    std::string info;
    run("qpdf --password=u --show-object=5 " + shellQuote(out), &info);
    EXPECT_NE(info.find("Updated \\(once\\)"), std::string::npos) << info;
}

// What cannot be re-encrypted is refused with a reason, and nothing is left behind:
// no output, no temporary file, an existing output untouched.
TEST(EncryptPDFFile, RefusedSourcesLeaveNothing)
{
    if (!wyr_test::readerAvailable("qpdf")) return;
    TempDir dir;
    const std::string good = dir.file("good.pdf");
    writeFile(good, inheritingPdf());

    struct Case {
        const char* name;
        const char* why; // a part of the reason given
    };
    const Case cases[] = {
        {"encrypted", "encrypted"},
        {"objstm", "object streams"},
        {"truncated", "cannot be read"},
        {"missing", "cannot read"},
        {"unparsable", "could not be read"},
        {"notpdf", "cannot be read"},
    };
    ASSERT_EQ(
        run("qpdf --encrypt u o 256 -- " + shellQuote(good) + " " + shellQuote(dir.file("encrypted.pdf"))),
        0);
    ASSERT_EQ(
        run("qpdf --object-streams=generate " + shellQuote(good) + " " + shellQuote(dir.file("objstm.pdf"))),
        0);
    const std::string whole = inheritingPdf();
    writeFile(dir.file("truncated.pdf"), whole.substr(0, whole.size() / 2));
    writeFile(dir.file("unparsable.pdf"), inheritingPdf("<< /A ] >>"));
    writeFile(dir.file("notpdf.pdf"), "just some text\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file(std::string(c.name) + "Encrypted.pdf");
        writeFile(out, "the earlier output");
        FolioDeskPdfEngine doc;
        EXPECT_EQ(doc.EncryptPDFFile(
                      wide(dir.file(std::string(c.name) + ".pdf")), "AESV2 (AES128 RC4 MD5)", L"o", L"u"),
            2);
        EXPECT_NE(doc.LastFailure().find(c.why), std::string::npos) << doc.LastFailure();
        EXPECT_EQ(readFile(out), "the earlier output");
        std::remove(out.c_str());
    }
    // A mode whose passwords SASLprep refuses (a prohibited character) fails before
    // anything is written.
    FolioDeskPdfEngine doc;
    EXPECT_EQ(doc.EncryptPDFFile(wide(good), "AESV3 (AES256 SHA256)", L"o", std::wstring(1, L'\u0007')), 2);
    EXPECT_NE(doc.LastFailure().find("encryption not set up"), std::string::npos) << doc.LastFailure();
    for (const std::string& file : filesIn(dir.path())) {
        EXPECT_EQ(file.find("Encrypted"), std::string::npos) << file;
        EXPECT_EQ(file.find(".part"), std::string::npos) << file;
    }
    // The facade is usable again afterwards: a new document can be made.
    fixtures::writeJpeg(dir.file("p.jpg"), fixtures::JpegSpec());
    ASSERT_EQ(doc.CreatePdfDoc(wide(dir.file("after.pdf"))), 1);
    EXPECT_EQ(doc.AddImage(wide(dir.file("p.jpg")), 0, 0), 1);
    EXPECT_EQ(doc.ClosePdfDoc(), 1);
}

TEST(EncryptPDFFile, OutputNameStaysInTheInputsFolder)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/a/b/scan.pdf", L"/a/b/scanEncrypted.pdf"},
        {L"x.PDF", L"xEncrypted.pdf"},
        {L"/data/doc", L"/data/docEncrypted.pdf"},
        {L"a.pd", L"a.pdEncrypted.pdf"},
        {L"doc", L"docEncrypted.pdf"},
        {L"/d/scan.pdf.bak", L"/d/scan.pdf.bakEncrypted.pdf"},
        {L"/d/\u00e9t\u00e9.Pdf", L"/d/\u00e9t\u00e9Encrypted.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolioDeskPdfEngine::EncryptedPath(c.first), c.second);
}

// The one-pass writer on destinations of the test's own: a device node is refused
// and stays; a full disk (a small tmpfs) is a write error, and the file begun there
// is removed.
TEST(OnePassWriter, RefusesADeviceAndReportsAFullDisk)
{
    TempDir dir;
    const std::string device = wyr_test::deviceNode(dir.path(), "full", 1, 7);
    if (device.empty()) GTEST_SKIP() << wyr_test::NO_DEVICE_NODE;
    PdfEngine reader(
        inheritingPdf("<< /Length 200000 >>\nstream\n" + std::string(200000, 'x') + "\nendstream"));
    ASSERT_EQ(reader.ReadPDF(), 0);
    EXPECT_EQ(reader.ToPDF(wide(device)), "PdfEngine::ToPDF ::: cannot create " + device);
    struct stat st;
    ASSERT_EQ(::stat(device.c_str(), &st), 0) << "the device node is gone";
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const std::string small = dir.file("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    if (run("mount -t tmpfs -o size=64k tmpfs " + shellQuote(small)) != 0) {
        reader.Clear();
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { run("umount " + shellQuote(path)); }
    } unmount{small};
    const std::string out = small + "/out.pdf";
    EXPECT_EQ(reader.ToPDF(wide(out)), "PdfEngine::ToPDF ::: cannot write " + out);
    EXPECT_TRUE(filesIn(small).empty());
    reader.Clear();
}

// The one-pass writer on its own: a destination it cannot create is reported; the
// layout of the file it writes.
TEST(OnePassWriter, ReportsWriteErrorsAndWritesOneTable)
{
    const std::string source = inheritingPdf();
    {
        PdfEngine reader(source);
        ASSERT_EQ(reader.ReadPDF(), 0);
        EXPECT_NE(reader.ToPDF(L"/no/such/folder/out.pdf"), "");
        reader.Clear();
    }
    TempDir dir;
    PdfEngine reader(source);
    ASSERT_EQ(reader.ReadPDF(), 0);
    ASSERT_EQ(reader.ToPDF(wide(dir.file("plain.pdf"))), "");
    reader.Clear();
    const std::string bytes = readFile(dir.file("plain.pdf"));
    EXPECT_EQ(bytes.rfind("%PDF-1.3\n%\xE0\xE0\xE0\xE0\n", 0), 0u);
    // startxref names the offset of "xref"; /Size 6 gives entries 0 to 5, all in use
    // but object 0; a fresh /ID and no /Encrypt without encryption.
    const size_t at = bytes.rfind("startxref\n");
    ASSERT_NE(at, std::string::npos);
    const size_t xref = std::stoul(bytes.substr(at + 10));
    EXPECT_EQ(bytes.compare(xref, 11, "xref\n0 6\n00"), 0) << bytes.substr(xref, 20);
    EXPECT_EQ(bytes.find("/Encrypt"), std::string::npos);
    EXPECT_NE(bytes.find("/ID"), std::string::npos);
    if (wyr_test::readerAvailable("qpdf")) {
        std::string check;
        EXPECT_EQ(run("qpdf --check " + shellQuote(dir.file("plain.pdf")), &check), 0) << check;
    }

    EXPECT_EQ(PdfEngine::WritePdfOnDisk("abc", wide(dir.file("w.bin"))), 0);
    EXPECT_EQ(readFile(dir.file("w.bin")), "abc");
    EXPECT_EQ(PdfEngine::WritePdfOnDisk("abc", wide(dir.file("none/w.bin"))), 1);
}

// A one-page file under the given header whose catalog (object 1) holds extra entries.
std::string onePagePdf(const std::string& header, const std::string& catalogEntries)
{
    HandPdf pdf(header);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R" + catalogEntries + " >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    const std::string content = "0 0 1 rg 20 30 100 100 re f";
    pdf.object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.section("/Size 5 /Root 1 0 R");
    return pdf.bytes;
}

// The header digit rises to what the mode needs (RC4 1.4, AES-128 1.6, AES-256 1.7)
// and never falls; an AES-256 file declares Adobe's extension level 8 in its
// catalog, keeping other developers' declarations and a higher level of its own.
TEST(EncryptPDFFile, HeaderDigitAndExtensionsFollowTheMode)
{
    const char* const modes[] = {"V2 (RC4 MD5)", "AESV2 (AES128 RC4 MD5)", "AESV3 (AES256 SHA256)"};
    const std::string level8 = "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>";
    const std::string other = "/XYZW << /BaseVersion /1.7 /ExtensionLevel 2 >>";
    struct Case {
        const char* header;
        std::string extensions; // the source catalog's /Extensions entry, or ""
        const char* digits;     // written for each mode
        std::string aes256;     // the AES-256 file's /Extensions entry
    };
    const Case cases[] = {
        {"%PDF-1.3\n", "", "467", level8},
        {"%PDF-1.5\n", "", "567", level8},
        // AES-256 came with PDF 1.7 (extension level 3): a 1.6 source is raised too.
        {"%PDF-1.6\n", "", "667", level8},
        {"%PDF-1.7\n", "", "777", level8},
        {"%PDF-1.7\n", "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 3 >> " + other + " >>",
            "777", "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> " + other + " >>"},
        {"%PDF-1.7\n", "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 11 >> >>", "777",
            "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 11 >> >>"},
        {"%PDF-1.4\n", "/Extensions 5", "467", level8},
    };
    // qpdf lists a dictionary's keys in order: /Extensions before /Pages and /Type.
    auto catalog = [](const std::string& extensions) {
        return "<< " + extensions + (extensions.empty() ? "" : " ") + "/Pages 2 0 R /Type /Catalog >>\n";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header + c.extensions);
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(modes[m]);
            TempDir dir;
            writeFile(dir.file("s.pdf"), onePagePdf(c.header, " " + c.extensions));
            FolioDeskPdfEngine doc;
            ASSERT_EQ(doc.EncryptPDFFile(wide(dir.file("s.pdf")), modes[m], L"o", L"u"), 0)
                << doc.LastFailure();
            const std::string out = dir.file("sEncrypted.pdf");
            EXPECT_EQ(readFile(out).substr(0, 9), std::string("%PDF-1.") + c.digits[m] + "\n");
            if (!wyr_test::readerAvailable("qpdf")) continue;
            std::string shown;
            EXPECT_EQ(run("qpdf --password=u --show-object=1 " + shellQuote(out), &shown), 0) << shown;
            EXPECT_EQ(shown, catalog(m == 2 ? c.aes256 : c.extensions));
        }
    }
}

TEST(FolioDeskPdfEngine, NoOpsAndModes)
{
    FolioDeskPdfEngine doc;
    std::vector<std::wstring> pictures;
    EXPECT_EQ(doc.ParseEmf(pictures, L"/x.emf"), 0);
    EXPECT_TRUE(pictures.empty());
    EXPECT_EQ(doc.AddEmfImage(L"/x.emf", true, 0, 0, 300), 0);
    EXPECT_EQ(doc.CancelEmfImage(true), 0);
    EXPECT_EQ(doc.setLocalTmp(L"/tmp"), 0);
    std::string modes = "unchanged";
    EXPECT_EQ(doc.ListEncryptionModes(modes), 0);
    EXPECT_EQ(modes, "V2 (RC4 MD5)%AESV2 (AES128 RC4 MD5)%AESV3 (AES256 SHA256)%");
}

// Wide passwords with letters beyond ASCII: qpdf opens the file with the same text
// (given as UTF-8) in every mode; a text with no Unicode form is refused.
TEST(FolioDeskPdfEngine, WidePasswordsOpenWithTheSameText)
{
    if (!wyr_test::readerAvailable("qpdf")) return;
    for (const char* mode : {"V2 (RC4 MD5)", "AESV2 (AES128 RC4 MD5)", "AESV3 (AES256 SHA256)"}) {
        TempDir dir;
        writeFile(dir.file("s.pdf"), inheritingPdf());
        FolioDeskPdfEngine doc;
        ASSERT_EQ(doc.EncryptPDFFile(wide(dir.file("s.pdf")), mode, L"\u00e9t\u00e9", L"caf\u00e9"), 0);
        const std::string out = dir.file("sEncrypted.pdf");
        EXPECT_EQ(run("qpdf --check --password=caf\xc3\xa9 " + shellQuote(out)), 0) << mode;
        EXPECT_EQ(run("qpdf --check --password=\xc3\xa9t\xc3\xa9 " + shellQuote(out)), 0) << mode;
        EXPECT_NE(run("qpdf --check --password=cafe " + shellQuote(out)), 0) << mode;
        EXPECT_EQ(
            doc.EncryptPDFFile(wide(dir.file("s.pdf")), mode, L"o", std::wstring(1, wchar_t(0xD800))), 2);
    }
}

std::string wyrtool(const std::string& args, int* status)
{
    std::string out;
    *status = run(shellQuote(wyr_test::binaryDir() + "/host/wyrtool") + " " + args, &out);
    return out;
}

TEST(Wyrtool, EncryptAndModes)
{
    if (!wyr_test::readerAvailable("qpdf")) return;
    int status = 0;
    EXPECT_EQ(wyrtool("modes", &status), "V2 (RC4 MD5)\nAESV2 (AES128 RC4 MD5)\nAESV3 (AES256 SHA256)\n");
    EXPECT_EQ(status, 0);
    TempDir dir;
    writeFile(dir.file("in.pdf"), inheritingPdf());
    std::string out
        = wyrtool("encrypt " + shellQuote(dir.file("in.pdf")) + " 'AESV3 (AES256 SHA256)' own usr", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, dir.file("inEncrypted.pdf") + "\n");
    EXPECT_EQ(run("qpdf --check --password=usr " + shellQuote(dir.file("inEncrypted.pdf"))), 0);
    out = wyrtool("encrypt " + shellQuote(dir.file("missing.pdf")) + " 'V2 (RC4 MD5)' o u", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("wyrtool encrypt: cannot open " + dir.file("missing.pdf")), std::string::npos) << out;
    wyrtool("encrypt only-one-argument", &status);
    EXPECT_EQ(status, 2);
}

} // namespace
