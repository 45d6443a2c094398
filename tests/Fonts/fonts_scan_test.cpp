// The fonts of a read document: the names pdffonts lists for text PDFs made by
// Ghostscript, and hand-made files with shared, nested and hostile resources.
#include "../Engine/ReaderFixtures.h"
#include "Fonts/PdfBaseFont.h"
#include "ObjectModel/PdfRef.h"
#include "TestSupport.h"

#include <memory>
#include <set>
#include <sstream>

using reader_fixture::PdfText;
using reader_fixture::Read;

namespace {

std::set<std::string> names(std::map<std::string, PdfEngineRef*>* fonts)
{
    std::unique_ptr<std::map<std::string, PdfEngineRef*>> owned(fonts);
    std::set<std::string> out;
    for (auto& entry : *owned)
        out.insert(entry.first);
    return out;
}

std::set<std::string> pdffontsNames(const std::string& path)
{
    std::string out;
    if (wyr_test::run("pdffonts " + wyr_test::shellQuote(path), &out) != 0)
        return {"pdffonts failed: " + out};
    std::set<std::string> result;
    std::istringstream lines(out);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue; // heading and rule
        std::istringstream words(line);
        std::string name;
        if (words >> name) result.insert(name);
    }
    return result;
}

// A page tree of one page (object 3) whose resources are resourcesBody; objects 1
// and 2 are the catalog and the tree.
void onePage(PdfText& pdf, const std::string& resourcesBody)
{
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /MediaBox [0 0 100 100] /Resources " + resourcesBody + " >>");
}

std::string font(const std::string& subtype, const std::string& baseFont)
{
    return "<< /Type /Font /Subtype /" + subtype + (baseFont.empty() ? "" : " /BaseFont /" + baseFont)
        + " >>";
}

std::string form(const std::string& resources)
{
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources " + resources
        + " /Length 0 >>\nstream\n\nendstream";
}

} // namespace

TEST(DocumentScan, GhostscriptTextPdfsGiveTheNamesPdffontsLists)
{
    WYR_REQUIRE_TOOL("gs");
    WYR_REQUIRE_TOOL("pdffonts");
    wyr_test::TempDir dir;
    const std::string ps = dir.file("text.ps");
    wyr_test::writeFile(ps,
        "/MyForm << /FormType 1 /BBox [0 0 300 100] /Matrix [1 0 0 1 0 0]\n"
        "  /PaintProc { pop /Times-Italic findfont 18 scalefont setfont 0 10 moveto (In a form) show } >> "
        "def\n"
        "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Hello) show\n"
        "gsave 72 500 translate MyForm execform grestore showpage\n"
        "/Courier-Bold findfont 24 scalefont setfont 72 700 moveto (Page two) show\n"
        "gsave 72 500 translate MyForm execform grestore showpage\n");
    struct Case {
        const char* what;
        const char* options;
    } cases[] = {
        {"standard fonts not embedded", ""},
        {"embedded subsets",
            "-c '<</NeverEmbed [] /EmbedAllFonts true /SubsetFonts true>> setdistillerparams' -f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = dir.file("text.pdf");
        std::string out;
        ASSERT_EQ(wyr_test::run("gs -q -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -o "
                          + wyr_test::shellQuote(pdf) + " " + c.options + " " + wyr_test::shellQuote(ps),
                      &out),
            0)
            << out;
        const std::set<std::string> expected = pdffontsNames(pdf);
        ASSERT_EQ(expected.size(), 3u);
        Read read(wyr_test::readFile(pdf));
        ASSERT_EQ(read.result, 0);
        EXPECT_EQ(names(PdfBaseFont::getDocumentFonts(read.engine.get())), expected);
        // The second page: its own font and the form's.
        std::set<std::string> second = names(PdfBaseFont::getDocumentFonts(read.engine.get(), 2));
        EXPECT_EQ(second.size(), 2u);
        for (const std::string& name : second)
            EXPECT_TRUE(name.find("Courier-Bold") != std::string::npos
                || name.find("Times-Italic") != std::string::npos)
                << name;
        EXPECT_TRUE(names(PdfBaseFont::getDocumentFonts(read.engine.get(), 3)).empty());
    }
}

TEST(DocumentScan, HandMadeResources)
{
    struct Case {
        const char* what;
        std::string resources;
        std::vector<std::pair<int, std::string>> objects;
        std::set<std::string> fonts;
    } cases[] = {
        {"escaped names, TrueType, other subtypes and fonts without a name",
            "<< /Font << /A 10 0 R /B 11 0 R /C 12 0 R /D 13 0 R /E << /Subtype /Type1 /BaseFont /Direct >> "
            ">> >>",
            {{10, font("TrueType", "Arial#20Bold")}, {11, font("Type0", "Composite")},
                {12, font("Type1", "")}, {13, font("Type1", "Times-Roman")}},
            {"Arial Bold", "Times-Roman"}},
        {"a /Font that is no dictionary", "<< /Font 10 0 R /XObject << /X 11 0 R >> >>",
            {{10, "[1 2 3]"}, {11, form("<< /Font 42 >>")}}, {}},
        {"a form that draws itself and its font", "<< /XObject << /X 10 0 R >> >>",
            {{10, form("<< /Font << /F 11 0 R >> /XObject << /Me 10 0 R /Again 10 0 R >> >>")},
                {11, font("Type1", "Helvetica")}},
            {"Helvetica"}},
        {"resources and XObjects that are references or missing", "11 0 R",
            {{11, "<< /XObject 12 0 R /Font << /F 14 0 R /G 99 0 R >> >>"},
                {12, "<< /Img 13 0 R /Gone 98 0 R >>"},
                {13,
                    "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 0 >>\nstream\n\nendstream"},
                {14, font("Type1", "Courier")}},
            {"Courier"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfText pdf;
        onePage(pdf, c.resources);
        for (const auto& o : c.objects)
            pdf.obj(o.first, o.second);
        pdf.xref("/Root 1 0 R /Size 20");
        Read read(pdf.text);
        ASSERT_EQ(read.result, 0);
        EXPECT_EQ(names(PdfBaseFont::getDocumentFonts(read.engine.get())), c.fonts);
    }
}

TEST(DocumentScan, SharedFontsOnceAndDepthLimitOnLongChainsOfForms)
{
    // 100000 forms, each drawing the next; fonts at levels 40 and 60 below the page,
    // and a font used by every page.
    const int forms = 100000;
    PdfText pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const std::string shared = "/Font << /S 5 0 R >>";
    pdf.obj(3,
        "<< /Type /Page /MediaBox [0 0 100 100] /Resources << " + shared + " /XObject << /X 10 0 R >> >> >>");
    pdf.obj(4, "<< /Type /Page /MediaBox [0 0 100 100] /Resources << " + shared + " >> >>");
    pdf.obj(5, font("Type1", "Shared"));
    pdf.obj(6, font("Type1", "Level40"));
    pdf.obj(7, font("Type1", "Level60"));
    for (int i = 0; i < forms; ++i) {
        const int level = i + 2; // the page is level 1
        std::string resources = "<< ";
        if (level == 40) resources += "/Font << /F 6 0 R >> ";
        if (level == 60) resources += "/Font << /F 7 0 R >> ";
        if (i + 1 < forms) resources += "/XObject << /X " + std::to_string(11 + i) + " 0 R >> ";
        pdf.obj(10 + i, form(resources + ">>"));
    }
    pdf.xref("/Root 1 0 R /Size " + std::to_string(10 + forms));
    Read read(pdf.text);
    ASSERT_EQ(read.result, 0);
    std::unique_ptr<std::map<std::string, PdfEngineRef*>> fonts(
        PdfBaseFont::getDocumentFonts(read.engine.get()));
    EXPECT_EQ(fonts->size(), 2u);
    EXPECT_EQ(fonts->count("Shared"), 1u);
    EXPECT_EQ(fonts->count("Level40"), 1u);
    EXPECT_EQ(fonts->at("Shared")->getNumber(), 5);
}

TEST(DocumentScan, DocumentWithoutPages)
{
    PdfEngine writer{std::string()};
    EXPECT_TRUE(names(PdfBaseFont::getDocumentFonts(&writer)).empty());
    EXPECT_TRUE(names(PdfBaseFont::getDocumentFonts(nullptr, 1)).empty());
}
