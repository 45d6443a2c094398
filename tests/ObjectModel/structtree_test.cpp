// The logical structure tree: elements under reserved numbers, page marks and the
// parent tree, the role map, and a tagged document read by poppler and pikepdf.
#include "ObjectModel/PdfStructElem.h"
#include "ObjectModel/PdfStructTreeRoot.h"

#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfNumber.h"
#include "DocumentFixtures.h"

#include <memory>

using model_test::name;
using model_test::syntax;

namespace {

std::string ref(int number)
{
    return std::to_string(number) + " 0 R";
}

int numberOf(PdfRef* r)
{
    return r->getNumber();
}

// A fresh document for the tree tests.
struct Engine {
    PdfEngine engine{std::string()};
    Engine() { engine.CreatePdf(""); }
    ~Engine() { engine.Clear(); }
    PdfElem* object(int number) { return engine.getPdfObject(number); }
};

} // namespace

TEST(PdfStructTree, RootWithoutElementsIsRegisteredAlone)
{
    Engine doc;
    PdfStructTreeRoot* root = new PdfStructTreeRoot(&doc.engine);
    const int number = numberOf(root->getReference());
    EXPECT_EQ(number, 4) << "reserved at construction";
    EXPECT_EQ(doc.object(number), nullptr);
    EXPECT_EQ(root->getReader(), &doc.engine);
    root->buildTree();
    EXPECT_EQ(doc.object(number), root);
    EXPECT_EQ(syntax(root), "<</Type/StructTreeRoot>>");
    EXPECT_EQ(doc.engine.nextObjectNumber, number + 1);
    root->buildTree(); // a second call registers nothing again
    EXPECT_EQ(doc.engine.nextObjectNumber, number + 1);
}

TEST(PdfStructTree, ElementsBecomeObjectsUnderTheNumbersReservedForThem)
{
    Engine doc;
    PdfStructTreeRoot* root = new PdfStructTreeRoot(&doc.engine);
    PdfStructElem* a = new PdfStructElem(root, name("Sect"));
    PdfStructElem* b = new PdfStructElem(root, name("P"));
    PdfStructElem* c = new PdfStructElem(a, name("Span"));
    const int r = numberOf(root->getReference());
    const int na = numberOf(a->getReference()), nb = numberOf(b->getReference()),
              nc = numberOf(c->getReference());
    EXPECT_EQ(std::vector<int>({na, nb, nc}), std::vector<int>({r + 1, r + 2, r + 3}));
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), a);
    // Until the tree is built each element lives in its parent's /K.
    EXPECT_EQ(syntax(c), "<</S/Span/P" + std::string(" ") + ref(na) + ">>");

    root->buildTree();
    EXPECT_EQ(syntax(root), "<</Type/StructTreeRoot/K[" + ref(na) + " " + ref(nb) + "]>>");
    EXPECT_EQ(syntax(doc.object(na)), "<</S/Sect/P " + ref(r) + "/K[" + ref(nc) + "]>>");
    EXPECT_EQ(syntax(doc.object(nb)), "<</S/P/P " + ref(r) + ">>");
    EXPECT_EQ(syntax(doc.object(nc)), "<</S/Span/P " + ref(na) + ">>");
    EXPECT_EQ(doc.object(na), a);
    EXPECT_EQ(doc.object(nc), c);
}

TEST(PdfStructTree, AnElementMarkedWithAnIdentifierTakesNoChildren)
{
    Engine doc;
    std::unique_ptr<PdfStructTreeRoot> root(new PdfStructTreeRoot(&doc.engine));
    PdfStructElem* leaf = new PdfStructElem(root.get(), name("P"));
    leaf->setPageMark(0, 5);
    const std::string before = syntax(leaf);
    EXPECT_EQ(before, "<</S/P/P " + ref(numberOf(root->getReference())) + "/K 5>>");
    const int next = doc.engine.nextObjectNumber;
    try {
        new PdfStructElem(leaf, name("Span"));
        FAIL() << "accepted";
    } catch (const char* message) {
        EXPECT_STREQ(message, "PdfStructElem::init ::: the parent has another function");
    }
    EXPECT_EQ(syntax(leaf), before);
    EXPECT_EQ(doc.engine.nextObjectNumber, next) << "no number reserved for the refused element";
    // A parent whose /K is something else altogether.
    leaf->Replace(PdfIdentifier::K, new PdfFrame());
    EXPECT_THROW(new PdfStructElem(leaf, name("Span")), const char*);
}

TEST(PdfStructTree, PageMarksFillTheParentTreeInTheirOrder)
{
    Engine doc;
    PdfStructTreeRoot* root = new PdfStructTreeRoot(&doc.engine);
    PdfStructElem* a = new PdfStructElem(root, name("P"));
    PdfStructElem* b = new PdfStructElem(root, name("P"));
    a->setPageMark(3, -1);
    b->setPageMark(3, 0);
    EXPECT_EQ(a->Find(PdfIdentifier::K), nullptr) << "no identifier: /K stays as it was";
    EXPECT_EQ(syntax(b->Find(PdfIdentifier::K)), "0");
    const int next = doc.engine.nextObjectNumber;
    root->buildTree();

    // The page's array, then the parent tree's root, get new numbers.
    EXPECT_EQ(syntax(doc.object(next)),
        "[" + ref(numberOf(a->getReference())) + " " + ref(numberOf(b->getReference())) + "]");
    EXPECT_EQ(syntax(doc.object(next + 1)), "<</Nums[3 " + ref(next) + "]>>");
    EXPECT_EQ(syntax(root->Find(PdfIdentifier::PARENTTREE)), ref(next + 1));
}

TEST(PdfStructTree, SeventyMarkedPagesGiveAParentTreeOfTwoLeaves)
{
    Engine doc;
    PdfStructTreeRoot* root = new PdfStructTreeRoot(&doc.engine);
    PdfStructElem* e = new PdfStructElem(root, name("P"));
    for (int page = 0; page < 70; ++page)
        e->setPageMark(page, -1);
    const int next = doc.engine.nextObjectNumber;
    root->buildTree();
    // 70 arrays, two leaves, the parent tree's root.
    EXPECT_EQ(doc.engine.nextObjectNumber, next + 73);
    EXPECT_EQ(syntax(doc.object(next + 72)), "<</Kids[" + ref(next + 70) + " " + ref(next + 71) + "]>>");
    EXPECT_EQ(syntax(doc.object(next + 71)),
        "<</Limits[64 69]/Nums[64 " + ref(next + 64) + " 65 " + ref(next + 65) + " 66 " + ref(next + 66)
            + " 67 " + ref(next + 67) + " 68 " + ref(next + 68) + " 69 " + ref(next + 69) + "]>>");
}

TEST(PdfStructTree, RoleMapKeepsTheLatestMappingOfARole)
{
    Engine doc;
    std::unique_ptr<PdfStructTreeRoot> root(new PdfStructTreeRoot(&doc.engine));
    root->mapRole(PdfIdentifier("Chapter", false), name("Part"));
    root->mapRole(PdfIdentifier("Note", false), name("P"));
    root->mapRole(PdfIdentifier("Chapter", false), name("Sect"));
    EXPECT_EQ(syntax(root.get()), "<</Type/StructTreeRoot/RoleMap<</Chapter/Sect/Note/P>>>>");
}

// The mark of an element that has children joins them in /K: the children stay in
// the tree and get their reserved objects.
TEST(PdfStructTree, AMarkOnAnElementWithChildrenKeepsThem)
{
    Engine doc;
    PdfStructTreeRoot* root = new PdfStructTreeRoot(&doc.engine);
    PdfStructElem* parent = new PdfStructElem(root, name("Div"));
    PdfStructElem* child = new PdfStructElem(parent, name("P"));
    child->setPageMark(0, 0);
    parent->setPageMark(0, 1);
    PdfStructElem* later = new PdfStructElem(parent, name("P")); // still takes children
    later->setPageMark(0, 2);
    root->buildTree();
    const int nc = numberOf(child->getReference()), nl = numberOf(later->getReference());
    EXPECT_EQ(doc.object(numberOf(parent->getReference())), parent);
    EXPECT_EQ(syntax(parent->Find(PdfIdentifier::K)), "[" + ref(nc) + " 1 " + ref(nl) + "]");
    EXPECT_EQ(doc.object(nc), child);
    EXPECT_EQ(doc.object(nl), later);
}

// Two pages with marked content, a role-mapped element, a parent tree: poppler
// prints the tree, pikepdf follows each page's /StructParents back to the elements
// whose marks it carries.
TEST(PdfStructTreeFile, TaggedDocumentLeadsFromPagesToElements)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdfinfo");
    wyr_test::TempDir dir;
    const std::string path = dir.file("tagged.pdf");
    {
        model_test::TestDoc doc(path);
        PdfStructTreeRoot* root = new PdfStructTreeRoot(&doc.engine);
        root->mapRole(PdfIdentifier("Chapter", false), name("Sect"));
        PdfStructElem* document = new PdfStructElem(root, name("Document"));
        PdfStructElem* chapter = new PdfStructElem(document, name("Chapter"));
        PdfStructElem* para = new PdfStructElem(chapter, name("P"));
        PdfStructElem* figure = new PdfStructElem(chapter, name("Figure"));
        PdfStructElem* second = new PdfStructElem(document, name("P"));
        para->setPageMark(0, 0);
        figure->setPageMark(0, 1);
        second->setPageMark(1, 0);

        for (int page = 0; page < 2; ++page) {
            PdfFrame* dict = new PdfFrame(PdfIdentifier::PAGE);
            dict->Ins(name("StructParents"), new PdfNumber(page));
            std::string content = page == 0 ? "/P <</MCID 0>> BDC 0 0 1 rg 10 10 80 30 re f EMC\n"
                                              "/Figure <</MCID 1>> BDC 1 0 0 rg 10 50 80 30 re f EMC\n"
                                            : "/P <</MCID 0>> BDC 0 g 10 10 80 80 re f EMC\n";
            ASSERT_EQ(doc.addPage(content, new PdfFrame(), 100, 100, dict), 1);
        }
        root->buildTree();
        doc.engine.catalog->Ins(
            PdfIdentifier::STRUCTTREEROOT, new PdfEngineRef(&doc.engine, numberOf(root->getReference()), 0));
        PdfFrame* markInfo = new PdfFrame();
        markInfo->Ins(PdfIdentifier::Marked, new PdfBool(true));
        doc.engine.catalog->Ins(PdfIdentifier::MARKINFO, markInfo);
        ASSERT_EQ(doc.finish(), 1);
    }
    std::string out;
    EXPECT_EQ(wyr_test::run("qpdf --check " + wyr_test::shellQuote(path), &out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;

    out.clear();
    ASSERT_EQ(wyr_test::run("pdfinfo -struct " + wyr_test::shellQuote(path), &out), 0) << out;
    // The role-mapped Chapter shows as the standard type it stands for.
    EXPECT_EQ(out, "Document\n  Sect\n    P (block)\n    Figure\n  P (block)\n");

    if (!wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) return;
    const char* script = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root.StructTreeRoot
assert root.Type == '/StructTreeRoot'
assert root.RoleMap.Chapter == '/Sect'
tree = root.ParentTree
def lookup(node, key):
    if '/Nums' in node:
        nums = node.Nums
        for i in range(0, len(nums), 2):
            if int(nums[i]) == key:
                return nums[i + 1]
        return None
    for kid in node.Kids:
        if kid.Limits[0] <= key <= kid.Limits[1]:
            return lookup(kid, key)
expected = [[('/P', '/Sect'), ('/Figure', '/Sect')], [('/P', '/Document')]]
for index, page in enumerate(pdf.pages):
    marks = lookup(tree, int(page.obj.StructParents))
    assert marks is not None, 'no parent-tree entry for page %d' % index
    assert len(marks) == len(expected[index]), 'page %d has %d marks' % (index, len(marks))
    for mcid, element in enumerate(marks):
        assert int(element.K) == mcid, (index, mcid, element.K)
        parent = element.P
        standard = root.RoleMap.get(parent.S, parent.S)
        assert (element.S, standard) == expected[index][mcid], (index, mcid, element.S, parent.S)
        up = parent
        for _ in range(3):
            if up.objgen == root.objgen:
                break
            up = up.P
        assert up.objgen == root.objgen, 'the chain of parents ends at the root'
)";
    std::string said;
    EXPECT_EQ(model_test::runPython(script, wyr_test::shellQuote(path), &said), 0) << said;
}
