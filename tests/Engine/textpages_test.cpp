// Text pages and the resource registries: the content and layout of the pages,
// names and numbers handed out, and the finished file as qpdf and pdftotext read it.
#include "Engine/PdfEngine.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/PdfDocFontInfo.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include "TestSupport.h"

namespace {

using wyr_test::run;
using wyr_test::shellQuote;

struct Doc {
    PdfEngine engine{std::string()};
    std::string path;
    explicit Doc(const std::string& file) : path(file)
    {
        engine.CreatePdf("");
        EXPECT_EQ(engine.StartToPDF(toWStr(path)), 1);
    }
    ~Doc() { engine.Clear(); }
    // The page dictionaries in /Kids order.
    std::vector<PdfFrame*> pages()
    {
        std::vector<PdfFrame*> out;
        PdfArr* kids = static_cast<PdfArr*>(engine.pageTree->Find(PdfIdentifier::KIDS));
        for (int i = 0; i < kids->size(); ++i)
            out.push_back(static_cast<PdfFrame*>(PdfEngine::resolve((*kids)[i])));
        return out;
    }
    std::string syntax(PdfElem* e)
    {
        std::string out;
        e->producePdfCharacterSequence(&out, &engine);
        return out;
    }
};

TEST(TextPages, PlaceholderPagesAreRegisteredNotWritten)
{
    wyr_test::TempDir dir;
    Doc doc(dir.file("a.pdf"));
    ASSERT_EQ(doc.engine.AppendPage(std::string()), 0);
    ASSERT_EQ(doc.engine.AppendPage("a (b) \\c"), 0);
    const std::vector<PdfFrame*> pages = doc.pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(doc.syntax(doc.engine.pageTree->Find(PdfIdentifier::COUNT)), "2");
    // Nothing is written before the next page or the end.
    EXPECT_EQ(doc.engine.writer.bytesWritten(), 15u);
    const std::string empty = doc.syntax(PdfEngine::resolve(pages[0]->Find(PdfIdentifier::CONTENTS)));
    EXPECT_EQ(empty, "<</Length 5>>stream\nBT\nET\nendstream");
    const std::string text = doc.syntax(PdfEngine::resolve(pages[1]->Find(PdfIdentifier::CONTENTS)));
    EXPECT_NE(text.find("stream\nBT\n200 600 Td\n/F1 12 Tf\n(a \\(b\\) \\\\c) Tj\nET\nendstream"),
        std::string::npos)
        << text;
    const std::string page = doc.syntax(pages[1]);
    EXPECT_EQ(page.find("/Type/Page"), page.find("/Type"));
    EXPECT_LT(page.find("/Contents"), page.find("/MediaBox[0 0 595 842]"));
    EXPECT_LT(page.find("/MediaBox"), page.find("/Resources"));
    EXPECT_LT(page.find("/Resources"), page.find("/Parent"));
    EXPECT_EQ(doc.syntax(PdfEngine::resolve(pages[1]->Find(PdfIdentifier::RESOURCES))), "<</ProcSet[/PDF]>>");
}

TEST(TextPages, TextInAFontReadBackByReaders)
{
    if (!wyr_test::readerAvailable("qpdf") || !wyr_test::readerAvailable("pdftotext")) return;
    wyr_test::TempDir dir;
    const std::string pdf = dir.file("t.pdf");
    {
        Doc doc(pdf);
        PdfFrame* font = new PdfFrame(PdfIdentifier::FONT);
        font->Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier("Type1", false));
        font->Ins(PdfIdentifier::BASEFONT, new PdfIdentifier("Helvetica", false));
        PdfEngineRef* ref = doc.engine.AddToBody(font);
        ASSERT_EQ(doc.engine.AppendPage("Hello (there) \\o/",
                      new PdfEngineRef(&doc.engine, ref->getNumber(), 0), "F7", 72, 700, 14),
            0);
        PdfElem::release(ref);
        const PdfFrame* page = doc.pages()[0];
        PdfStream* contents = static_cast<PdfStream*>(
            PdfEngine::resolve(const_cast<PdfFrame*>(page)->Find(PdfIdentifier::CONTENTS)));
        EXPECT_NE(doc.syntax(contents).find("/FlateDecode"), std::string::npos);
        ASSERT_EQ(doc.engine.EndToPDF(), 1);
    }
    std::string out;
    EXPECT_EQ(run("qpdf --check " + shellQuote(pdf), &out), 0) << out;
    ASSERT_EQ(run("pdftotext " + shellQuote(pdf) + " -", &out), 0) << out;
    EXPECT_NE(out.find("Hello (there) \\o/"), std::string::npos) << out;
    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + shellQuote(pdf) + " -", &out), 0);
    EXPECT_NE(out.find("72 700 Td\n/F7 14 Tf\n"), std::string::npos) << out;
}

// Fonts: one record and one reserved number per font, F0 then F1.
TEST(Registries, FontRecords)
{
    const std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!wyr_test::fileExists(regular) || !wyr_test::fileExists(bold))
        GTEST_SKIP() << "DejaVuSans not installed (Debian package fonts-dejavu-core)";
    wyr_test::TempDir dir;
    Doc doc(dir.file("f.pdf"));
    PdfEngine& e = doc.engine;
    std::vector<unsigned char> none;
    // Not cached: the records own their fonts and delete them with the engine.
    PdfBaseFont* a = PdfBaseFont::Create(regular, "Identity-H", false, false, none, nullptr);
    PdfBaseFont* b = PdfBaseFont::Create(bold, "Identity-H", false, false, none, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int before = e.nextObjectNumber;
    PdfDocFontInfo* first = e.addSimple(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(e.addSimple(a), first);
    EXPECT_EQ(e.nextObjectNumber, before + 1);
    EXPECT_EQ(first->getFontName()->getContent(), "/F0");
    PdfDocFontInfo* second = e.addSimple(b);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getFontName()->getContent(), "/F1");
    EXPECT_EQ(e.nextObjectNumber, before + 2);

    // addFont refuses a font the document has already; that font stays its record's
    // (the record still uses it, and deletes it once, with the engine).
    EXPECT_THROW(e.addFont(a, "F7", true), const char*);
    EXPECT_THROW(e.addFont(b, "F8", false), const char*);
    EXPECT_EQ(first->getBaseFont(), a);
    EXPECT_EQ(a->getFontType(), second->getBaseFont()->getFontType());
    EXPECT_EQ(e.nextObjectNumber, before + 2);
}

TEST(Registries, NamesAndNumbers)
{
    wyr_test::TempDir dir;
    Doc doc(dir.file("r.pdf"));
    PdfEngine& e = doc.engine;

    // Patterns: one name per pattern.
    PdfPatPaint* p1 = reinterpret_cast<PdfPatPaint*>(0x10);
    PdfPatPaint* p2 = reinterpret_cast<PdfPatPaint*>(0x20);
    PdfIdentifier* n1 = e.addSimplePattern(p1);
    EXPECT_EQ(n1->getContent(), "/P0");
    EXPECT_EQ(e.addSimplePattern(p1), n1);
    EXPECT_EQ(e.addSimplePattern(p2)->getContent(), "/P1");

    // Colour spaces: a new name each time.
    PdfIdentifier* cs0 = e.getColorSpaceName();
    PdfIdentifier* cs1 = e.getColorSpaceName();
    EXPECT_EQ(cs0->getContent(), "/CS0");
    EXPECT_EQ(cs1->getContent(), "/CS1");
    EXPECT_NE(cs0, cs1);
    PdfElem::release(cs0);
    PdfElem::release(cs1);

    // Graphics states: GS1 again once the first has been written with its page.
    std::pair<PdfIdentifier*, PdfEngineRef*> gs;
    PdfFrame* state = new PdfFrame(PdfIdentifier::EXTGSTATE);
    e.addSimpleExtGstate(state, gs);
    EXPECT_EQ(gs.first->getContent(), "/GS1");
    std::pair<PdfIdentifier*, PdfEngineRef*> again;
    e.addSimpleExtGstate(state, again);
    EXPECT_EQ(again, gs);
    ASSERT_EQ(e.AppendPage(std::string()), 0);
    ASSERT_EQ(e.CurrentPageToPDF(), 1);
    EXPECT_TRUE(e.extGStates.empty());
    e.addSimpleExtGstate(new PdfFrame(PdfIdentifier::EXTGSTATE), gs);
    EXPECT_EQ(gs.first->getContent(), "/GS1");

    // Page references: reserved on demand, nulls before a later page.
    EXPECT_THROW(e.getPageReference(0), const char*);
    PdfEngineRef* third = e.getPageReference(3);
    ASSERT_EQ(e.pageRefs.size(), 3u);
    EXPECT_EQ(e.pageRefs[0], nullptr);
    EXPECT_EQ(e.pageRefs[1], nullptr);
    EXPECT_EQ(e.getPageReference(3), third);
    PdfEngineRef* firstPage = e.getPageReference(1);
    EXPECT_GT(firstPage->getNumber(), third->getNumber());
    EXPECT_EQ(e.getCurrentPage(), firstPage);
    EXPECT_EQ(e.BlankPage(0, 0), 0);
}

} // namespace
