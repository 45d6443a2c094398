// Image pages: placement, auto-orientation, the page's objects, refused pages; the
// written files are read back with qpdf and pikepdf.
#include "Engine/PdfEngine.h"

#include "ImageFixtures.h"
#include "TestSupport.h"

#include <sys/resource.h>

#include <memory>
#include <sstream>

namespace {

using fixtures::JpegSpec;
using wyr_test::TempDir;

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// A gray JPEG of w x h pixels at dpi dots per inch (0: no JFIF header, 1 x 1).
std::string scan(const TempDir& dir, const std::string& name, int w, int h, int dpi)
{
    JpegSpec spec;
    spec.width = w;
    spec.height = h;
    spec.components = 1;
    spec.jfif = dpi != 0;
    spec.densityUnit = 1;
    spec.xDensity = spec.yDensity = dpi;
    const std::string path = dir.file(name);
    fixtures::writeJpeg(path, spec);
    return path;
}

// One line per page: "page-object [mediabox] contents-object | content text".
std::string pagesOf(const std::string& pdf)
{
    const std::string script
        = "import pikepdf,sys\n"
          "pdf=pikepdf.open(sys.argv[1])\n"
          "for p in pdf.pages:\n"
          "  print(p.objgen[0], [int(x) for x in p.MediaBox], p.Contents.objgen[0], '|',\n"
          "        p.Contents.read_bytes().decode().replace(chr(10),' ').strip(),\n"
          "        p.Resources.XObject.Img1.objgen[0], p.Resources.objgen[0])\n";
    std::string out;
    EXPECT_EQ(wyr_test::run(std::string(wyr_test::debianPython()) + " -c " + wyr_test::shellQuote(script)
                      + " " + wyr_test::shellQuote(pdf),
                  &out),
        0)
        << out;
    return out;
}

class Document {
public:
    explicit Document(const std::string& path) : engine(std::string()), path_(path)
    {
        engine.CreatePdf(std::string());
        EXPECT_EQ(engine.StartToPDF(wide(path)), 1);
    }
    ~Document() { engine.Clear(); }
    void finish()
    {
        EXPECT_EQ(engine.EndToPDF(), 1);
        std::string out;
        EXPECT_EQ(wyr_test::run("qpdf --check " + wyr_test::shellQuote(path_), &out), 0) << out;
    }
    PdfEngine engine;

private:
    std::string path_;
};

TEST(AppendImage, PlacementAndOrientation)
{
    WYR_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string a4 = scan(dir, "a4.jpg", 2480, 3508, 300);
    const std::string letter = scan(dir, "letter.jpg", 2550, 3300, 300);
    const std::string landscape = scan(dir, "landscape.jpg", 3508, 2480, 300);
    const std::string square = scan(dir, "square.jpg", 1000, 1000, 300);
    const std::string camera = scan(dir, "camera.jpg", 4000, 3000, 0);
    const std::string small = scan(dir, "small.jpg", 100, 50, 72);

    struct Case {
        const char* what;
        std::string image;
        bool autoOrientation;
        int marginX, marginY, pageWidth, pageHeight; // pageWidth 0: the default page
        const char* page;                            // "[mediabox] | content"
    } cases[] = {
        {"A4 scan fills the default page", a4, false, 0, 0, 0, 0,
            "[0, 0, 595, 842] | q 595 0 0 842 0 0 cm /Img1 Do Q"},
        {"letter scan scaled by 612/595", letter, false, 0, 0, 0, 0,
            "[0, 0, 595, 842] | q 595 0 0 770 0 36 cm /Img1 Do Q"},
        {"landscape, auto-orientation on", landscape, true, 0, 0, 0, 0,
            "[0, 0, 842, 595] | q 842 0 0 595 0 0 cm /Img1 Do Q"},
        {"landscape, auto-orientation off", landscape, false, 0, 0, 0, 0,
            "[0, 0, 595, 842] | q 595 0 0 420 0 211 cm /Img1 Do Q"},
        {"margins bound the size only", a4, false, 20, 20, 0, 0,
            "[0, 0, 595, 842] | q 555 0 0 785 20 28 cm /Img1 Do Q"},
        {"margins keep the orientation", landscape, true, 20, 20, 0, 0,
            "[0, 0, 595, 842] | q 555 0 0 392 20 225 cm /Img1 Do Q"},
        {"a square counts as portrait", square, true, 0, 0, 842, 595,
            "[0, 0, 595, 842] | q 240 0 0 240 177 301 cm /Img1 Do Q"},
        {"no JFIF header, portrait page", camera, false, 0, 0, 0, 0,
            "[0, 0, 595, 842] | q 595 0 0 446 0 198 cm /Img1 Do Q"},
        {"no JFIF header, turned page", camera, true, 0, 0, 0, 0,
            "[0, 0, 842, 595] | q 793 0 0 595 24 0 cm /Img1 Do Q"},
        {"small image centred, never enlarged", small, false, 0, 0, 0, 0,
            "[0, 0, 595, 842] | q 100 0 0 50 247 396 cm /Img1 Do Q"},
        {"page size given", small, false, 0, 0, 300, 200,
            "[0, 0, 300, 200] | q 100 0 0 50 100 75 cm /Img1 Do Q"},
    };
    const std::string pdf = dir.file("placement.pdf");
    {
        Document doc(pdf);
        for (const Case& c : cases) {
            doc.engine.SetAutoOrientationMode(c.autoOrientation);
            int r = c.pageWidth == 0
                ? doc.engine.AppendImage(wide(c.image), c.marginX, c.marginY)
                : doc.engine.AppendImage(wide(c.image), c.marginX, c.marginY, c.pageWidth, c.pageHeight);
            EXPECT_EQ(r, 1) << c.what;
        }
        doc.finish();
    }
    std::istringstream lines(pagesOf(pdf));
    std::string line;
    int n = 4; // objects 1 to 3 are the page tree, the catalog and the colour space
    for (const Case& c : cases) {
        ASSERT_TRUE(std::getline(lines, line)) << c.what;
        // content n, image n + 1, resources n + 2, page n + 3.
        const std::string expected = std::to_string(n + 3) + " "
            + std::string(c.page).insert(std::string(c.page).find('|') - 1, " " + std::to_string(n)) + " "
            + std::to_string(n + 1) + " " + std::to_string(n + 2);
        EXPECT_EQ(line, expected) << c.what;
        n += 4;
    }
}

// An image that cannot be read, or margins that leave no room on the page, throw
// before anything is registered: the page count and the object numbers stay.
TEST(AppendImage, RefusedPagesLeaveTheDocumentAsItWas)
{
    WYR_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string small = scan(dir, "small.jpg", 100, 50, 72);
    const std::string pdf = dir.file("refused.pdf");
    {
        Document doc(pdf);
        struct Refused {
            std::string image;
            int marginX, marginY, pageWidth, pageHeight;
            const char* message;
        } refused[] = {
            {dir.file("missing.jpg"), 0, 0, 595, 842, "PdfImage::PdfImage ::: image format is unknown"},
            {small, 298, 0, 595, 842,
                "PdfImage::GetSTOLikeContentsStream ::: margins leave no room on the page"},
            {small, 0, 421, 595, 842,
                "PdfImage::GetSTOLikeContentsStream ::: margins leave no room on the page"},
            {small, -5, 2000000000, 595, 842,
                "PdfImage::GetSTOLikeContentsStream ::: margins leave no room on the page"},
            {small, 0, 0, 0, 842, "PdfImage::GetSTOLikeContentsStream ::: margins leave no room on the page"},
        };
        for (const Refused& r : refused) {
            const int before = doc.engine.nextObjectNumber;
            std::string thrown;
            try {
                doc.engine.AppendImage(wide(r.image), r.marginX, r.marginY, r.pageWidth, r.pageHeight);
            } catch (const char* m) {
                thrown = m;
            }
            EXPECT_EQ(thrown, r.message);
            EXPECT_EQ(doc.engine.nextObjectNumber, before);
        }
        // Margins just inside the page still give a page.
        EXPECT_EQ(doc.engine.AppendImage(wide(small), 297, 420, 595, 842), 1);
        doc.finish();
    }
    EXPECT_EQ(pagesOf(pdf), "7 [0, 0, 595, 842] 4 | q 1 0 0 1 297 420 cm /Img1 Do Q 5 6\n");
}

} // namespace

// Pages after the first ask the system for no new memory: each file is read into the
// one page buffer, which goes into the page's XObject and comes back once the page is
// written.
TEST(AppendImage, PagesReuseOnePageBuffer)
{
    TempDir dir;
    // A JPEG followed by 2 MB after its end (only the header is parsed, the bytes are
    // embedded as they are): 512 pages of 4 KiB.
    const std::string path = scan(dir, "big.jpg", 64, 48, 300);
    wyr_test::writeFile(path, wyr_test::readFile(path) + std::string(2 << 20, '\x55'));
    Document doc(dir.file("out.pdf"));
    ASSERT_EQ(doc.engine.AppendImage(wide(path), 0, 0), 1);
    struct rusage before, after;
    ::getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(doc.engine.AppendImage(wide(path), 0, 0), 1);
    ::getrusage(RUSAGE_SELF, &after);
    // Ten pages together fault in less than a quarter of one page's file; buffers
    // made anew for each page fault in several times that. AddressSanitizer's
    // quarantine hands every small allocation fresh memory: there the bound is one
    // page's file (buffers made anew would fault in several files' worth a page).
#if defined(__SANITIZE_ADDRESS__)
    const long bound = 512;
#else
    const long bound = 128;
#endif
    EXPECT_LT(after.ru_minflt - before.ru_minflt, bound);
    doc.finish();
}
