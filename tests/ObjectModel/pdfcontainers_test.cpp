// Arrays, rectangles, dictionaries and page resources: blank rules, key order,
// ownership of values and values shared between dictionaries.
#include "ObjectModel/PageResources.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRectangle.h"
#include "ObjectModel/PdfRef.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace model_test;

PdfIdentifier name(const char* n)
{
    return PdfIdentifier(n, true);
}

TEST(Arrays, SerialisationBlankRules)
{
    struct Case {
        std::function<PdfArr*()> make;
        const char* text;
    } cases[] = {
        {[] { return new PdfArr(); }, "[]"},
        {[] {
             return new PdfArr({0, 0, 595, 842});
         },
            "[0 0 595 842]"},
        {[] {
             return new PdfArr({0.5f, 1.0f});
         },
            "[0.5 1.]"},
        {[] {
             auto* a = new PdfArr(new PdfIdentifier(PdfIdentifier::PDF));
             a->Ins(new PdfIdentifier("ImageB", true));
             return a;
         },
            "[/PDF/ImageB]"},
        {[] {
             auto* a = new PdfArr(new PdfIdentifier("ICCBased", true));
             a->Ins(new PdfEngineRef(nullptr, 5, 0));
             return a;
         },
            "[/ICCBased 5 0 R]"},
        {[] {
             auto* a = new PdfArr(new PdfEngineRef(nullptr, 3, 0));
             a->Ins(new PdfEngineRef(nullptr, 4, 0));
             return a;
         },
            "[3 0 R 4 0 R]"},
        {[] {
             auto* a = new PdfArr(static_cast<PdfElem*>(nullptr));
             a->Ins(new PdfNumber(5));
             return a;
         },
            "[null 5]"},
        {[] {
             auto* a = new PdfArr(new PdfNumber(5));
             a->Ins(static_cast<PdfElem*>(nullptr));
             return a;
         },
            "[5 null]"},
        {[] {
             auto* a = new PdfArr(new PdfBool(true));
             a->Ins(new PdfNilRef());
             a->Ins(new PdfArr());
             a->Ins(new PdfFrame());
             a->Ins(new PdfBool(false));
             return a;
         },
            "[true null[]<<>> false]"},
        {[] {
             auto* a = new PdfArr(new PdfArr({1, 2}));
             a->Ins(new PdfArr({3}));
             a->Ins({-4, 5});
             return a;
         },
            "[[1 2][3] -4 5]"},
        {[] {
             return new PdfArr(std::vector<int>{7, 8});
         },
            "[7 8]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<PdfArr> a(c.make());
        EXPECT_EQ(a->getType(), PdfElem::ELEM_ARRAY);
        EXPECT_EQ(written(*a), c.text);
    }
    EXPECT_EQ(PdfArr().producePdfCharacterSequence(), "[]");
    PdfArr display({1, 2});
    display.Ins(new PdfIdentifier(PdfIdentifier::TYPE));
    EXPECT_EQ(display.producePdfCharacterSequence(), "[1, 2, /Type]");
}

TEST(Arrays, SlotsRemoveAndHas)
{
    PdfArr a({1, 2, 3});
    ASSERT_EQ(a.size(), 3);
    std::unique_ptr<PdfElem> second(a[1]);
    a.remove(1);
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(written(a), "[1 3]");
    std::unique_ptr<PdfElem> replaced(a[0]);
    a[0] = new PdfNumber(9);
    EXPECT_EQ(written(a), "[9 3]");

    PdfArr filters(new PdfIdentifier("ASCIIHexDecode", true));
    EXPECT_FALSE(filters.Has(&PdfIdentifier::FLATEDECODE));
    filters.Ins(new PdfIdentifier("FlateDecode", true));
    EXPECT_TRUE(filters.Has(&PdfIdentifier::FLATEDECODE));
    EXPECT_FALSE(filters.Has(&PdfIdentifier::DCTDECODE));
    // Same text, other type: no match.
    PdfLiteral literal(PdfElem::ELEM_STRING, "/FlateDecode");
    EXPECT_FALSE(filters.Has(&literal));
    PdfArr withNull(static_cast<PdfElem*>(nullptr));
    EXPECT_FALSE(withNull.Has(&PdfIdentifier::TYPE));
}

TEST(Arrays, DeleteElementsWithThemselves)
{
    int deaths = 0;
    {
        PdfArr outer(new Probe(1, &deaths));
        PdfArr* inner = new PdfArr(new Probe(2, &deaths));
        outer.Ins(inner);
        outer.Ins(static_cast<PdfElem*>(nullptr));
    }
    EXPECT_EQ(deaths, 2);
}

TEST(Rectangles, CoordinatesRotationAndMargins)
{
    PdfRectangle r(10, 20, 300, 400, 90);
    EXPECT_EQ(r.left(), 20);
    EXPECT_EQ(r.bottom(), 10);
    EXPECT_EQ(r.right(), 400);
    EXPECT_EQ(r.top(), 300);
    EXPECT_EQ(r.width(), 380);
    EXPECT_EQ(r.height(), 290);
    EXPECT_EQ(written(r), "[20. 10. 400. 300.]");
    EXPECT_EQ(PdfRectangle(10, 20, 300, 400, 270).left(), 20);
    for (int rotation : {0, 180, -90, 360}) {
        PdfRectangle same(10, 20, 300, 400, rotation);
        EXPECT_EQ(written(same), "[10. 20. 300. 400.]") << rotation;
    }
    EXPECT_EQ(r.left(5), 25);
    EXPECT_EQ(r.bottom(5), 15);
    EXPECT_EQ(r.right(5), 395);
    EXPECT_EQ(r.top(5), 295);

    std::unique_ptr<PdfRectangle> turned(PdfRectangle(595, 842).rotate());
    EXPECT_EQ(turned->right(), 842);
    EXPECT_EQ(turned->top(), 595);
    EXPECT_EQ(written(*turned), "[0. 0. 842. 595.]");
    EXPECT_EQ(written(PdfRectangle(595.5, 842, 0)), "[0. 0. 595.5 842.]");

    PdfIdentifier extra("X", true);
    EXPECT_FALSE(r.Ins(&extra));
    EXPECT_EQ(r.size(), 4);
    PdfRectangle empty(static_cast<myRec*>(nullptr));
    EXPECT_EQ(written(empty), "[]");
    EXPECT_EQ(empty.width(), 0);
}

TEST(Dictionaries, SerialisationBlankRulesAndNesting)
{
    struct Case {
        std::function<PdfFrame*()> make;
        const char* text;
    } cases[] = {
        {[] { return new PdfFrame(); }, "<<>>"},
        {[] {
             auto* f = new PdfFrame(PdfIdentifier::FONT);
             f->Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier("Type0", true));
             return f;
         },
            "<</Type/Font/Subtype/Type0>>"},
        {[] {
             auto* f = new PdfFrame(PdfIdentifier::PAGE);
             f->Ins(PdfIdentifier::PARENT, new PdfEngineRef(nullptr, 1, 0));
             f->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, 595, 842}));
             return f;
         },
            "<</Type/Page/Parent 1 0 R/MediaBox[0 0 595 842]>>"},
        {[] {
             auto* f = new PdfFrame();
             f->Ins(PdfIdentifier::COUNT, new PdfNumber(3));
             f->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::FLATEDECODE));
             f->Ins(PdfIdentifier::KIDS, new PdfArr(new PdfEngineRef(nullptr, 3, 0)));
             f->Ins(PdfIdentifier::RESOURCES, new PdfFrame());
             f->Ins(PdfIdentifier::INTERPOLATE, new PdfBool(true));
             f->Ins(PdfIdentifier::DECODE, new PdfNilRef());
             f->Ins(PdfIdentifier::TITLE, new PdfLiteral(PdfElem::ELEM_STRING, "(x)"));
             return f;
         },
            "<</Count 3/Filter/FlateDecode/Kids[3 0 R]/Resources<<>>/Interpolate true/Decode "
            "null/Title(x)>>"},
        {[] {
             auto* inner = new PdfFrame();
             inner->Ins(PdfIdentifier::XOBJECT, new PdfFrame());
             auto* f = new PdfFrame();
             f->Ins(PdfIdentifier::RESOURCES, inner);
             f->Ins(PdfIdentifier::ROTATE, new PdfNumber(-90));
             return f;
         },
            "<</Resources<</XObject<<>>>>/Rotate -90>>"},
        // A null value is written as the PDF null, never dereferenced.
        {[] {
             auto* f = new PdfFrame();
             f->Ins(PdfIdentifier::PREV, nullptr);
             f->Ins(PdfIdentifier::SIZE, new PdfNumber(4));
             return f;
         },
            "<</Prev null/Size 4>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<PdfFrame> f(c.make());
        EXPECT_EQ(f->getType(), PdfElem::ELEM_DICTIONARY);
        EXPECT_EQ(written(*f), c.text);
    }
    PdfFrame font(PdfIdentifier::FONT);
    EXPECT_EQ(font.producePdfCharacterSequence(), "Dictionary of type: /Font");
    EXPECT_EQ(PdfFrame().producePdfCharacterSequence(), "Dictionary");
    PdfFrame nullType;
    nullType.Ins(PdfIdentifier::TYPE, nullptr);
    EXPECT_EQ(nullType.producePdfCharacterSequence(), "Dictionary of type: null");
    PdfArr arrayWithNullDictionary(new PdfFrame());
    static_cast<PdfFrame*>(arrayWithNullDictionary[0])->Ins(PdfIdentifier::N, nullptr);
    EXPECT_EQ(written(arrayWithNullDictionary), "[<</N null>>]");
}

TEST(Dictionaries, InsertReplaceRemoveKeepOrder)
{
    PdfFrame f;
    f.Ins(name("A"), new PdfNumber(1));
    f.Ins(name("B"), new PdfNumber(2));
    PdfElem* old = f.Find(name("A"));
    f.Ins(name("A"), new PdfNumber(3)); // replaced: the old value is ours again
    EXPECT_EQ(written(*old), "1");
    delete old;
    EXPECT_EQ(written(f), "<</A 3/B 2>>");

    std::unique_ptr<PdfElem> removed(f.Find(name("A")));
    f.Remove(name("A"));
    EXPECT_EQ(f.Find(name("A")), nullptr);
    f.Remove(name("missing"));
    f.Ins(name("A"), removed.release());
    EXPECT_EQ(written(f), "<</B 2/A 3>>");

    f.Ins(new PdfIdentifier("C", true), new PdfNumber(4));
    EXPECT_EQ(written(f), "<</B 2/A 3/C 4>>");
    const PdfFrame& constant = f;
    EXPECT_EQ(written(*constant.Take(name("C"))), "4");
    EXPECT_EQ(constant.Take(name("D")), nullptr);
    EXPECT_EQ(f.FullTake().size(), 3u);
    EXPECT_EQ(f.FullTake().begin()->first.getContent(), "/A");
}

TEST(Dictionaries, FullInsMergeAndMergeDifferent)
{
    int deaths = 0;
    {
        PdfFrame source(name("T"));
        source.Ins(name("A"), new Probe(1, &deaths));
        source.Ins(name("B"), new Probe(2, &deaths));

        PdfFrame target;
        target.FullIns(&source);
        EXPECT_EQ(written(target), "<</A 1/B 2/Type/T>>");         // key-text order
        EXPECT_EQ(target.Find(name("A")), source.Find(name("A"))); // shared, not copied

        PdfFrame already;
        already.Ins(name("A"), new Probe(9, &deaths));
        already.Ins(name("B"), new Probe(8, &deaths));
        already.Ins(PdfIdentifier::TYPE, new PdfIdentifier("U", true));
        already.Merge(&source);
        EXPECT_EQ(written(already), "<</A 9/B 8/Type/U>>");
        EXPECT_EQ(already.FullTake().size(), 3u);

        PdfFrame different;
        different.Ins(name("Z"), new Probe(7, &deaths));
        different.MergeDifferent(&source);
        EXPECT_EQ(written(different), "<</Z 7>>"); // found but not written
        EXPECT_NE(different.Find(name("A")), nullptr);
        EXPECT_NE(different.Take(name("B")), nullptr);
        EXPECT_EQ(different.FullTake().size(), 4u);
    }
    // Every value freed exactly once (the sanitizer build catches a second free).
    EXPECT_EQ(deaths, 5);

    // FullIns appends every key of the other dictionary that is not yet in the key
    // order, so an entry that came by MergeDifferent is written from then on, with
    // the value it already had.
    PdfFrame source;
    source.Ins(name("A"), new PdfNumber(1));
    PdfFrame target;
    target.MergeDifferent(&source);
    EXPECT_EQ(written(target), "<<>>");
    PdfFrame other;
    other.Ins(name("A"), new PdfNumber(2));
    target.FullIns(&other);
    EXPECT_EQ(written(target), "<</A 1>>");

    // Ins of a key that came by MergeDifferent appends it to the written order, like
    // any key not yet in it: the value inserted is written.
    int insDeaths = 0;
    {
        PdfFrame from;
        from.Ins(name("K"), new Probe(1, &insDeaths));
        PdfFrame into;
        into.Ins(name("Z"), new PdfNumber(0));
        into.MergeDifferent(&from);
        PdfElem* shared = into.Find(name("K"));
        into.Ins(name("K"), new PdfNumber(2));
        EXPECT_EQ(written(into), "<</Z 0/K 2>>");
        PdfElem::release(shared); // the replaced value is handed back; from still holds it
        EXPECT_EQ(insDeaths, 0);
        EXPECT_EQ(written(from), "<</K 1>>");
    }
    EXPECT_EQ(insDeaths, 1);
}

TEST(Dictionaries, SharedValuesSurviveTheFirstHolder)
{
    int deaths = 0;
    auto* first = new PdfFrame();
    first->Ins(name("A"), new Probe(1, &deaths));
    auto* second = new PdfFrame();
    second->FullIns(first);
    auto* third = new PdfFrame();
    third->MergeDifferent(second);
    delete first;
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(written(*second), "<</A 1>>");
    delete second;
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(written(*third->Find(name("A"))), "1");
    delete third;
    EXPECT_EQ(deaths, 1);
}

TEST(Dictionaries, ValuesDeletedWithTheDictionary)
{
    int deaths = 0;
    {
        PdfFrame outer;
        PdfFrame* inner = new PdfFrame();
        inner->Ins(name("X"), new Probe(1, &deaths));
        outer.Ins(name("Inner"), inner);
        outer.Ins(name("Arr"), new PdfArr(new Probe(2, &deaths)));
        outer.Ins(name("Null"), nullptr);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(PageResourcesHolder, BuiltEmptyAndFreed)
{
    PageResources resources;
    for (PdfFrame* f : {resources.fonts, resources.xObjects, resources.extGStates, resources.colorSpaces,
             resources.patterns, resources.shadings, resources.properties}) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(written(*f), "<<>>");
    }
    EXPECT_EQ(resources.counter, 0);
    ASSERT_EQ(resources.integers.size(), 1u);
    EXPECT_EQ(resources.integers.front(), 0);
    resources.fonts->Ins(name("F1"), new PdfEngineRef(nullptr, 7, 0));
}

} // namespace
