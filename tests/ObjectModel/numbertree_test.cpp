// Number trees: the balanced shape written for any number of entries, reading back,
// hostile trees, and a large tree in a file checked by qpdf and pikepdf.
#include "ObjectModel/PdfNumberTree.h"

#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfNumber.h"
#include "DocumentFixtures.h"

#include <functional>
#include <memory>

using model_test::syntax;

namespace {

// What a subtree holds, found by walking it in memory.
struct Span {
    int32_t first = 0;
    int32_t last = 0;
    size_t entries = 0;
};

// Walks the subtree under node: every node holds at most 64 entries or kids, and
// the /Limits of every node but the root are the first and the last key under it.
Span walk(PdfElem* node, bool isRoot, std::map<int, int>* nodesPerDepth, int depth = 0)
{
    Span span;
    PdfFrame* dict = dynamic_cast<PdfFrame*>(PdfEngine::resolve(node));
    if (dict == nullptr) {
        ADD_FAILURE() << "a node is not a dictionary";
        return span;
    }
    ++(*nodesPerDepth)[depth];
    if (PdfArr* nums = dynamic_cast<PdfArr*>(dict->Find(PdfIdentifier::NUMS))) {
        EXPECT_LE(nums->size(), 128);
        EXPECT_EQ(nums->size() % 2, 0);
        span.entries = static_cast<size_t>(nums->size() / 2);
        span.first = static_cast<PdfNumber*>((*nums)[0])->IntValue();
        span.last = static_cast<PdfNumber*>((*nums)[nums->size() - 2])->IntValue();
    } else {
        PdfArr* kids = dynamic_cast<PdfArr*>(dict->Find(PdfIdentifier::KIDS));
        if (kids == nullptr || kids->size() == 0 || kids->size() > 64) {
            ADD_FAILURE() << "a node has neither /Nums nor 1 to 64 kids";
            return span;
        }
        for (int i = 0; i < kids->size(); ++i) {
            Span kid = walk((*kids)[i], false, nodesPerDepth, depth + 1);
            if (i == 0) span.first = kid.first;
            EXPECT_TRUE(i == 0 || kid.first > span.last) << "kids out of key order";
            span.last = kid.last;
            span.entries += kid.entries;
        }
    }
    PdfElem* limits = dict->Find(PdfIdentifier::LIMITS);
    if (isRoot)
        EXPECT_EQ(limits, nullptr);
    else
        EXPECT_EQ(syntax(limits), "[" + std::to_string(span.first) + " " + std::to_string(span.last) + "]");
    return span;
}

// A node registered with engine holding the given entries; returns its reference.
PdfEngineRef* node(PdfEngine& engine, const PdfIdentifier& key, PdfElem* value)
{
    PdfFrame* dict = new PdfFrame();
    dict->Ins(key, value);
    return engine.AddToBody(dict);
}

} // namespace

TEST(PdfNumberTree, WritesABalancedTreeOfAtMost64PerNode)
{
    struct Case {
        int entries;
        int keyStep;
        std::vector<int> nodesPerDepth; // root first
    };
    const Case cases[] = {
        {1, 1, {1}},
        {64, 1, {1}},
        {65, 1, {1, 2}},
        {70, 10, {1, 2}},
        {4096, 1, {1, 64}},
        {4097, 7, {1, 2, 65}},
        {64 * 64 * 64 + 1, 1, {1, 2, 65, 4097}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries");
        PdfEngine engine{std::string()};
        engine.CreatePdf("");
        PdfNumberTree::Items items;
        std::vector<PdfElem*> values;
        for (int i = 0; i < c.entries; ++i) {
            values.push_back(new PdfEngineRef(&engine, 100000 + i, 0));
            items[-5 + i * c.keyStep] = values.back();
        }
        const int before = engine.nextObjectNumber;
        std::unique_ptr<PdfElem> root(PdfNumberTree::writeTree(items, &engine));
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(items.empty()) << "the values belong to the tree";

        std::map<int, int> nodesPerDepth;
        Span all = walk(root.get(), true, &nodesPerDepth);
        EXPECT_EQ(all.entries, static_cast<size_t>(c.entries));
        std::vector<int> shape;
        for (auto& level : nodesPerDepth)
            shape.push_back(level.second);
        EXPECT_EQ(shape, c.nodesPerDepth);
        int registered = 0;
        for (size_t d = 1; d < shape.size(); ++d)
            registered += shape[d];
        EXPECT_EQ(engine.nextObjectNumber - before, registered) << "every node but the root is registered";

        // Reading gives back every key with its own value element.
        PdfNumberTree::Items back;
        PdfNumberTree::readTree(static_cast<PdfFrame*>(root.get()), back);
        ASSERT_EQ(back.size(), static_cast<size_t>(c.entries));
        int i = 0;
        for (auto& item : back) {
            EXPECT_EQ(item.first, -5 + i * c.keyStep);
            EXPECT_EQ(item.second, values[static_cast<size_t>(i)]);
            ++i;
        }
        root.reset();
        engine.Clear();
    }
    PdfNumberTree::Items none;
    EXPECT_EQ(PdfNumberTree::writeTree(none, nullptr), nullptr);
}

TEST(PdfNumberTree, ReadsPairsInOrderAndLeavesKidsOfALeafAlone)
{
    PdfEngine engine{std::string()};
    engine.CreatePdf("");
    PdfIdentifier* a = model_test::name("a");
    PdfIdentifier* b = model_test::name("b");
    PdfArr* nums = new PdfArr(new PdfNumber(1));
    nums->Ins(a);
    nums->Ins(new PdfNumber(1));
    nums->Ins(b);
    nums->Ins(new PdfNumber(2.7));
    nums->Ins(new PdfNilRef());
    PdfFrame root;
    root.Ins(PdfIdentifier::NUMS, engine.AddToBody(nums)); // through a reference
    // Kids beside /Nums are not visited, not even when they would fail.
    root.Ins(PdfIdentifier::KIDS, new PdfArr(new PdfNumber(0)));

    PdfNumberTree::Items out;
    PdfNumberTree::readTree(&root, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], b) << "a later pair replaces an earlier one";
    EXPECT_TRUE(out[2]->isNull());

    PdfNumberTree::readTree(nullptr, out);
    EXPECT_EQ(out.size(), 2u);
    engine.Clear();
}

TEST(PdfNumberTree, HostileTreesFailAndLeaveTheMapAlone)
{
    PdfEngine engine{std::string()};
    engine.CreatePdf("");
    struct Case {
        const char* what;
        std::function<PdfEngineRef*()> make; // the hostile subtree, registered with engine
        const char* message;
    };
    auto registered = [](PdfEngineRef* ref) { return ref; };
    const Case cases[] = {
        {"a kid that is its own parent",
            [&] {
                PdfEngineRef* self = engine.getPdfIndirectReference();
                PdfFrame* dict = new PdfFrame();
                dict->Ins(PdfIdentifier::KIDS, new PdfArr(new PdfEngineRef(&engine, self->getNumber(), 0)));
                engine.AddToBody(dict, self);
                return self;
            },
            "PdfNumberTree::iterateItems ::: a node appears twice in the tree"},
        {"/Nums of odd length",
            [&] {
                PdfArr* nums = new PdfArr({1, 2, 3});
                return registered(
                    node(engine, PdfIdentifier::KIDS, new PdfArr(node(engine, PdfIdentifier::NUMS, nums))));
            },
            "PdfNumberTree::iterateItems ::: /Nums has an odd number of elements"},
        {"depth 100000",
            [&] {
                PdfEngineRef* below = node(engine, PdfIdentifier::NUMS, new PdfArr({1, 1}));
                for (int i = 0; i < 100000; ++i)
                    below = node(engine, PdfIdentifier::KIDS, new PdfArr(below));
                return registered(below);
            },
            "PdfNumberTree::iterateItems ::: the tree is too deep"},
        {"a kid that is a number",
            [&] { return registered(node(engine, PdfIdentifier::KIDS, new PdfArr({5}))); },
            "PdfNumberTree::iterateItems ::: a kid is not a dictionary"},
        {"a kid that names no object",
            [&] {
                return registered(
                    node(engine, PdfIdentifier::KIDS, new PdfArr(new PdfEngineRef(&engine, 999999, 0))));
            },
            "PdfNumberTree::iterateItems ::: a kid is not a dictionary"},
        {"a key that is a name",
            [&] {
                PdfArr* nums = new PdfArr(model_test::name("one"));
                nums->Ins(new PdfNumber(1));
                return registered(node(engine, PdfIdentifier::NUMS, nums));
            },
            "PdfNumberTree::iterateItems ::: a key of /Nums is not a number"},
        {"/Kids that is a dictionary",
            [&] { return registered(node(engine, PdfIdentifier::KIDS, new PdfFrame())); },
            "PdfNumberTree::iterateItems ::: /Kids is not an array"},
        {"/Nums that is a number",
            [&] { return registered(node(engine, PdfIdentifier::NUMS, new PdfNumber(4))); },
            "PdfNumberTree::iterateItems ::: /Nums is not an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A sound leaf before the hostile subtree: its pairs must not reach the map.
        PdfFrame root;
        PdfArr* kids = new PdfArr(node(engine, PdfIdentifier::NUMS, new PdfArr({7, 7})));
        root.Ins(PdfIdentifier::KIDS, kids);
        kids->Ins(c.make());
        PdfNumberTree::Items out;
        PdfElem* mark = &root;
        out[42] = mark;
        try {
            PdfNumberTree::readTree(&root, out);
            ADD_FAILURE() << "accepted";
        } catch (const char* message) {
            EXPECT_STREQ(message, c.message);
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[42], mark);
    }
    engine.Clear();
}

// The depth limit itself: a leaf exactly MAX_DEPTH levels below the root is read,
// one a level deeper refused.
TEST(PdfNumberTree, ReadsToTheDepthLimitAndNoDeeper)
{
    PdfEngine engine{std::string()};
    engine.CreatePdf("");
    for (const int depth : {PdfNumberTree::MAX_DEPTH, PdfNumberTree::MAX_DEPTH + 1}) {
        SCOPED_TRACE(depth);
        // depth - 1 registered nodes of one kid each between the root and the leaf.
        PdfEngineRef* below = node(engine, PdfIdentifier::NUMS, new PdfArr({5, 6}));
        for (int level = 1; level < depth; ++level)
            below = node(engine, PdfIdentifier::KIDS, new PdfArr(below));
        PdfFrame root;
        root.Ins(PdfIdentifier::KIDS, new PdfArr(below));
        PdfNumberTree::Items out;
        std::string refusal;
        try {
            PdfNumberTree::readTree(&root, out);
        } catch (const char* message) {
            refusal = message;
        }
        if (depth == PdfNumberTree::MAX_DEPTH) {
            EXPECT_EQ(refusal, "");
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(syntax(out[5]), "6");
        } else {
            EXPECT_EQ(refusal, "PdfNumberTree::iterateItems ::: the tree is too deep");
            EXPECT_TRUE(out.empty());
        }
    }
    engine.Clear();
}

// 4097 page labels, the tree of 65 leaves under two intermediate nodes, in a file.
TEST(PdfNumberTreeFile, ManyEntriesPassQpdfAndReadBack)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    const int entries = 4097;
    {
        model_test::TestDoc doc(dir.file("labels.pdf"));
        PdfNumberTree::Items items;
        for (int i = 0; i < entries; ++i) {
            PdfFrame* label = new PdfFrame();
            label->Ins(PdfIdentifier::S, model_test::name("D"));
            label->Ins(model_test::name("St"), new PdfNumber(i + 1));
            items[3 * i] = doc.engine.AddToBody(label);
        }
        doc.engine.catalog->Ins(model_test::name("PageLabels"),
            doc.engine.AddToBody(PdfNumberTree::writeTree(items, &doc.engine)));
        ASSERT_EQ(doc.addPage("", new PdfFrame(), 100, 100), 1);
        ASSERT_EQ(doc.finish(), 1);
    }
    const std::string path = dir.file("labels.pdf");
    std::string out;
    EXPECT_EQ(wyr_test::run("qpdf --check " + wyr_test::shellQuote(path), &out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;

    // Our own reader gives back the same pairs.
    PdfEngine reader(wyr_test::readFile(path));
    ASSERT_EQ(reader.ReadPDF(), 0);
    PdfNumberTree::Items back;
    PdfFrame* tree = dynamic_cast<PdfFrame*>(
        PdfEngine::resolve(reader.catalog->Find(PdfIdentifier("PageLabels", false))));
    ASSERT_NE(tree, nullptr);
    PdfNumberTree::readTree(tree, back);
    ASSERT_EQ(back.size(), static_cast<size_t>(entries));
    int i = 0;
    for (auto& item : back) {
        EXPECT_EQ(item.first, 3 * i);
        PdfFrame* label = dynamic_cast<PdfFrame*>(PdfEngine::resolve(item.second));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(syntax(label->Find(PdfIdentifier("St", false))), std::to_string(i + 1));
        ++i;
    }
    reader.Clear();
    if (!wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) return;
    // pikepdf walks the file's tree: limits against kids, and every pair.
    const char* script = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
pairs = []
def walk(node, root):
    if '/Nums' in node:
        nums = node.Nums
        keys = [int(nums[i]) for i in range(0, len(nums), 2)]
        for i in range(0, len(nums), 2):
            pairs.append((int(nums[i]), int(nums[i + 1].St)))
    else:
        spans = [walk(k, False) for k in node.Kids]
        keys = [spans[0][0], spans[-1][1]]
    if not root and [int(x) for x in node.Limits] != [keys[0], keys[-1]]:
        sys.exit('limits %s against %s..%s' % (list(node.Limits), keys[0], keys[-1]))
    if root and '/Limits' in node:
        sys.exit('root with limits')
    return keys[0], keys[-1]
walk(pdf.Root.PageLabels, True)
if pairs != [(3 * i, i + 1) for i in range(4097)]:
    sys.exit('pairs differ: %d read' % len(pairs))
)";
    std::string said;
    EXPECT_EQ(model_test::runPython(script, wyr_test::shellQuote(path), &said), 0) << said;
}
