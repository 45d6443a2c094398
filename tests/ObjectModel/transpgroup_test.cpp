// Transparency group attributes: their entries, and pages drawn as transparency
// groups as poppler, MuPDF and Ghostscript render them.
#include "ObjectModel/PdfTranspGroup.h"

#include "ObjectModel/PdfNumber.h"
#include "DocumentFixtures.h"

using model_test::syntax;

TEST(PdfTranspGroup, FlagsAreWrittenWhenSetAndRemovedWhenCleared)
{
    PdfTranspGroup group;
    EXPECT_EQ(syntax(&group), "<</S/Transparency>>");
    EXPECT_TRUE(group.isDictionary());
    group.setKnockout(true);
    group.setIsolated(true);
    EXPECT_EQ(syntax(&group), "<</S/Transparency/K true/I true>>");
    group.setKnockout(true); // set twice: the first value is freed, the place kept
    EXPECT_EQ(syntax(&group), "<</S/Transparency/K true/I true>>");
    group.setKnockout(false);
    EXPECT_EQ(syntax(&group), "<</S/Transparency/I true>>");
    group.setKnockout(false);
    group.setIsolated(false);
    EXPECT_EQ(syntax(&group), "<</S/Transparency>>");
    group.setIsolated(true);
    EXPECT_EQ(syntax(&group), "<</S/Transparency/I true>>");
}

// A red square and, at half opacity, a blue one over it. On the first page the
// group is isolated: the blue square blends with the red. The second page draws both
// inside a knockout group (a form XObject): the blue square knocks the red out and
// blends with the white page alone.
TEST(PdfTranspGroupRendering, GroupPagesRenderWithTheirBlending)
{
    for (const std::string& tool : model_test::renderers())
        WYR_REQUIRE_TOOL(tool);
    wyr_test::TempDir dir;
    const std::string path = dir.file("groups.pdf");
    const std::string squares = "1 0 0 rg 10 10 60 60 re f /Half gs 0 0 1 rg 40 40 50 50 re f\n";
    {
        model_test::TestDoc doc(path);
        auto resources = [&](PdfFrame* xobjects) {
            PdfFrame* half = new PdfFrame(PdfIdentifier::EXTGSTATE);
            half->Ins(PdfIdentifier::ca, new PdfNumber(0.5));
            PdfFrame* states = new PdfFrame();
            states->Ins(model_test::name("Half"), doc.engine.AddToBody(half));
            PdfFrame* r = new PdfFrame();
            r->Ins(PdfIdentifier::EXTGSTATE, states);
            if (xobjects != nullptr) r->Ins(PdfIdentifier::XOBJECT, xobjects);
            return r;
        };
        auto group = [](bool knockout) {
            PdfTranspGroup* g = new PdfTranspGroup();
            g->Ins(model_test::name("CS"), new PdfIdentifier(PdfIdentifier::DEVICERGB));
            g->setIsolated(true);
            g->setKnockout(knockout);
            return g;
        };

        PdfFrame* page = new PdfFrame(PdfIdentifier::PAGE);
        page->Ins(PdfIdentifier("Group", false), group(false));
        ASSERT_EQ(doc.addPage(squares, resources(nullptr), 100, 100, page), 1);

        PdfStream* form = new PdfStream(squares);
        form->Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::XOBJECT));
        form->Ins(PdfIdentifier::SUBTYPE, model_test::name("Form"));
        form->Ins(PdfIdentifier::BBOX, new PdfArr({0, 0, 100, 100}));
        form->Ins(PdfIdentifier("Group", false), group(true));
        form->Ins(PdfIdentifier::RESOURCES, resources(nullptr));
        PdfFrame* xobjects = new PdfFrame();
        xobjects->Ins(model_test::name("Knockout"), doc.engine.AddToBody(form));
        page = new PdfFrame(PdfIdentifier::PAGE);
        page->Ins(PdfIdentifier("Group", false), group(false));
        ASSERT_EQ(doc.addPage("/Knockout Do\n", resources(xobjects), 100, 100, page), 1);
        ASSERT_EQ(doc.finish(), 1);
    }
    std::string out;
    EXPECT_EQ(wyr_test::run("qpdf --check " + wyr_test::shellQuote(path), &out), 0) << out;

    struct Sample {
        int x, y;      // from the top left
        int rgb[2][3]; // blended page, knockout group
    };
    const Sample samples[] = {
        {5, 95, {{255, 255, 255}, {255, 255, 255}}},  // outside both squares
        {20, 80, {{255, 0, 0}, {255, 0, 0}}},         // red alone
        {80, 20, {{128, 128, 255}, {128, 128, 255}}}, // blue alone, over white
        {55, 45, {{128, 0, 128}, {128, 128, 255}}},   // both
    };
    for (const std::string& tool : model_test::renderers()) {
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE(tool + ", page " + std::to_string(page + 1));
            model_test::Raster r = model_test::render(tool, path, page + 1);
            EXPECT_EQ(r.messages, "");
            ASSERT_EQ(r.width, 100);
            ASSERT_EQ(r.height, 100);
            for (const Sample& s : samples) {
                // Poppler draws a knockout group as a plain one: only MuPDF and
                // Ghostscript can show the knockout itself.
                if (tool == "pdftoppm" && page == 1 && &s == &samples[3]) continue;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(r.at(s.x, s.y, c), s.rgb[page][c], 3)
                        << "at " << s.x << "," << s.y << " channel " << c;
            }
        }
    }
}
