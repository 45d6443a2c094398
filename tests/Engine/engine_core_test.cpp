// Object table of PdfEngine: numbering, the growth rule, reservation, lookup,
// ownership until written and Clear.
#include "Engine/PdfEngine.h"

#include "ObjectModel/PageResources.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"
#include "TestSupport.h"

#include <memory>

namespace {

int trailerSize(PdfEngine& engine)
{
    PdfElem* size = engine.trailer->Find(PdfIdentifier::SIZE);
    EXPECT_NE(size, nullptr);
    return size != nullptr ? static_cast<PdfNumber*>(size)->IntValue() : -1;
}

// Registers n direct numbers and frees the references.
void registerNumbers(PdfEngine& engine, int n)
{
    for (int i = 0; i < n; ++i)
        PdfElem::release(engine.AddToBody(new PdfNumber(i)));
}

struct EngineGuard {
    PdfEngine engine{std::string()};
    ~EngineGuard() { engine.Clear(); }
};

} // namespace

TEST(EngineCore, NewEngineIsEmpty)
{
    PdfEngine engine{std::string()};
    EXPECT_EQ(engine.getPdfObject(0), nullptr);
    EXPECT_EQ(engine.getPdfObject(-1), nullptr);
    EXPECT_EQ(engine.getPdfObject(1), nullptr);
    EXPECT_EQ(engine.getEncryption(), nullptr);
    EXPECT_TRUE(engine.objects.empty());
    EXPECT_EQ(engine.nextObjectNumber, 0);
    EXPECT_EQ(engine.getPDFXConformance(), -1);
    EXPECT_EQ(engine.Clear(), 0);
    EXPECT_EQ(engine.Clear(), 0);
}

TEST(EngineCore, CreatePdfSkeleton)
{
    EngineGuard g;
    PdfEngine& engine = g.engine;
    EXPECT_EQ(engine.CreatePdf(""), 0);
    EXPECT_EQ(engine.objects.size(), 8u);
    EXPECT_EQ(engine.nextObjectNumber, 4);
    EXPECT_EQ(trailerSize(engine), 4);
    ASSERT_NE(engine.getPdfObject(1), nullptr);
    EXPECT_EQ(engine.getPdfObject(1), static_cast<PdfElem*>(engine.pageTree));
    EXPECT_EQ(engine.getPdfObject(2), static_cast<PdfElem*>(engine.catalog));
    ASSERT_NE(engine.getPdfObject(3), nullptr);
    EXPECT_TRUE(engine.getPdfObject(3)->isArray());

    std::string text;
    engine.pageTree->producePdfCharacterSequence(&text, nullptr);
    EXPECT_NE(text.find("/Type/Pages"), std::string::npos) << text;
    EXPECT_NE(text.find("/Count 0"), std::string::npos) << text;
    text.clear();
    engine.catalog->producePdfCharacterSequence(&text, nullptr);
    EXPECT_NE(text.find("/Pages 1 0 R"), std::string::npos) << text;
    text.clear();
    engine.trailer->producePdfCharacterSequence(&text, nullptr);
    EXPECT_NE(text.find("/Root 2 0 R"), std::string::npos) << text;
    text.clear();
    engine.getPdfObject(3)->producePdfCharacterSequence(&text, nullptr);
    EXPECT_EQ(text.rfind("[/CalRGB", 0), 0u) << text;
    EXPECT_NE(text.find("/WhitePoint"), std::string::npos) << text;

    // /DefaultRGB refers to object 3; it is not the object itself.
    ASSERT_NE(engine.defaultColourSpaces, nullptr);
    PdfElem* defaultRGB = engine.defaultColourSpaces->Find(PdfIdentifier::DEFAULTRGB);
    ASSERT_NE(defaultRGB, nullptr);
    ASSERT_TRUE(defaultRGB->isIndirect());
    EXPECT_EQ(static_cast<PdfRef*>(defaultRGB)->getNumber(), 3);
    EXPECT_EQ(PdfEngine::getPdfObject(defaultRGB), reinterpret_cast<PdfFrame*>(engine.getPdfObject(3)));
}

// The table grows to 2n + 2 slots when it has no more than n + 1 slots as object n
// is registered: 4, 8, 16, 32 slots at objects 1, 3, 7, 15 (numbering from 1).
TEST(EngineCore, GrowthRule)
{
    EngineGuard g;
    PdfEngine& engine = g.engine;
    engine.nextObjectNumber = 1;
    struct Step {
        int number;
        size_t slots;
    };
    const Step steps[] = {{1, 4}, {2, 4}, {3, 8}, {6, 8}, {7, 16}, {14, 16}, {15, 32}, {30, 32}, {31, 64}};
    int registered = 0;
    for (const Step& step : steps) {
        registerNumbers(engine, step.number - registered);
        registered = step.number;
        EXPECT_EQ(engine.objects.size(), step.slots) << "after object " << step.number;
        EXPECT_GT(engine.objects.size(), static_cast<size_t>(engine.nextObjectNumber));
    }
    // Reservations follow the same rule.
    PdfElem::release(engine.getPdfIndirectReference()); // 32
    EXPECT_EQ(engine.objects.size(), 64u);
    registerNumbers(engine, 30); // 33 .. 62
    EXPECT_EQ(engine.objects.size(), 64u);
    PdfElem::release(engine.getPdfIndirectReference()); // 63
    EXPECT_EQ(engine.objects.size(), 128u);
}

TEST(EngineCore, NumberingAndSize)
{
    EngineGuard g;
    PdfEngine& engine = g.engine;
    engine.CreatePdf("");
    PdfEngineRef* a = engine.AddToBody(new PdfNumber(10));
    EXPECT_EQ(a->getNumber(), 4);
    EXPECT_EQ(a->getReader(), &engine);
    EXPECT_EQ(trailerSize(engine), 5);

    // Reservation: /Size grows once, in the reservation, not again when filled.
    PdfEngineRef* reserved = engine.getPdfIndirectReference();
    EXPECT_EQ(reserved->getNumber(), 5);
    EXPECT_EQ(engine.getPdfObject(5), nullptr);
    EXPECT_EQ(trailerSize(engine), 6);
    PdfEngineRef* b = engine.AddToBody(new PdfNumber(11));
    EXPECT_EQ(b->getNumber(), 6);
    PdfNumber* filler = new PdfNumber(12);
    EXPECT_EQ(engine.AddToBody(filler, reserved), static_cast<PdfRef*>(reserved));
    EXPECT_EQ(engine.getPdfObject(5), filler);
    EXPECT_EQ(trailerSize(engine), 7);
    EXPECT_EQ(engine.nextObjectNumber, 7);

    // A page takes the next number too.
    PdfEngineRef* page = engine.RegisterPage(new PdfFrame(PdfIdentifier::PAGE));
    EXPECT_EQ(page->getNumber(), 7);
    EXPECT_EQ(trailerSize(engine), engine.nextObjectNumber);
    std::string tree;
    engine.pageTree->producePdfCharacterSequence(&tree, nullptr);
    EXPECT_NE(tree.find("/Count 1"), std::string::npos) << tree;
    EXPECT_NE(tree.find("[7 0 R]"), std::string::npos) << tree;
    // The page reference belongs to /Kids; the others to this test.
    for (PdfElem* ref : {static_cast<PdfElem*>(a), static_cast<PdfElem*>(b), static_cast<PdfElem*>(reserved)})
        PdfElem::release(ref);
}

TEST(EngineCore, Lookup)
{
    EngineGuard g1;
    EngineGuard g2;
    g1.engine.CreatePdf("");
    g2.engine.CreatePdf("");
    PdfNumber* inSecond = new PdfNumber(99);
    PdfEngineRef* ref = g2.engine.AddToBody(inSecond);

    PdfFrame direct;
    EXPECT_EQ(PdfEngine::getPdfObject(&direct), &direct);
    EXPECT_EQ(PdfEngine::getPdfObject(static_cast<PdfElem*>(nullptr)), nullptr);
    PdfNilRef nil;
    EXPECT_EQ(PdfEngine::getPdfObject(&nil), nullptr);
    // A reference resolves in the engine it was made for.
    EXPECT_EQ(reinterpret_cast<PdfElem*>(PdfEngine::getPdfObject(ref)), static_cast<PdfElem*>(inSecond));
    EXPECT_EQ(g1.engine.getPdfObject(ref->getNumber()), nullptr);
    // Out of the table, or a reference to a number never given.
    PdfEngineRef far(&g2.engine, 1000, 0);
    EXPECT_EQ(PdfEngine::getPdfObject(&far), nullptr);
    EXPECT_EQ(g2.engine.getPdfObject(1000), nullptr);
    // Only one level is resolved.
    PdfEngineRef* refToRef = g2.engine.AddToBody(new PdfEngineRef(&g2.engine, 2, 0));
    PdfElem* once = reinterpret_cast<PdfElem*>(PdfEngine::getPdfObject(refToRef));
    ASSERT_NE(once, nullptr);
    EXPECT_TRUE(once->isIndirect());
    PdfElem::release(ref);
    PdfElem::release(refToRef);
}

// Objects left in the table when a document is cleared are freed once (the
// sanitizer build fails on a leak or a double free); Clear may run again.
TEST(EngineCore, ClearFreesEverythingOnce)
{
    PdfEngine engine{std::string()};
    engine.CreatePdf("");
    PdfFrame* dict = new PdfFrame();
    dict->Ins(PdfIdentifier::TITLE, new PdfStr(std::string("left over")));
    PdfArr* arr = new PdfArr({1, 2, 3});
    PdfElem::release(engine.AddToBody(dict));
    PdfElem::release(engine.AddToBody(arr));
    PdfElem::release(engine.AddToBody(new PdfStream(std::string("stream data"))));
    PdfElem::release(engine.getPdfIndirectReference());     // reserved, never filled
    engine.RegisterPage(new PdfFrame(PdfIdentifier::PAGE)); // its reference belongs to /Kids
    engine.trailer->Ins(PdfIdentifier::INFO, engine.AddToBody(new PdfFrame()));
    engine.SetPermissions(true, false, false, false, false, false, false, false, false, false);
    EXPECT_EQ(engine.Clear(), 0);
    EXPECT_TRUE(engine.objects.empty());
    EXPECT_EQ(engine.trailer, nullptr);
    EXPECT_EQ(engine.catalog, nullptr);
    EXPECT_EQ(engine.pageTree, nullptr);
    EXPECT_EQ(engine.defaultColourSpaces, nullptr);
    EXPECT_EQ(engine.Clear(), 0);
    // A new document in the same engine after a Clear.
    engine.CreatePdf("");
    EXPECT_EQ(engine.nextObjectNumber, 4);
    // CreatePdf again on a document with objects frees them.
    PdfElem::release(engine.AddToBody(new PdfFrame()));
    engine.CreatePdf("");
    EXPECT_EQ(engine.nextObjectNumber, 4);
    engine.Clear();
}

TEST(EngineCore, DefaultColourSpaceIsHeldByReference)
{
    EngineGuard g;
    PdfEngine& engine = g.engine;
    engine.CreatePdf("");
    PdfArr* gray = new PdfArr(new PdfIdentifier(PdfIdentifier::DEVICEGRAY));
    PdfEngineRef* grayRef = engine.AddToBody(gray);
    const PdfIdentifier defaultGray("DefaultGray", false);

    // Given the object itself, the dictionary still stores a reference to it.
    engine.setDefaultColorspace(defaultGray, gray);
    PdfElem* stored = engine.defaultColourSpaces->Find(defaultGray);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->isIndirect());
    EXPECT_EQ(static_cast<PdfRef*>(stored)->getNumber(), grayRef->getNumber());
    // Replacing (with a reference) and removing free what the dictionary held.
    engine.setDefaultColorspace(defaultGray, grayRef);
    PdfNilRef nil;
    engine.setDefaultColorspace(defaultGray, &nil);
    EXPECT_EQ(engine.defaultColourSpaces->Find(defaultGray), nullptr);
    engine.setDefaultColorspace(defaultGray, nullptr);
    // An element that is not an object of the document is not stored.
    PdfArr loose;
    engine.setDefaultColorspace(defaultGray, &loose);
    EXPECT_EQ(engine.defaultColourSpaces->Find(defaultGray), nullptr);
    PdfElem::release(grayRef);
}

TEST(EngineCore, WriteNowFreesAndKeepsReference)
{
    wyr_test::TempDir dir;
    EngineGuard g;
    PdfEngine& engine = g.engine;
    engine.CreatePdf("");
    ASSERT_EQ(engine.StartToPDF(toWStr(dir.file("now.pdf"))), 1);
    PdfEngineRef* ref = engine.RegisterNewIndirectPdfObject(new PdfStr(std::string("now")), true);
    EXPECT_EQ(ref->getNumber(), 4);
    EXPECT_EQ(engine.getPdfObject(4), nullptr);
    EXPECT_EQ(engine.writer.offsets().count(4), 1u);
    EXPECT_EQ(engine.nextObjectNumber, 5);
    EXPECT_EQ(trailerSize(engine), 5);
    engine.catalog->Ins(PdfIdentifier("Now", false), ref);
    EXPECT_EQ(engine.EndToPDF(), 1);
    std::string file = wyr_test::readFile(dir.file("now.pdf"));
    EXPECT_NE(file.find("4\n 0 obj\n(now)\nendobj\n"), std::string::npos);
}

TEST(EngineCore, Options)
{
    EngineGuard g;
    PdfEngine& engine = g.engine;
    engine.CreatePdf("");
    struct Case {
        bool f[10];
        int32_t bits;
    };
    const Case cases[] = {
        {{false, false, false, false, false, false, false, false, false, false}, 0},
        {{true, true, true, true, true, true, true, true, true, true}, 0x20FBC},
        {{false, false, false, false, true, false, false, false, false, false}, 0x210},
        {{false, true, false, false, false, false, false, false, false, false}, 0x804},
        {{false, false, false, false, false, false, true, false, false, false}, 0x20080},
        {{false, false, false, false, false, false, false, true, true, false}, 0x120},
    };
    for (const Case& c : cases) {
        engine.SetPermissions(c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5], c.f[6], c.f[7], c.f[8], c.f[9]);
        EXPECT_EQ(engine.permissions, c.bits);
    }
    EXPECT_EQ(engine.getPDFXConformance(), -1);
    EXPECT_EQ(engine.PreparePDFA1(), 0);
    EXPECT_EQ(engine.getPDFXConformance(), 3);
    const std::pair<const char*, int> codes[]
        = {{"1.4", 0}, {"1.6", 0}, {"1.7", 0}, {"b", 4}, {"", -1}, {"A", -1}, {"1.5", -1}};
    for (const auto& code : codes) {
        engine.conformance = code.first;
        EXPECT_EQ(engine.getPDFXConformance(), code.second) << code.first;
    }
    // CreatePdf resets the conformance.
    engine.conformance = "a";
    engine.CreatePdf("");
    EXPECT_EQ(engine.getPDFXConformance(), -1);
    EXPECT_EQ(engine.SetAutoOrientationMode(true), 1);
    EXPECT_TRUE(engine.autoOrientation);
    EXPECT_EQ(engine.SetAutoOrientationMode(false), 0);
    EXPECT_FALSE(engine.autoOrientation);
}

// The engine owns the current page's resource holder: a replaced holder is freed,
// CurrentPageToPDF frees the last one (the sanitizer build checks both).
TEST(EngineCore, PageResourcesOwnership)
{
    wyr_test::TempDir dir;
    EngineGuard g;
    PdfEngine& engine = g.engine;
    engine.CreatePdf("");
    EXPECT_EQ(engine.setCurrentPageResourcecs(nullptr), nullptr);
    PageResources* first = new PageResources();
    EXPECT_EQ(engine.setCurrentPageResourcecs(first), first);
    EXPECT_EQ(engine.setCurrentPageResourcecs(first), first);
    EXPECT_EQ(engine.setCurrentPageResourcecs(nullptr), first);
    PageResources* second = new PageResources();
    EXPECT_EQ(engine.setCurrentPageResourcecs(second), second);
    ASSERT_EQ(engine.StartToPDF(toWStr(dir.file("res.pdf"))), 1);
    EXPECT_EQ(engine.CurrentPageToPDF(), 1);
    EXPECT_EQ(engine.currentResources, nullptr);
    // A holder left at destruction is freed with the engine.
    engine.setCurrentPageResourcecs(new PageResources());
}
