// The page tree reader: document order, normalisation of the tree, inherited
// attributes, the default media box, page lookups, and trees that cannot be walked.
#include "Engine/PdfEngine.h"
#include "Engine/PdfPageSet.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"

#include "ReaderFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using reader_fixture::PdfText;
using reader_fixture::Read;
using reader_fixture::text;


std::string entry(PdfFrame* d, const PdfIdentifier& key)
{
    return d == nullptr ? "<no dict>" : text(d->Find(key));
}

// Catalog 1 with /Pages 2; the rest as given; a classic table.
std::string document(const std::vector<std::pair<int, std::string>>& objects)
{
    PdfText p;
    p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (const auto& o : objects)
        p.obj(o.first, o.second);
    p.xref("/Size 20 /Root 1 0 R");
    return p.text;
}

TEST(ReaderPages, DocumentOrderCountAndTypes)
{
    Read r(document({
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 99 >>"},
        {3, "<< /Kids [5 0 R 6 0 R] /Count 2 >>"},
        {4, "<< /Type /Wrong >>"},
        {5, "<< >>"},
        {6, "<< /MediaBox [0 0 10 20] >>"},
    }));
    ASSERT_EQ(r.result, 0);
    PdfPageSet* set = r.engine->pageSet;
    ASSERT_EQ(set->size(), 3);
    EXPECT_EQ(set->getPageN(1), r.dict(5));
    EXPECT_EQ(set->getPageN(2), r.dict(6));
    EXPECT_EQ(set->getPageN(3), r.dict(4));
    EXPECT_EQ(set->getPageN(0), nullptr);
    EXPECT_EQ(set->getPageN(4), nullptr);
    EXPECT_EQ(set->getPageOrigRef(0), nullptr);
    ASSERT_NE(set->getPageOrigRef(1), nullptr);
    EXPECT_EQ(set->getPageOrigRef(1)->getNumber(), 5);
    EXPECT_EQ(entry(r.dict(2), PdfIdentifier::COUNT), "3");
    EXPECT_EQ(entry(r.dict(3), PdfIdentifier::COUNT), "2"); // only the root's is rewritten
    EXPECT_EQ(entry(r.dict(3), PdfIdentifier::TYPE), "/Pages");
    EXPECT_EQ(entry(r.dict(4), PdfIdentifier::TYPE), "/Page");
    EXPECT_EQ(entry(r.dict(5), PdfIdentifier::TYPE), "/Page");
    // Default and own media boxes.
    EXPECT_EQ(entry(r.dict(5), PdfIdentifier::MEDIABOX), "[0 0 612 792]");
    EXPECT_EQ(entry(r.dict(6), PdfIdentifier::MEDIABOX), "[0 0 10 20]");

    // readPages again changes nothing; reReadPages lists the same pages.
    set->readPages();
    EXPECT_EQ(set->size(), 3);
    set->reReadPages();
    ASSERT_EQ(set->size(), 3);
    EXPECT_EQ(set->getPageN(3), r.dict(4));
}

TEST(ReaderPages, DirectKidCutsTheRestOfTheNode)
{
    Read r(document({
        {2, "<< /Type /Pages /Kids [3 0 R << /Type /Page >> 4 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /MediaBox null >>"},
        {4, "<< /Type /Page >>"},
    }));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.engine->pageSet->size(), 1);
    EXPECT_EQ(entry(r.dict(2), PdfIdentifier::KIDS), "[3 0 R]");
    EXPECT_EQ(entry(r.dict(3), PdfIdentifier::MEDIABOX), "[0 0 612 792]");
}

TEST(ReaderPages, PagesInheritFromTheirAncestors)
{
    Read r(document({
        {2,
            "<< /Type /Pages /Kids [3 0 R 6 0 R] /MediaBox [0 0 300 400] /Rotate 90 /Resources 9 0 R /Foo 1 "
            ">>"},
        {3, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Rotate 180 /CropBox [1 1 2 2] >>"},
        {4, "<< /Type /Page >>"},
        {5, "<< /Type /Page /Rotate 0 /MediaBox [0 0 5 5] >>"},
        {6, "<< /Type /Page /Resources null >>"},
        {9, "<< /ProcSet [/PDF] >>"},
    }));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.engine->pageSet->size(), 3);
    PdfFrame* p4 = r.dict(4);
    EXPECT_EQ(entry(p4, PdfIdentifier::MEDIABOX), "[0 0 300 400]");
    EXPECT_EQ(entry(p4, PdfIdentifier::ROTATE), "180");
    EXPECT_EQ(entry(p4, PdfIdentifier::CROPBOX), "[1 1 2 2]");
    EXPECT_EQ(entry(p4, PdfIdentifier::RESOURCES), "9 0 R");
    EXPECT_EQ(p4->Find(PdfIdentifier("Foo", false)), nullptr); // not inheritable
    PdfFrame* p5 = r.dict(5);
    EXPECT_EQ(entry(p5, PdfIdentifier::ROTATE), "0");
    EXPECT_EQ(entry(p5, PdfIdentifier::MEDIABOX), "[0 0 5 5]");
    PdfFrame* p6 = r.dict(6);
    EXPECT_EQ(entry(p6, PdfIdentifier::RESOURCES), "9 0 R"); // a null value counts as absent
    EXPECT_EQ(entry(p6, PdfIdentifier::ROTATE), "90");
    EXPECT_EQ(p6->Find(PdfIdentifier::CROPBOX), nullptr);
    // The shared values are freed once: Clear (in ~Read) under the sanitizers.
}

TEST(ReaderPages, TreeWithoutPagesIsEmpty)
{
    Read r(document({{2, "<< /Type /Pages /Kids [] /Count 4 >>"}}));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.engine->pageSet->size(), 0);
    EXPECT_EQ(r.engine->pageSet->getPageN(1), nullptr);
    EXPECT_EQ(entry(r.dict(2), PdfIdentifier::COUNT), "0");
}

TEST(ReaderPages, RootThatIsItselfAPage)
{
    Read r(document({{2, "<< /Type /Page >>"}}));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.engine->pageSet->size(), 1);
    EXPECT_EQ(r.engine->pageSet->getPageN(1), r.dict(2));
}

TEST(ReaderPages, InsertPage)
{
    Read r(document({
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /Type /Page >>"},
        {5, "<< /Type /Page >>"},
    }));
    ASSERT_EQ(r.result, 0);
    PdfPageSet* set = r.engine->pageSet;
    PdfEngineRef first(r.engine.get(), 5, 0);
    PdfEngineRef last(r.engine.get(), 5, 0);
    set->insertPage(1, &first);
    set->insertPage(9, &last);
    ASSERT_EQ(set->size(), 4);
    EXPECT_EQ(set->getPageOrigRef(1), &first);
    EXPECT_EQ(set->getPageN(2), r.dict(3));
    EXPECT_EQ(set->getPageOrigRef(4), &last);
    EXPECT_EQ(set->getPageN(4), r.dict(5));
}

TEST(ReaderPages, LazyModeDescendsByCount)
{
    // A tree whose walk finds no page (the only kid is direct), then pages supplied
    // through insertPage: found by descent or remembered.
    Read r(document({
        {2, "<< /Type /Pages /Kids [<< >>] >>"},
        {3, "<< /Type /Page >>"},
    }));
    ASSERT_EQ(r.result, 0);
    PdfPageSet* set = r.engine->pageSet;
    EXPECT_EQ(set->size(), 0);
    PdfEngineRef ref(r.engine.get(), 3, 0);
    set->insertPage(1, &ref);
    EXPECT_EQ(set->size(), 1);
    // The index is known from insertPage: the lazy lookup answers null, never fails.
    EXPECT_EQ(set->getPageOrigRef(1), nullptr);
    EXPECT_EQ(set->getPageN(1), nullptr);
    // A descent beyond the tree's pages fails instead of looping.
    EXPECT_THROW(set->getSinglePage(5), const char*);
}

TEST(ReaderPages, TreesThatCannotBeWalkedFailTheRead)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> objects;
    } cases[] = {
        {"kid is its own parent", {{2, "<< /Type /Pages /Kids [2 0 R] >>"}}},
        {"loop through a child", {{2, "<< /Kids [3 0 R] >>"}, {3, "<< /Kids [2 0 R] >>"}}},
        {"page listed twice", {{2, "<< /Kids [3 0 R 3 0 R] >>"}, {3, "<< /Type /Page >>"}}},
        {"kid names an object that was not read", {{2, "<< /Kids [3 0 R 7 0 R] >>"}, {3, "<< >>"}}},
        {"kid beyond the table", {{2, "<< /Kids [3000000 0 R] >>"}}},
        {"kid that is not a dictionary", {{2, "<< /Kids [3 0 R] >>"}, {3, "[1 2]"}}},
        {"/Kids that is not an array", {{2, "<< /Kids 5 >>"}}},
        {"/Pages that is not a dictionary", {{2, "(pages)"}}},
        {"/Pages missing", {}},
    };
    for (const Case& c : cases) {
        Read r(document(c.objects));
        EXPECT_EQ(r.result, -1) << c.what;
    }
    // A catalog without /Pages, or a trailer without /Root.
    PdfText p;
    p.obj(1, "<< /Type /Catalog >>");
    p.xref("/Size 2 /Root 1 0 R");
    EXPECT_EQ(Read(p.text).result, -1);
    PdfText q;
    q.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    q.obj(2, "<< /Type /Page >>");
    q.xref("/Size 3");
    EXPECT_EQ(Read(q.text).result, -1);
}

TEST(ReaderPages, DeepTreeIsCut)
{
    // 300 nested intermediate nodes, each the only kid of the one before.
    std::vector<std::pair<int, std::string>> objects;
    for (int n = 2; n < 302; ++n)
        objects.push_back({n, "<< /Kids [" + std::to_string(n + 1) + " 0 R] >>"});
    objects.push_back({302, "<< /Type /Page >>"});
    Read r(document(objects));
    EXPECT_EQ(r.result, -1);
}

} // namespace
