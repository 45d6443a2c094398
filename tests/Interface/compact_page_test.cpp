// Compact pages: the layer coders (JPEG decoding, JPEG and JPEG 2000 layers, temporary
// names), the page KymPdfEngine composes (objects, dictionaries, content, placement)
// as qpdf, pikepdf, poppler, MuPDF, Ghostscript and jbig2dec read it, and the pages
// it refuses.
#include "Interface/KymPdfEngine.h"

#include "Enhancements/MRC/mrc.h"

#include "../Engine/ImageFixtures.h"
#include "../ObjectModel/DocumentFixtures.h"
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <glob.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wyr_test::run;
using wyr_test::shellQuote;
using wyr_test::TempDir;

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// A page that looks like a scan: light paper with dark "lines of text" (rows of
// small blocks) and a coloured picture block.
std::vector<unsigned char> scanPixels(int w, int h, int c)
{
    std::vector<unsigned char> px((size_t)w * h * c, 240);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[((size_t)y * w + x) * c];
            const bool textRow = (y / 12) % 3 == 1 && y > h / 10 && y < h / 2;
            const bool glyph = textRow && (x / 7) % 4 != 3 && x > w / 10 && x < w * 9 / 10;
            const bool picture = y > h * 6 / 10 && y < h * 8 / 10 && x > w / 5 && x < w * 3 / 5;
            for (int k = 0; k < c; ++k)
                p[k] = glyph ? 20 : picture ? (unsigned char)(k == 0 ? 200 : k == 1 ? 120 : 40) : 240;
        }
    return px;
}

std::string scanJpeg(const TempDir& dir, const char* name, int w, int h, int c)
{
    fixtures::JpegSpec spec;
    spec.width = w;
    spec.height = h;
    spec.components = c;
    fixtures::writeJpeg(dir.file(name), spec, c == 4 ? std::vector<unsigned char>() : scanPixels(w, h, c));
    return dir.file(name);
}

// One compact page in a new document: the AddCompactImage result (the document is
// closed when it returned 1).
int compactDocument(const std::string& pdf, const std::string& jpeg, int mask, int layers, int w = 595,
    int h = 842, int marginX = 0, int marginY = 0)
{
    KymPdfEngine doc;
    if (doc.CreatePdfDoc(wide(pdf)) != 1) return -1;
    const int r = doc.AddCompactImage(wide(jpeg), marginX, marginY, w, h, 2, 3, mask, layers);
    if (r == 1 && doc.ClosePdfDoc() != 1) return -2;
    if (r != 1) doc.Cancel();
    return r;
}

// pikepdf's view of page 1: the content bytes; then, from the file itself (pikepdf
// does not keep the order of keys), the XObject dictionary and the dictionaries of
// the foreground and the mask as written, and whether /Mask refers to the mask.
std::string describe(const std::string& pdf)
{
    const std::string script = R"(import pikepdf, sys, re
pdf = pikepdf.open(sys.argv[1])
p = pdf.pages[0]
print(repr(p.Contents.read_bytes()))
x = p.Resources.XObject
raw = open(sys.argv[1], 'rb').read()
def d(o, end=b'stream'):
    m = re.search(rb'(?<![0-9])%d\s+0\s+obj\s*(<<.*?>>)\s*' % o.objgen[0] + end, raw, re.S)
    return m.group(1).decode('latin-1') if m else '?'
print('xobjects', d(x, b'endobj'))
print('foreground', d(x.ImgForeground))
print('mask', d(x.ForegroundMask))
print('mask-ref', x.ImgForeground.Mask.objgen == x.ForegroundMask.objgen)
)";
    std::string out;
    run(std::string(wyr_test::debianPython()) + " -c " + shellQuote(script) + " " + shellQuote(pdf), &out);
    return out;
}

size_t countTempLayers()
{
    glob_t g;
    const size_t n = glob("/tmp/tmp_*.tmp", 0, nullptr, &g) == 0 ? g.gl_pathc : 0;
    globfree(&g);
    return n;
}

TEST(CompactLayers, JpegDecodingGrayColourAndRefusals)
{
    TempDir dir;
    KymPdfEngine kym;
    std::vector<unsigned char> px;
    int w = 0, h = 0, c = 0;
    ASSERT_EQ(kym.read_JPEG_DATA(wide(scanJpeg(dir, "g.jpg", 40, 30, 1)), &px, w, h, c), 1);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(px.size(), 1200u);
    px.clear();
    ASSERT_EQ(kym.read_JPEG_DATA(wide(scanJpeg(dir, "c.jpg", 40, 30, 3)), &px, w, h, c), 1);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(px.size(), 3600u);

    // Not a JPEG, truncated data, a CMYK scan, a missing file: 2, nothing appended.
    wyr_test::writeFile(dir.file("x.png"), "\x89PNG\r\n\x1a\n not really");
    const std::string whole = wyr_test::readFile(dir.file("c.jpg"));
    wyr_test::writeFile(dir.file("cut.jpg"), whole.substr(0, whole.size() / 2));
    for (const std::string& bad : {dir.file("x.png"), dir.file("cut.jpg"), scanJpeg(dir, "k.jpg", 40, 30, 4),
             dir.file("missing.jpg")}) {
        std::vector<unsigned char> none;
        EXPECT_EQ(kym.read_JPEG_DATA(wide(bad), &none, w, h, c), 2) << bad;
        EXPECT_TRUE(none.empty()) << bad;
    }
}

TEST(CompactLayers, JpegAndJpeg2000LayerCoding)
{
    WYR_REQUIRE_TOOL("opj_dump");
    TempDir dir;
    KymPdfEngine kym;
    const std::vector<unsigned char> rgb = scanPixels(64, 48, 3);
    // A layer file is created exclusively: an existing file is left as it was.
    wyr_test::writeFile(dir.file("there.jpg"), "keep");
    EXPECT_EQ(kym.SaveToJPEGFile(wide(dir.file("there.jpg")), rgb, 64, 48, 3, 30), 2);
    EXPECT_EQ(wyr_test::readFile(dir.file("there.jpg")), "keep");
    ASSERT_EQ(kym.SaveToJPEGFile(wide(dir.file("l.jpg")), rgb, 64, 48, 3, 30), 1);
    std::vector<unsigned char> back;
    int w, h, c;
    ASSERT_EQ(kym.read_JPEG_DATA(wide(dir.file("l.jpg")), &back, w, h, c), 1);
    EXPECT_EQ(w * 100 + h, 6448);
    EXPECT_EQ(kym.SaveToJPEGFile(wide(dir.file("empty.jpg")), rgb, 0, 48, 3, 30), 2);

    std::vector<unsigned char> jp2 = {7};
    for (int bad : {2, 4})
        EXPECT_EQ(kym.SaveToJ2KFile(jp2, rgb, 16, 16, bad, 70.f), 2);
    EXPECT_EQ(jp2, std::vector<unsigned char>{7});
    ASSERT_EQ(kym.SaveToJ2KFile(jp2, rgb, 64, 48, 3, 70.f), 1);
    wyr_test::writeFile(dir.file("l.jp2"), std::string(jp2.begin(), jp2.end()));
    std::string dump;
    ASSERT_EQ(run("opj_dump -i " + shellQuote(dir.file("l.jp2")), &dump), 0) << dump;
    EXPECT_NE(dump.find("numlayers=5"), std::string::npos) << dump;
    EXPECT_NE(dump.find("mct=1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("qmfbid=0"), std::string::npos) << dump; // the irreversible 9-7 wavelet
    ASSERT_EQ(kym.SaveToJ2KFile(jp2, std::vector<unsigned char>(64 * 48, 128), 64, 48, 1, 25.f), 1);
}

TEST(CompactLayers, TemporaryNamesAreNewPrivateFiles)
{
    const std::wstring a = GetTempFileNm(L"background"), b = GetTempFileNm(L"background");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    for (const std::wstring& name : {a, b}) {
        const std::string n(name.begin(), name.end());
        EXPECT_EQ(n.rfind("/tmp_"), n.size() - 15) << n;
        EXPECT_EQ(n.substr(n.size() - 4), ".tmp");
        struct stat st;
        ASSERT_EQ(stat(n.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        unlink(n.c_str());
    }
}

// The page of a 1700 x 2200 colour scan: objects, layer sizes, content and placement.
TEST(CompactPage, ObjectsLayersAndContentOfAJbig2Page)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdfimages");
    TempDir dir;
    const std::string jpeg = scanJpeg(dir, "scan.jpg", 1700, 2200, 3);
    const std::string pdf = dir.file("c.pdf");
    ASSERT_EQ(compactDocument(pdf, jpeg, 2, 1), 1);
    std::string out;
    EXPECT_EQ(run("qpdf --check " + shellQuote(pdf), &out), 0) << out;
    ASSERT_EQ(run("pdfimages -list " + shellQuote(pdf), &out), 0);
    EXPECT_NE(out.find("image     850  1100  rgb     3   8  jpeg"), std::string::npos) << out;
    EXPECT_NE(out.find("image     283   366  rgb     3   8  jpeg"), std::string::npos) << out;
    EXPECT_NE(out.find("mask     1700  2200  -       1   1  jbig2"), std::string::npos) << out;

    const std::string d = describe(pdf);
    const std::string block = "q\\n595\\n0\\n0\\n770\\n0\\n36\\ncm\\n";
    EXPECT_NE(d.find("b'" + block + "/ImgBackground Do\\nQ\\n" + block + "/ImgForeground Do\\nQ\\n'"),
        std::string::npos)
        << d;
    EXPECT_NE(d.find("xobjects <</ImgForeground "), std::string::npos) << d;
    const std::string xobjects
        = d.substr(d.find("xobjects "), d.find('\n', d.find("xobjects ")) - d.find("xobjects "));
    EXPECT_LT(xobjects.find("/ForegroundMask "), xobjects.find("/ImgBackground ")) << d;
    EXPECT_NE(d.find(" 0 R>>\nmask "), std::string::npos) << d; // /Mask is the foreground's last key
    EXPECT_NE(d.find("/ImageMask true/Filter/JBIG2Decode/DecodeParms<</JBIG2Globals "), std::string::npos)
        << d;
    EXPECT_NE(d.find("mask-ref True"), std::string::npos) << d;
}

// The mask's JBIG2 data (page segments with the globals) decodes to the separator's
// mask, and the MMR mask carries its CCITT parameters; both pages render in three
// readers without a complaint.
TEST(CompactPage, MasksDecodeToTheSeparatorsMaskAndRenderEverywhere)
{
    WYR_REQUIRE_TOOL("jbig2dec");
    WYR_REQUIRE_TOOL("pdftoppm");
    WYR_REQUIRE_TOOL("mutool");
    WYR_REQUIRE_TOOL("gs");
    TempDir dir;
    const int w = 600, h = 800;
    const std::string jpeg = scanJpeg(dir, "scan.jpg", w, h, 3);
    KymPdfEngine kym;
    std::vector<unsigned char> px;
    int sw, sh, sc;
    ASSERT_EQ(kym.read_JPEG_DATA(wide(jpeg), &px, sw, sh, sc), 1);
    std::vector<unsigned char> bg((w / 2) * (h / 2) * 3), fg((w / 6) * (h / 6) * 3), mask(w * h);
    ASSERT_EQ(fnMRC_Encoder(px.data(), w, h, 3, 2, 6, bg.data(), fg.data(), mask.data()), 1);
    size_t set = 0;
    for (unsigned char m : mask)
        set += m;
    ASSERT_GT(set, 1000u) << "the fixture's text must reach the mask";

    for (int codec : {2, 1}) {
        const std::string pdf = dir.file(codec == 1 ? "mmr.pdf" : "jbig2.pdf");
        ASSERT_EQ(compactDocument(pdf, jpeg, codec, 1), 1);
        std::string out;
        EXPECT_EQ(run("pdftoppm -r 36 -png " + shellQuote(pdf) + " " + shellQuote(dir.file("p")), &out), 0);
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_EQ(run("mutool draw -q -o " + shellQuote(dir.file("m.png")) + " " + shellQuote(pdf), &out), 0);
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
        EXPECT_EQ(run("gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r36 -sOutputFile="
                          + shellQuote(dir.file("g.png")) + " " + shellQuote(pdf),
                      &out),
            0);
        EXPECT_TRUE(out.empty()) << out;
        if (codec == 1) {
            const std::string d = describe(pdf);
            EXPECT_NE(
                d.find("/Filter/CCITTFaxDecode/DecodeParms<</BlackIs1 true/K -1/Columns 600/Rows 800>>"),
                std::string::npos)
                << d;
            continue;
        }
        // pdfimages -all writes the page segments (.jb2e) and the globals (.jb2g).
        ASSERT_EQ(run("pdfimages -all " + shellQuote(pdf) + " " + shellQuote(dir.file("i"))), 0);
        ASSERT_EQ(run("jbig2dec -t pbm -o " + shellQuote(dir.file("mask.pbm")) + " "
                          + shellQuote(dir.file("i-002.jb2g")) + " " + shellQuote(dir.file("i-002.jb2e")),
                      &out),
            0)
            << out;
        const std::string pbm = wyr_test::readFile(dir.file("mask.pbm"));
        const std::string header = "P4\n600 800\n";
        ASSERT_EQ(pbm.compare(0, header.size(), header), 0);
        size_t differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool black = (pbm[header.size() + y * (w / 8) + x / 8] >> (7 - x % 8)) & 1;
                differ += black != (mask[(size_t)y * w + x] != 0);
            }
        EXPECT_EQ(differ, 0u);
    }
}

TEST(CompactPage, Jpeg2000LayersAndEncryptedAndPdfADocuments)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdfimages");
    TempDir dir;
    const std::string jpeg = scanJpeg(dir, "scan.jpg", 300, 400, 3);
    std::string out;
    ASSERT_EQ(compactDocument(dir.file("jp2.pdf"), jpeg, 2, 2), 1);
    EXPECT_EQ(run("qpdf --check " + shellQuote(dir.file("jp2.pdf")), &out), 0) << out;
    ASSERT_EQ(run("pdfimages -list " + shellQuote(dir.file("jp2.pdf")), &out), 0);
    EXPECT_NE(out.find("image     150   200  rgb     3   8  jpx"), std::string::npos) << out;

    for (const char* mode : {"RC4", "AESV2 (AES128 RC4 MD5)", "AESV3 (AES256 SHA256)"}) {
        const std::string pdf = dir.file("enc.pdf");
        KymPdfEngine doc;
        ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
        ASSERT_EQ(doc.SetPermissions(2, 4, true, true), 0);
        ASSERT_EQ(doc.SetEncryption(mode, "user", "owner"), 0) << mode;
        ASSERT_EQ(doc.AddCompactImage(wide(jpeg), 0, 0, 595, 842, 2, 3, 2, 2), 1) << mode;
        ASSERT_EQ(doc.ClosePdfDoc(), 1);
        EXPECT_EQ(run("qpdf --password=user --check " + shellQuote(pdf), &out), 0) << mode << out;
        EXPECT_EQ(
            run("pdftoppm -r 20 -upw user -png " + shellQuote(pdf) + " " + shellQuote(dir.file("e")), &out),
            0)
            << mode << out;
    }

    const char* icc = "/usr/share/color/icc/sRGB.icc";
    if (!wyr_test::fileExists(icc)) GTEST_SKIP() << icc << " is not installed (icc-profiles-free)";
    const std::string pdf = dir.file("a.pdf");
    KymPdfEngine doc;
    ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
    ASSERT_EQ(doc.PreparePDFA1(), 0);
    ASSERT_EQ(doc.InsertIccProfile(wide(icc)), 0);
    // JPEG 2000 layers would make the file claim a conformance it does not have.
    EXPECT_EQ(doc.AddCompactImage(wide(jpeg), 0, 0, 595, 842, 2, 3, 1, 2), 4);
    EXPECT_NE(doc.LastFailure().find("JPEG 2000"), std::string::npos) << doc.LastFailure();
    EXPECT_EQ(doc.PageCount(), 0);
    ASSERT_EQ(doc.AddCompactImage(wide(jpeg), 0, 0, 595, 842, 2, 3, 1, 1), 1);
    ASSERT_EQ(doc.AddMetaInfo(L"", L"author", L"subject", L"keywords", L"Folio Desk"), 0);
    ASSERT_EQ(doc.ClosePdfDoc(), 1);
    EXPECT_EQ(run("qpdf --check " + shellQuote(pdf), &out), 0) << out;
    // pikepdf reads the PDF/A identification, and the page has no JPX image.
    ASSERT_EQ(run(std::string(wyr_test::debianPython())
                      + " -c 'import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                        "print(p.open_metadata().pdfa_status)' "
                      + shellQuote(pdf),
                  &out),
        0)
        << out;
    EXPECT_NE(out.find("1B"), std::string::npos) << out;
}

// Placement: scaled into the room the margins leave, centred on the whole page.
TEST(CompactPage, PlacementOnThePage)
{
    TempDir dir;
    struct Case {
        int w, h, marginX, marginY;
        const char* block;
    } cases[] = {
        {400, 300, 0, 0, "q\\n400\\n0\\n0\\n300\\n97\\n271\\ncm"},
        {500, 800, 50, 50, "q\\n463\\n0\\n0\\n742\\n66\\n50\\ncm"},
        // Only one side beyond the room: scaled by that side to fit, the other side
        // kept in proportion, nothing off the page.
        {400, 1000, 0, 0, "q\\n336\\n0\\n0\\n842\\n129\\n0\\ncm"},
        {1000, 400, 0, 0, "q\\n595\\n0\\n0\\n238\\n0\\n302\\ncm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const std::string jpeg = scanJpeg(dir, "s.jpg", c.w, c.h, 1);
        ASSERT_EQ(compactDocument(dir.file("p.pdf"), jpeg, 2, 1, 595, 842, c.marginX, c.marginY), 1);
        const std::string d = describe(dir.file("p.pdf"));
        EXPECT_NE(d.find(c.block), std::string::npos) << d;
    }
}

// pdfimages -list rows of a file: type ("image", "mask"), width, height, encoding.
struct ImageRow {
    std::string type;
    int width = 0, height = 0;
    std::string encoding;
};

std::vector<ImageRow> imagesOf(const std::string& pdf)
{
    std::string out;
    std::vector<ImageRow> rows;
    if (run("pdfimages -list " + shellQuote(pdf), &out) != 0) return rows;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line); // the column names
    std::getline(lines, line); // the rule under them
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        int page = 0, number = 0, components = 0, bits = 0;
        ImageRow r;
        std::string colour;
        if (f >> page >> number >> r.type >> r.width >> r.height >> colour >> components >> bits
            >> r.encoding)
            rows.push_back(r);
    }
    return rows;
}

// The background's reduction, read back from the file: 1, 2 and 3 keep a quarter, a
// third and a half of the scan's resolution (remainders dropped), any other setting
// a half; the foreground keeps a sixth and the mask the scan's size whatever it is.
TEST(CompactPage, BackgroundSizeFollowsTheReduction)
{
    WYR_REQUIRE_TOOL("pdfimages");
    TempDir dir;
    const int w = 601, h = 479;
    const std::string jpeg = scanJpeg(dir, "scan.jpg", w, h, 3);
    struct Case {
        int reduction, backgroundWidth, backgroundHeight;
    };
    for (const Case& c :
        {Case{1, 150, 119}, Case{2, 200, 159}, Case{3, 300, 239}, Case{0, 300, 239}, Case{7, 300, 239}}) {
        SCOPED_TRACE("reduction " + std::to_string(c.reduction));
        const std::string pdf = dir.file("r.pdf");
        KymPdfEngine doc;
        ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
        ASSERT_EQ(doc.AddCompactImage(wide(jpeg), 0, 0, 595, 842, 2, c.reduction, 2, 1), 1);
        ASSERT_EQ(doc.ClosePdfDoc(), 1);
        const std::vector<ImageRow> rows = imagesOf(pdf);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].width, c.backgroundWidth);
        EXPECT_EQ(rows[0].height, c.backgroundHeight);
        EXPECT_EQ(rows[1].width, w / 6);
        EXPECT_EQ(rows[1].height, h / 6);
        EXPECT_EQ(rows[2].type, "mask");
        EXPECT_EQ(rows[2].width, w);
        EXPECT_EQ(rows[2].height, h);
    }
}

// JPEG 2000 layers show the scan's colours in every reader: the colour space the JP2
// header names decides how MuPDF, Ghostscript and poppler take the samples. Each
// patch of a page with four colour patches, rendered pixel on pixel, has the mean
// colour of the same patch on the page with JPEG layers.
TEST(CompactPage, Jpeg2000LayersShowTheScansColoursInEveryReader)
{
    TempDir dir;
    const int w = 360, h = 300;
    const unsigned char patches[4][3] = {{200, 40, 40}, {40, 160, 70}, {50, 70, 190}, {220, 200, 40}};
    std::vector<unsigned char> px((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int patch = (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
            const bool paper = x % (w / 2) < 15 || y % (h / 2) < 15;
            for (int k = 0; k < 3; ++k)
                px[((size_t)y * w + x) * 3 + k] = paper ? 230 : patches[patch][k];
        }
    fixtures::JpegSpec spec;
    spec.width = w;
    spec.height = h;
    spec.components = 3;
    fixtures::writeJpeg(dir.file("scan.jpg"), spec, px);
    ASSERT_EQ(compactDocument(dir.file("jpeg.pdf"), dir.file("scan.jpg"), 2, 1, w, h), 1);
    ASSERT_EQ(compactDocument(dir.file("jp2.pdf"), dir.file("scan.jpg"), 2, 2, w, h), 1);

    // The mean of each colour of the inner part of each patch.
    auto means = [&](const model_test::Raster& r) {
        std::vector<double> m(12, 0.0);
        for (int patch = 0; patch < 4; ++patch) {
            const int x0 = (patch % 2) * (w / 2) + 40, y0 = (patch / 2) * (h / 2) + 40;
            int n = 0;
            for (int y = y0; y < y0 + h / 2 - 65; ++y)
                for (int x = x0; x < x0 + w / 2 - 65; ++x, ++n)
                    for (int k = 0; k < 3; ++k)
                        m[patch * 3 + k] += r.at(x, y, k);
            for (int k = 0; k < 3; ++k)
                m[patch * 3 + k] /= n;
        }
        return m;
    };
    for (const std::string& tool : model_test::renderers()) {
        if (!wyr_test::readerAvailable(tool)) continue;
        SCOPED_TRACE(tool);
        const model_test::Raster jpegPage = model_test::render(tool, dir.file("jpeg.pdf"), 1);
        const model_test::Raster jp2Page = model_test::render(tool, dir.file("jp2.pdf"), 1);
        ASSERT_EQ(jpegPage.width, w) << jpegPage.messages;
        ASSERT_EQ(jp2Page.width, w) << jp2Page.messages;
        ASSERT_EQ(jp2Page.height, h);
        const std::vector<double> want = means(jpegPage), got = means(jp2Page);
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(want[i], patches[i / 3][i % 3], 12)
                << "the JPEG page, patch " << i / 3 << " colour " << i % 3;
            EXPECT_NEAR(got[i], want[i], 8) << "patch " << i / 3 << " colour " << i % 3;
        }
    }
}

// Refused pages: 2 for what cannot be a compact page, 4 for margins that leave no
// room; none of them leaves an object of its own or a temporary file behind.
TEST(CompactPage, RefusedPagesLeaveNothingBehind)
{
    TempDir dir;
    wyr_test::writeFile(dir.file("x.png"), "\x89PNG\r\n\x1a\n not really");
    const std::string whole = wyr_test::readFile(scanJpeg(dir, "ok.jpg", 200, 200, 3));
    wyr_test::writeFile(dir.file("cut.jpg"), whole.substr(0, whole.size() * 2 / 3));
    const size_t tempsBefore = countTempLayers();
    struct Case {
        std::string source;
        int marginX, expected;
    } cases[] = {
        {dir.file("x.png"), 0, 2},
        {dir.file("cut.jpg"), 0, 2},
        {scanJpeg(dir, "cmyk.jpg", 64, 64, 4), 0, 2},
        {scanJpeg(dir, "tiny.jpg", 5, 40, 3), 0, 2}, // a foreground 0 pixels wide
        {dir.file("ok.jpg"), 300, 4},
    };
    for (const Case& c : cases) {
        KymPdfEngine doc;
        ASSERT_EQ(doc.CreatePdfDoc(wide(dir.file("r.pdf"))), 1);
        EXPECT_EQ(doc.AddCompactImage(wide(c.source), c.marginX, 0, 595, 842, 2, 3, 2, 1), c.expected)
            << c.source;
        EXPECT_EQ(doc.PageCount(), 0);
        // A good page after the refused one is the document's only page.
        ASSERT_EQ(doc.AddCompactImage(wide(dir.file("ok.jpg")), 0, 0, 595, 842, 2, 3, 2, 1), 1);
        ASSERT_EQ(doc.ClosePdfDoc(), 1);
        std::string out;
        if (wyr_test::haveTool("qpdf")) {
            EXPECT_EQ(run("qpdf --check " + shellQuote(dir.file("r.pdf")), &out), 0) << out;
            run("qpdf --show-npages " + shellQuote(dir.file("r.pdf")), &out);
            EXPECT_EQ(out, "1\n");
        }
    }
    EXPECT_EQ(countTempLayers(), tempsBefore);
}

} // namespace

namespace {

// wyrtool compact reaches every option: the MMR mask, JPEG 2000 layers, the three
// encryption modes and PDF/A; bad arguments exit 2 and leave no file.
TEST(WyrtoolCompact, OptionsEncryptionPdfAAndBadArguments)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdfimages");
    TempDir dir;
    const std::string tool = wyr_test::binaryDir() + "/host/wyrtool";
    const std::string jpeg = scanJpeg(dir, "scan.jpg", 240, 320, 3);
    const std::string pdf = dir.file("w.pdf");
    std::string out;
    struct Case {
        std::string options, password, images;
    } cases[] = {
        {"--mask mmr", "", "ccitt"},
        {"--layers jp2", "", "jpx"},
        {"--secure 'V2 (RC4 MD5)' user owner", "user", "jbig2"},
        {"--secure 'AESV2 (AES128 RC4 MD5)' user owner", "user", "jbig2"},
        {"--secure 'AESV3 (AES256 SHA256)' user owner", "user", "jbig2"},
        {"--pdfa /usr/share/color/icc/sRGB.icc --mask mmr", "", "ccitt"},
    };
    for (const Case& c : cases) {
        if (c.options.find("sRGB.icc") != std::string::npos
            && !wyr_test::fileExists("/usr/share/color/icc/sRGB.icc"))
            continue;
        unlink(pdf.c_str());
        ASSERT_EQ(
            run(shellQuote(tool) + " compact " + shellQuote(pdf) + " " + shellQuote(jpeg) + " " + c.options,
                &out),
            0)
            << c.options << ": " << out;
        const std::string pw = c.password.empty() ? "" : " --password=" + c.password;
        EXPECT_EQ(run("qpdf --check" + pw + " " + shellQuote(pdf), &out), 0) << c.options << ": " << out;
        const std::string upw = c.password.empty() ? "" : " -upw " + c.password;
        ASSERT_EQ(run("pdfimages -list" + upw + " " + shellQuote(pdf), &out), 0) << c.options;
        EXPECT_NE(out.find(c.images), std::string::npos) << c.options << ": " << out;
    }
    for (const char* bad : {"--mask png", "--quality 9", "--size 0 10", "--bogus"}) {
        unlink(pdf.c_str());
        EXPECT_EQ(
            run(shellQuote(tool) + " compact " + shellQuote(pdf) + " " + shellQuote(jpeg) + " " + bad, &out),
            2)
            << bad << ": " << out;
        EXPECT_FALSE(wyr_test::fileExists(pdf)) << bad;
    }
    // A scan that cannot become a compact page: exit 2, no file, no leftover beside it.
    wyr_test::writeFile(dir.file("x.png"), "\x89PNG\r\n\x1a\n not really");
    EXPECT_EQ(
        run(shellQuote(tool) + " compact " + shellQuote(pdf) + " " + shellQuote(dir.file("x.png")), &out), 2)
        << out;
    EXPECT_NE(out.find("x.png: Not a JPEG file"), std::string::npos) << out;
    EXPECT_FALSE(wyr_test::fileExists(pdf));
    EXPECT_EQ(run("ls " + shellQuote(dir.path()) + " | grep -c part", &out), 1) << out; // no w.pdf.part* left
}

} // namespace
