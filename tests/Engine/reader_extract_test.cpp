// The image extractor: round trips through PDFs made by img2pdf from JPEG and
// bilevel TIFF pages (the shared scans and fixtures made here), the filters and
// parameters it writes or skips, and the files it refuses.
#include "Engine/CPdfImageUnpacker.h"
#include "ObjectModel/UtfConverter.h"

#include "ImageFixtures.h"
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using reader_fixture::PdfText;
using wyr_test::run;
using wyr_test::shellQuote;

std::wstring wide(const std::string& s)
{
    std::wstring w = UtfConverter::FromUtf8(s);
    return std::wstring(w.c_str());
}

std::string narrow(const std::wstring& s)
{
    std::string n = UtfConverter::ToUtf8(s);
    return std::string(n.c_str());
}

struct Extraction {
    std::string error; // the CPdfUnpackException text, or ""
    bool imageOnly = false;
    bool unpacked = false;
    std::vector<std::string> files;
    std::map<std::string, int> skipped; // the images left out, by why
};

Extraction extract(const std::string& pdf, const std::string& outDir)
{
    Extraction x;
    std::list<std::wstring> files;
    try {
        CPdfImageUnpacker unpacker(wide(pdf));
        x.imageOnly = unpacker.IsImageOnlyPdf();
        x.unpacked = unpacker.UnpackImages(wide(outDir), &files, &x.skipped);
    } catch (const CPdfUnpackException& e) {
        x.error = e.what();
    }
    for (const std::wstring& f : files)
        x.files.push_back(narrow(f));
    return x;
}

std::set<std::string> filesIn(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(dir + "/" + n);
        }
        closedir(d);
    }
    return names;
}

bool samePixels(const std::string& a, const std::string& b)
{
    std::string out;
    int rc = run("compare -metric AE " + shellQuote(a) + " " + shellQuote(b) + " null:", &out);
    return rc == 0 && out.find_first_not_of("0 \n") == std::string::npos;
}

struct TiffInfo {
    bool bigEndian = false;
    uint16_t compression = 0, photometric = 0;
    uint32_t width = 0, height = 0, strips = 0;
};

TiffInfo tiffInfo(const std::string& path)
{
    TiffInfo t;
    std::string head = wyr_test::readFile(path).substr(0, 2);
    t.bigEndian = head == "MM";
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return t;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    t.strips = TIFFNumberOfStrips(tif);
    TIFFClose(tif);
    return t;
}

// Makes a PDF of sources with img2pdf, extracts it and checks every page: each JPEG
// comes back byte for byte, each TIFF as a one-strip big-endian Group 4 file with
// the source's pixels; the list names exactly the files written.
void roundTrip(const std::vector<std::string>& sources)
{
    wyr_test::TempDir dir;
    std::string cmd = "img2pdf";
    for (const std::string& s : sources)
        cmd += " " + shellQuote(s);
    std::string out;
    ASSERT_EQ(run(cmd + " -o " + shellQuote(dir.file("doc.pdf")), &out), 0) << out;
    ASSERT_EQ(run("mkdir " + shellQuote(dir.file("out"))), 0);

    Extraction x = extract(dir.file("doc.pdf"), dir.file("out"));
    ASSERT_EQ(x.error, "");
    EXPECT_TRUE(x.imageOnly);
    EXPECT_TRUE(x.unpacked);
    ASSERT_EQ(x.files.size(), sources.size());
    EXPECT_EQ(std::set<std::string>(x.files.begin(), x.files.end()), filesIn(dir.file("out")));

    // Pages are matched to files by content: the names follow the object numbers.
    std::vector<bool> used(x.files.size(), false);
    for (const std::string& src : sources) {
        const bool jpeg = src.size() > 4 && src.substr(src.size() - 4) == ".jpg";
        bool found = false;
        for (size_t i = 0; i < x.files.size() && !found; ++i) {
            const std::string& f = x.files[i];
            if (used[i] || f.find(dir.file("out") + "/img_") != 0) continue;
            if (jpeg && f.substr(f.size() - 4) == ".jpg") {
                found = wyr_test::readFile(f) == wyr_test::readFile(src);
            } else if (!jpeg && f.substr(f.size() - 4) == ".tif") {
                TiffInfo t = tiffInfo(f);
                EXPECT_TRUE(t.bigEndian) << f;
                EXPECT_EQ(t.compression, COMPRESSION_CCITTFAX4) << f;
                EXPECT_EQ(t.strips, 1u) << f;
                found = samePixels(f, src);
            }
            if (found) used[i] = true;
        }
        EXPECT_TRUE(found) << "no extracted file matches " << src;
    }
}

// Fixtures made here: JPEGs of two sizes and bilevel Group 4 TIFFs, one-strip, of
// both photometric interpretations.
std::vector<std::string> makeFixtures(const wyr_test::TempDir& dir)
{
    std::vector<std::string> made
        = {dir.file("a.jpg"), dir.file("b.jpg"), dir.file("w.tif"), dir.file("k.tif")};
    EXPECT_EQ(run("convert -size 120x80 -seed 7 plasma: -quality 85 " + made[0]), 0);
    EXPECT_EQ(run("convert -size 37x301 gradient:red-blue -quality 60 " + made[1]), 0);
    EXPECT_EQ(run("convert -size 333x217 xc:white -fill black -draw 'circle 100,100 150,150' -draw "
                  "'rectangle 200,10 320,60' -monochrome -define tiff:rows-per-strip=217 -compress Group4 "
                  + made[2]),
        0);
    EXPECT_EQ(run("convert -size 640x480 xc:white -fill black -draw 'circle 300,200 380,260' -monochrome "
                  "-define quantum:polarity=min-is-black -define tiff:rows-per-strip=480 -compress Group4 "
                  + made[3]),
        0);
    return made;
}

TEST(ReaderExtract, RoundTripOfGeneratedPages)
{
    WYR_REQUIRE_TOOL("img2pdf");
    WYR_REQUIRE_TOOL("convert");
    wyr_test::TempDir fixtures;
    roundTrip(makeFixtures(fixtures));
}

TEST(ReaderExtract, RoundTripOfTheSharedScans)
{
    WYR_REQUIRE_CORPUS();
    WYR_REQUIRE_TOOL("img2pdf");
    WYR_REQUIRE_TOOL("compare");
    const std::string c = wyr_test::corpusDir();
    roundTrip({c + "/1555.007.jpg", c + "/feyn.tif", c + "/colorpage.030.jpg", c + "/witten.tif",
        c + "/lucasta.047.jpg"});
}

TEST(ReaderExtract, IncrementalUpdateIsRead)
{
    WYR_REQUIRE_TOOL("img2pdf");
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir fixtures;
    std::vector<std::string> pages = makeFixtures(fixtures);
    wyr_test::TempDir dir;
    ASSERT_EQ(run("img2pdf " + pages[0] + " " + pages[2] + " -o " + dir.file("a.pdf")), 0);
    // A plain classic file from qpdf, then an update appended by hand: a new /Info,
    // and the JPEG image object replaced by a small JPEG under the same number. The
    // update is short, so both startxref keywords lie in the file's last 1024 bytes.
    ASSERT_EQ(run("qpdf --object-streams=disable " + dir.file("a.pdf") + " " + dir.file("b.pdf")), 0);
    ASSERT_EQ(run("convert -size 8x8 xc:red -quality 50 " + dir.file("tiny.jpg")), 0);
    const std::string tiny = wyr_test::readFile(dir.file("tiny.jpg"));
    ASSERT_LT(tiny.size(), 400u);
    std::string pdf = wyr_test::readFile(dir.file("b.pdf"));
    std::smatch m;
    const std::string tail = pdf.substr(pdf.rfind("trailer"));
    ASSERT_TRUE(std::regex_search(tail, m, std::regex("/Size ([0-9]+)")));
    const int n = std::stoi(m[1]);
    ASSERT_TRUE(std::regex_search(tail, m, std::regex("/Root ([0-9]+ [0-9]+ R)")));
    const std::string root = m[1];
    const size_t dct = pdf.find("/DCTDecode");
    ASSERT_NE(dct, std::string::npos);
    const std::string head = pdf.substr(0, dct);
    const size_t objAt = head.rfind(" 0 obj");
    ASSERT_NE(objAt, std::string::npos);
    const size_t lineStart = head.rfind('\n', objAt) + 1; // npos + 1 is 0
    const int image = std::stoi(head.substr(lineStart, objAt - lineStart));
    size_t prev = pdf.rfind("startxref") + 10;
    std::string prevOffset = pdf.substr(prev, pdf.find('\n', prev) - prev);
    if (pdf.back() != '\n') pdf += '\n';
    long imageAt = static_cast<long>(pdf.size());
    pdf += std::to_string(image)
        + " 0 obj\n<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
          "/BitsPerComponent 8 /Filter /DCTDecode /Length "
        + std::to_string(tiny.size()) + " >>\nstream\n" + tiny + "\nendstream\nendobj\n";
    long obj = static_cast<long>(pdf.size());
    pdf += std::to_string(n) + " 0 obj\n<< /Title (updated) >>\nendobj\n";
    long xref = static_cast<long>(pdf.size());
    pdf += "xref\n" + std::to_string(image) + " 1\n" + PdfText::entry(imageAt, 'n') + std::to_string(n)
        + " 1\n" + PdfText::entry(obj, 'n');
    pdf += "trailer\n<< /Size " + std::to_string(n + 1) + " /Root " + root + " /Info " + std::to_string(n)
        + " 0 R /Prev " + prevOffset + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    ASSERT_LT(pdf.size() - pdf.rfind("startxref", pdf.rfind("startxref") - 1), 1024u);
    wyr_test::writeFile(dir.file("c.pdf"), pdf);
    std::string out;
    ASSERT_EQ(run("qpdf --check " + dir.file("c.pdf"), &out), 0) << out;
    ASSERT_EQ(run("mkdir " + dir.file("out")), 0);
    Extraction x = extract(dir.file("c.pdf"), dir.file("out"));
    ASSERT_EQ(x.error, "");
    ASSERT_EQ(x.files.size(), 2u);
    // The newest revision's image comes out, the TIFF page of the older one stays.
    int jpegs = 0, tiffs = 0;
    for (const std::string& f : x.files) {
        if (f.substr(f.size() - 4) == ".jpg") {
            ++jpegs;
            EXPECT_TRUE(wyr_test::readFile(f) == tiny) << f << " is not the updated image";
        } else {
            ++tiffs;
            EXPECT_TRUE(samePixels(f, pages[2])) << f;
        }
    }
    EXPECT_EQ(jpegs, 1);
    EXPECT_EQ(tiffs, 1);
}

TEST(ReaderExtract, FilesThatAreRefused)
{
    WYR_REQUIRE_TOOL("img2pdf");
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir fixtures;
    std::vector<std::string> pages = makeFixtures(fixtures);
    wyr_test::TempDir dir;
    ASSERT_EQ(run("img2pdf " + pages[0] + " -o " + dir.file("plain.pdf")), 0);
    std::string out;
    ASSERT_EQ(
        run("qpdf --encrypt user owner 256 -- " + dir.file("plain.pdf") + " " + dir.file("aes256.pdf"), &out),
        0)
        << out;
    ASSERT_EQ(run("qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=n -- " + dir.file("plain.pdf")
                      + " " + dir.file("rc4.pdf"),
                  &out),
        0)
        << out;
    ASSERT_EQ(
        run("qpdf --object-streams=generate " + dir.file("plain.pdf") + " " + dir.file("objstm.pdf"), &out),
        0)
        << out;
    wyr_test::writeFile(dir.file("notpdf.pdf"), "this is not a PDF file at all\n");
    wyr_test::writeFile(dir.file("header.pdf"), "%PDF-");
    wyr_test::writeFile(dir.file("empty.pdf"), "");
    wyr_test::writeFile(dir.file("notrailer.pdf"), "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
    PdfText nopages;
    nopages.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    nopages.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    nopages.xref("/Size 3 /Root 1 0 R");
    wyr_test::writeFile(dir.file("nopages.pdf"), nopages.text);
    ASSERT_EQ(run("mkdir " + dir.file("sub")), 0);
    // A (sparse) file larger than a 32-bit position can address is refused unread.
    ASSERT_EQ(run("cp " + dir.file("plain.pdf") + " " + dir.file("huge.pdf") + " && truncate -s 2147483648 "
                  + dir.file("huge.pdf")),
        0);

    struct Case {
        std::string file;
        std::string error;
    } cases[] = {
        {dir.file("aes256.pdf"), "file encrypted: " + dir.file("aes256.pdf")},
        {dir.file("rc4.pdf"), "file encrypted: " + dir.file("rc4.pdf")},
        // Page objects in object streams are never read.
        {dir.file("objstm.pdf"),
            "file uses object streams: " + dir.file("objstm.pdf")
                + ": objects kept in object streams are not read"},
        {dir.file("notpdf.pdf"), "file corrupted: " + dir.file("notpdf.pdf")},
        {dir.file("header.pdf"), "file corrupted: " + dir.file("header.pdf")},
        {dir.file("empty.pdf"), "file corrupted: " + dir.file("empty.pdf")},
        {dir.file("missing.pdf"), "cannot read " + dir.file("missing.pdf") + ": No such file or directory"},
        {dir.file("sub"), "cannot read " + dir.file("sub") + ": not a regular file"},
        {dir.file("huge.pdf"),
            "cannot read " + dir.file("huge.pdf") + ": larger than the 2 GiB the reader addresses"},
        {"/dev/zero", "cannot read /dev/zero: not a regular file"},
        {dir.file("notrailer.pdf"), "file corrupted - no trailer: " + dir.file("notrailer.pdf")},
        {dir.file("nopages.pdf"), "no pages found in pdf: " + dir.file("nopages.pdf")},
    };
    ASSERT_EQ(run("mkdir " + dir.file("out")), 0);
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Extraction x = extract(c.file, dir.file("out"));
        // The refusal is the call's to report: nothing on standard error.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.file;
        EXPECT_EQ(x.error, c.error) << c.file;
    }
    // A file the process may not read (root reads every file).
    if (geteuid() != 0) {
        wyr_test::writeFile(dir.file("closed.pdf"), wyr_test::readFile(dir.file("plain.pdf")));
        ASSERT_EQ(chmod(dir.file("closed.pdf").c_str(), 0), 0);
        EXPECT_EQ(extract(dir.file("closed.pdf"), dir.file("out")).error,
            "cannot read " + dir.file("closed.pdf") + ": Permission denied");
    }
    EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

TEST(ReaderExtract, TextPdfIsNotImageOnly)
{
    WYR_REQUIRE_TOOL("gs");
    wyr_test::TempDir dir;
    wyr_test::writeFile(
        dir.file("t.ps"), "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Hello) show showpage\n");
    std::string out;
    ASSERT_EQ(run("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" + dir.file("t.pdf") + " "
                      + dir.file("t.ps"),
                  &out),
        0)
        << out;
    Extraction x = extract(dir.file("t.pdf"), dir.path());
    ASSERT_EQ(x.error, "");
    EXPECT_FALSE(x.imageOnly);
}

// A PDF whose objects 4.. are the given image streams (all on one page).
std::string imagesDocument(const std::vector<std::pair<std::string, std::string>>& streams)
{
    PdfText p;
    p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    p.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    p.obj(3, "<< /Type /Page /Parent 2 0 R >>");
    int n = 4;
    for (const auto& s : streams)
        p.stream(n++, s.first, s.second);
    p.xref("/Size " + std::to_string(n) + " /Root 1 0 R");
    return p.text;
}

TEST(ReaderExtract, FiltersAndParametersOfTheStreams)
{
    const std::string data = "\xff\xd8 pretend JPEG \xff\xd9";
    const std::string fax = std::string("\x26\xa0\x11\x00\x10\x01", 6);
    std::string pdf = imagesDocument({
        {"/Type /XObject /Subtype /Image /Filter [/DCTDecode]", data},              // 0: written
        {"/Type /XObject /Subtype /Image /Filter [/FlateDecode /DCTDecode]", data}, // 1: skipped
        {"/Subtype /Image /Filter /DCTDecode", data},                               // 2: no /Type: written
        {"/Type /XObject /Filter /DCTDecode", ""},                                  // 3: no bytes
        {"/Type /XObject /Width 16 /Height 2 /BitsPerComponent 1 /Filter /CCITTFaxDecode "
         "/DecodeParms << /K -1 /BlackIs1 true /Columns 16 >>",
            fax}, // 4: G4, min-is-black
        {"/Type /XObject /Width 16 /Height 2 /Filter [/CCITTFaxDecode] "
         "/DecodeParms [<< /K 0 /Columns 16 >>]",
            fax}, // 5: G3, min-is-white
        {"/Type /XObject /Width 16 /Height 2 /Filter /CCITTFaxDecode /DecodeParms << /K 1 >>",
            fax},                                                                           // 6: 2-D G3
        {"/Type /XObject /Height 2 /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", fax}, // 7: no /Width
        {"/Type /XObject /Width 16 /Height 2 /Filter /CCITTFaxDecode", fax}, // 8: no parameters
        {"/Type /XObject /Filter /JPXDecode", data},                         // 9: other filter
        {"/Type /XObject /Filter 5", data},                                  // 10
        {"/Filter /DCTDecode", data},                                        // 11: neither /Type nor /Subtype
        {"/Type /Pattern /Subtype /Image /Filter /DCTDecode", data},         // 12: another /Type
    });
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("s.pdf"), pdf);
    ASSERT_EQ(run("mkdir " + dir.file("out")), 0);
    testing::internal::CaptureStderr();
    Extraction x = extract(dir.file("s.pdf"), dir.file("out"));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(x.error, "");
    // Every image left out is counted under why: its filters, or what its CCITT
    // parameters lack.
    EXPECT_FALSE(x.unpacked);
    EXPECT_EQ(x.skipped,
        (std::map<std::string, int>{{"[/FlateDecode /DCTDecode]", 1}, {"no data", 1},
            {"/CCITTFaxDecode with /K above 0 (two-dimensional Group 3)", 1},
            {"/CCITTFaxDecode without /Width or /Height", 1}, {"/CCITTFaxDecode without /DecodeParms", 1},
            {"/JPXDecode", 1}, {"5", 1}}));
    const std::string o = dir.file("out") + "/img_";
    ASSERT_EQ(x.files, (std::vector<std::string>{o + "0.jpg", o + "2.jpg", o + "4.tif", o + "5.tif"}));
    EXPECT_EQ(std::set<std::string>(x.files.begin(), x.files.end()), filesIn(dir.file("out")));
    EXPECT_EQ(wyr_test::readFile(o + "0.jpg"), data);

    TiffInfo g4 = tiffInfo(o + "4.tif");
    EXPECT_TRUE(g4.bigEndian);
    EXPECT_EQ(g4.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(g4.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(g4.width, 16u);
    EXPECT_EQ(g4.height, 2u);
    EXPECT_EQ(g4.strips, 1u);
    TiffInfo g3 = tiffInfo(o + "5.tif");
    EXPECT_TRUE(g3.bigEndian);
    EXPECT_EQ(g3.compression, COMPRESSION_CCITTFAX3);
    EXPECT_EQ(g3.photometric, PHOTOMETRIC_MINISWHITE);
    // The strip holds the stream's bytes as they are.
    TIFF* tif = TIFFOpen((o + "4.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::string strip(fax.size(), '\0');
    EXPECT_EQ(TIFFReadRawStrip(tif, 0, &strip[0], static_cast<tmsize_t>(strip.size())),
        static_cast<tmsize_t>(fax.size()));
    TIFFClose(tif);
    EXPECT_EQ(strip, fax);
}

// The extractor holds the bytes it read: the PDF cut short (or emptied) by another
// process between the read and the writing of the images changes nothing in them.
TEST(ReaderExtract, FileCutShortAfterTheReadGivesTheSameImages)
{
    const std::string jpeg = "\xff\xd8" + std::string(70000, 'j') + "\xff\xd9";
    std::string pdf = imagesDocument({{"/Type /XObject /Filter /DCTDecode", jpeg},
        {"/Type /XObject /Width 8 /Height 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", "ab"}});
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("s.pdf"), pdf);
    ASSERT_EQ(run("mkdir " + dir.file("out")), 0);
    for (const off_t size : {off_t(pdf.size() / 2), off_t(0)}) {
        std::list<std::wstring> files;
        CPdfImageUnpacker unpacker(wide(dir.file("s.pdf")));
        ASSERT_EQ(::truncate(dir.file("s.pdf").c_str(), size), 0);
        EXPECT_TRUE(unpacker.IsImageOnlyPdf()) << size;
        ASSERT_TRUE(unpacker.UnpackImages(wide(dir.file("out")), &files)) << size;
        ASSERT_EQ(files.size(), 2u) << size;
        EXPECT_EQ(wyr_test::readFile(narrow(files.front())), jpeg) << size;
        EXPECT_EQ(tiffInfo(narrow(files.back())).compression, COMPRESSION_CCITTFAX4) << size;
        wyr_test::writeFile(dir.file("s.pdf"), pdf);
    }
}

TEST(ReaderExtract, UnwritableFolderFailsNamingTheFile)
{
    std::string pdf = imagesDocument({{"/Type /XObject /Filter /DCTDecode", "\xff\xd8\xff\xd9"},
        {"/Type /XObject /Width 8 /Height 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", "ab"}});
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("s.pdf"), pdf);
    testing::internal::CaptureStderr();
    Extraction x = extract(dir.file("s.pdf"), dir.file("no/such/folder"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(x.error, "can't write " + dir.file("no/such/folder") + "/img_0.jpg: No such file or directory");
    EXPECT_TRUE(x.files.empty());
}

// A write that fails part way (here: files may not grow beyond 4 KiB) fails the
// call with the file and the reason; that file is removed, those written before it
// stay and are listed.
TEST(ReaderExtract, ImageThatCannotBeWrittenCompletelyFailsTheCall)
{
    const std::string large(20000, 'J');
    const std::string small = "\xff\xd8 small \xff\xd9";
    struct Case {
        const char* dictionary;
        const char* name;
    };
    const Case cases[] = {
        {"/Type /XObject /Filter /DCTDecode", "1.jpg"},
        {"/Type /XObject /Width 64 /Height 64 /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", "1.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf
            = imagesDocument({{"/Type /XObject /Filter /DCTDecode", small}, {c.dictionary, large}});
        wyr_test::TempDir dir;
        wyr_test::writeFile(dir.file("s.pdf"), pdf);
        ASSERT_EQ(run("mkdir " + dir.file("out")), 0);

        rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit small4k = saved;
        small4k.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small4k), 0);
        testing::internal::CaptureStderr();
        Extraction x = extract(dir.file("s.pdf"), dir.file("out"));
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        testing::internal::GetCapturedStderr();

        const std::string o = dir.file("out") + "/img_";
        EXPECT_EQ(x.error, "can't write " + o + c.name + ": File too large");
        EXPECT_EQ(x.files, std::vector<std::string>{o + "0.jpg"});
        EXPECT_EQ(filesIn(dir.file("out")), std::set<std::string>{o + "0.jpg"});
        EXPECT_EQ(wyr_test::readFile(o + "0.jpg"), small);
    }
}

// A symbolic link planted under an output name is not followed: the call fails and
// the link's target is untouched.
TEST(ReaderExtract, SymbolicLinkInTheFolderIsNotFollowed)
{
    for (const char* name : {"img_0.jpg", "img_0.tif"}) {
        SCOPED_TRACE(name);
        const bool tiff = std::string(name).find(".tif") != std::string::npos;
        std::string pdf = imagesDocument({{tiff ? "/Type /XObject /Width 8 /Height 1 /Filter /CCITTFaxDecode "
                                                  "/DecodeParms << /K -1 >>"
                                                : "/Type /XObject /Filter /DCTDecode",
            "\xff\xd8\xff\xd9"}});
        wyr_test::TempDir dir;
        wyr_test::writeFile(dir.file("s.pdf"), pdf);
        wyr_test::writeFile(dir.file("victim"), "someone's file");
        ASSERT_EQ(run("mkdir " + dir.file("out") + " && ln -s ../victim " + dir.file("out") + "/" + name), 0);
        testing::internal::CaptureStderr();
        Extraction x = extract(dir.file("s.pdf"), dir.file("out"));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(
            x.error, "can't write " + dir.file("out") + "/" + name + ": Too many levels of symbolic links");
        EXPECT_EQ(wyr_test::readFile(dir.file("victim")), "someone's file");
    }
}

// Values a TIFF field cannot hold are refused, never truncated into another image.
TEST(ReaderExtract, SizesOutsideTheTiffFieldsAreRefused)
{
    const std::string fax = "ab";
    struct Case {
        const char* entries;
        const char* error;
    };
    const Case cases[] = {
        {"/Width 4294967297 /Height 2", "image 0: /Width 4294967297 out of range"},
        {"/Width 8 /Height 4294967296", "image 0: /Height 4294967296 out of range"},
        {"/Width -8 /Height 2", "image 0: /Width -8 out of range"},
        {"/Width 8 /Height 2 /BitsPerComponent 65536", "image 0: /BitsPerComponent 65536 out of range"},
        {"/Width 4294967295 /Height 2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string pdf = imagesDocument({{std::string("/Type /XObject ") + c.entries
                + " /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>",
            fax}});
        wyr_test::TempDir dir;
        wyr_test::writeFile(dir.file("s.pdf"), pdf);
        testing::internal::CaptureStderr();
        Extraction x = extract(dir.file("s.pdf"), dir.path());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(x.error, c.error);
        EXPECT_EQ(x.files.size(), std::string(c.error).empty() ? 1u : 0u);
        if (std::string(c.error).empty()) {
            ASSERT_EQ(x.files.size(), 1u);
            EXPECT_EQ(tiffInfo(x.files[0]).width, 4294967295u);
        }
    }
}

TEST(ReaderExtract, NoImageStreamGivesAnEmptyList)
{
    std::string pdf = imagesDocument({{"", "BT ET"}});
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("s.pdf"), pdf);
    Extraction x = extract(dir.file("s.pdf"), dir.path());
    ASSERT_EQ(x.error, "");
    EXPECT_TRUE(x.unpacked);
    EXPECT_TRUE(x.files.empty());
}

TEST(ReaderExtract, ImageWhoseLengthIsInAnObjectStreamIsRefused)
{
    // Hybrid file: the classic table lists 1..4; the cross-reference stream puts
    // object 6 (the image's /Length) into object stream 9.
    PdfText p;
    p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    p.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    p.obj(3, "<< /Type /Page /Parent 2 0 R >>");
    p.obj(4, "<< /Type /XObject /Filter /DCTDecode /Length 6 0 R >>\nstream\n\xff\xd8\xff\xd9\nendstream");
    std::vector<reader_fixture::XEntry> entries
        = {{0, 0, 65535}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}, {1, 0, 0}, {2, 9, 0}};
    std::string data = reader_fixture::xrefStreamData(entries);
    long stmAt = p.xrefStreamObject(5, reader_fixture::xrefStreamDict("/Size 7"), data);
    p.table(5, "/Size 7 /Root 1 0 R /XRefStm " + std::to_string(stmAt));
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("s.pdf"), p.text);
    Extraction x = extract(dir.file("s.pdf"), dir.path());
    ASSERT_EQ(x.error, "");
    EXPECT_FALSE(x.unpacked);
    EXPECT_TRUE(x.files.empty());
    EXPECT_EQ(x.skipped, (std::map<std::string, int>{{"entries in object streams", 1}}));
}

} // namespace

namespace {

// Four JPEG pages of distinct sizes, as one PDF made by img2pdf.
std::vector<std::string> fourPages(const wyr_test::TempDir& dir)
{
    std::vector<std::string> pages;
    for (int i = 0; i < 4; ++i) {
        fixtures::JpegSpec spec;
        // Large enough that Ghostscript keeps them as image objects, not inline.
        spec.width = 200 + 16 * i;
        spec.height = 150 + 8 * i;
        pages.push_back(dir.file("page" + std::to_string(i) + ".jpg"));
        fixtures::writeJpeg(pages.back(), spec);
    }
    return pages;
}

} // namespace

// The files come back in page order (their names keep the streams' positions): a
// round trip through FromPDF and ToPDF keeps the pages in order.
TEST(ReaderExtract, ImagesComeBackInPageOrder)
{
    WYR_REQUIRE_TOOL("img2pdf");
    wyr_test::TempDir dir;
    const std::vector<std::string> pages = fourPages(dir);
    std::string command = "img2pdf -o " + shellQuote(dir.file("four.pdf"));
    for (const std::string& p : pages)
        command += " " + shellQuote(p);
    ASSERT_EQ(run(command), 0);
    ASSERT_EQ(run("mkdir " + dir.file("out")), 0);
    Extraction x = extract(dir.file("four.pdf"), dir.file("out"));
    ASSERT_EQ(x.error, "");
    ASSERT_EQ(x.files.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(wyr_test::readFile(x.files[i]), wyr_test::readFile(pages[i])) << "page " << i + 1;
}

// Ghostscript writes image XObjects without /Type (it is optional): they are images.
TEST(ReaderExtract, GhostscriptImagePdfIsExtracted)
{
    WYR_REQUIRE_TOOL("img2pdf");
    WYR_REQUIRE_TOOL("gs");
    wyr_test::TempDir dir;
    const std::vector<std::string> pages = fourPages(dir);
    std::string command = "img2pdf -o " + shellQuote(dir.file("four.pdf"));
    for (const std::string& p : pages)
        command += " " + shellQuote(p);
    ASSERT_EQ(run(command), 0);
    ASSERT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPassThroughJPEGImages=true -o "
                  + shellQuote(dir.file("gs.pdf")) + " " + shellQuote(dir.file("four.pdf"))),
        0);
    ASSERT_EQ(run("mkdir " + dir.file("out")), 0);
    Extraction x = extract(dir.file("gs.pdf"), dir.file("out"));
    ASSERT_EQ(x.error, "");
    ASSERT_TRUE(x.imageOnly);
    ASSERT_EQ(x.files.size(), 4u);
    // Ghostscript passes the JPEG data through; the pages keep their order.
    for (size_t i = 0; i < 4; ++i) {
        std::string info;
        ASSERT_EQ(run("identify -format '%wx%h' " + shellQuote(x.files[i]), &info), 0);
        EXPECT_EQ(info, std::to_string(200 + 16 * i) + "x" + std::to_string(150 + 8 * i)) << "page " << i + 1;
    }
}

// A full disk (a small tmpfs) fails the call with the file and the reason; the
// images written before stay whole.
TEST(ReaderExtract, FullDiskFailsTheCall)
{
    wyr_test::TempDir dir;
    ASSERT_EQ(run("mkdir " + dir.file("out")), 0);
    if (run("mount -t tmpfs -o size=64k tmpfs " + shellQuote(dir.file("out"))) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string small = "\xff\xd8 small \xff\xd9";
    std::string pdf = imagesDocument({{"/Type /XObject /Filter /DCTDecode", small},
        {"/Type /XObject /Filter /DCTDecode", std::string(200000, 'J')}});
    wyr_test::writeFile(dir.file("s.pdf"), pdf);
    Extraction x = extract(dir.file("s.pdf"), dir.file("out"));
    const std::string o = dir.file("out") + "/img_";
    EXPECT_EQ(x.error, "can't write " + o + "1.jpg: No space left on device");
    EXPECT_EQ(x.files, std::vector<std::string>{o + "0.jpg"});
    EXPECT_EQ(filesIn(dir.file("out")), std::set<std::string>{o + "0.jpg"});
    EXPECT_EQ(wyr_test::readFile(o + "0.jpg"), small);
    run("umount " + shellQuote(dir.file("out")));
}
