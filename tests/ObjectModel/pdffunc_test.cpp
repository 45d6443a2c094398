// PDF function objects: their dictionaries, registration and calculator programs,
// and shadings drawn with them as poppler, MuPDF and Ghostscript render them.
#include "ObjectModel/PdfFunc.h"

#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfNumber.h"
#include "DocumentFixtures.h"

#include <cmath>
#include <functional>
#include <memory>
#include <regex>

using model_test::inflated;
using model_test::syntax;

namespace {

typedef std::vector<float> Floats;
const Floats UNIT = {0, 1};
const Floats RGB_RANGE = {0, 1, 0, 1, 0, 1};

// The registered dictionary of a function and, for a stream, its data inflated.
struct Written {
    std::string dictionary; // with /Length's value written as N
    std::string data;
};

Written registered(PdfEngine& engine, PdfFunc& f)
{
    PdfEngineRef* ref = f.getReference();
    PdfElem* obj = engine.getPdfObject(ref->getNumber());
    PdfElem::release(ref);
    Written w;
    std::string text = syntax(obj, &engine);
    size_t streamAt = text.find(">>stream\n");
    if (streamAt != std::string::npos) {
        w.dictionary = text.substr(0, streamAt + 2);
        size_t dataAt = streamAt + 9;
        w.data = inflated(text.substr(dataAt, text.size() - dataAt - 10));
    } else {
        w.dictionary = text;
    }
    w.dictionary = std::regex_replace(w.dictionary, std::regex("/Length [0-9]+"), "/Length N");
    return w;
}

} // namespace

TEST(PdfFunc, DictionariesHoldTheirEntriesInOrder)
{
    PdfEngine engine{std::string()};
    engine.CreatePdf("");
    const std::string samples("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9);
    struct Case {
        const char* what;
        std::function<PdfFunc*()> make;
        const char* dictionary;
    };
    const Case cases[] = {
        {"sampled, order 1, decode only",
            [&] { return PdfFunc::type0(&engine, UNIT, RGB_RANGE, {3}, 8, 1, {}, RGB_RANGE, samples); },
            "<</Length N/Filter/FlateDecode/FunctionType 0/Domain[0. 1.]/Range[0. 1. 0. 1. 0. 1.]/Size[3]"
            "/BitsPerSample 8/Decode[0. 1. 0. 1. 0. 1.]>>"},
        {"sampled, order 3, encode only",
            [&] {
                return PdfFunc::type0(&engine, UNIT, RGB_RANGE, {3}, 8, 3, {0, 2}, {}, samples);
            },
            "<</Length N/Filter/FlateDecode/FunctionType 0/Domain[0. 1.]/Range[0. 1. 0. 1. 0. 1.]/Size[3]"
            "/BitsPerSample 8/Order 3/Encode[0. 2.]>>"},
        {"exponential, empty lists", [&] { return PdfFunc::type2(&engine, UNIT, {}, {}, {}, 1.0f); },
            "<</FunctionType 2/Domain[0. 1.]/N 1.>>"},
        {"exponential, every list",
            [&] {
                return PdfFunc::type2(&engine, UNIT, RGB_RANGE, {1, 0, 0}, {0, 0.5f, 1}, 2.5f);
            },
            "<</FunctionType 2/Domain[0. 1.]/Range[0. 1. 0. 1. 0. 1.]/C0[1. 0. 0.]/C1[0. 0.5 1.]/N 2.5>>"},
        {"calculator", [&] { return PdfFunc::type4(&engine, UNIT, RGB_RANGE, "{dup dup}"); },
            "<</Length N/Filter/FlateDecode/FunctionType 4/Domain[0. 1.]/Range[0. 1. 0. 1. 0. 1.]>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PdfFunc> f(c.make());
        Written w = registered(engine, *f);
        EXPECT_EQ(w.dictionary, c.dictionary);
    }
    std::unique_ptr<PdfFunc> sampled(PdfFunc::type0(&engine, UNIT, RGB_RANGE, {3}, 8, 1, {}, {}, samples));
    EXPECT_EQ(registered(engine, *sampled).data, samples);
    engine.Clear();
}

TEST(PdfFunc, StitchingRefersToEachFunctionThroughItsOwnHold)
{
    PdfEngine engine{std::string()};
    engine.CreatePdf("");
    std::unique_ptr<PdfFunc> first(PdfFunc::type2(&engine, UNIT, {}, {0}, {1}, 1));
    std::unique_ptr<PdfFunc> second(PdfFunc::type2(&engine, UNIT, {}, {1}, {0}, 1));

    // Registered before the stitching: keeps its number, registered once.
    PdfEngineRef* a = first->getReference();
    PdfEngineRef* again = first->getReference();
    EXPECT_EQ(a, again);
    const int firstNumber = a->getNumber();
    const int next = engine.nextObjectNumber;
    PdfElem::release(again);

    // The same functions in two stitching functions, and one reference placed by the
    // caller: every holder frees its hold, whatever the order.
    std::unique_ptr<PdfFunc> stitchA(
        PdfFunc::type3(&engine, UNIT, {}, {first.get(), second.get()}, {0.5f}, {0, 1, 0, 1}));
    std::unique_ptr<PdfFunc> stitchB(
        PdfFunc::type3(&engine, UNIT, {0, 1}, {second.get(), first.get()}, {}, {}));
    EXPECT_EQ(engine.nextObjectNumber, next + 1) << "only the second function is registered";
    PdfArr* placed = new PdfArr(a);

    const int secondNumber = engine.nextObjectNumber - 1;
    EXPECT_EQ(registered(engine, *stitchA).dictionary,
        "<</FunctionType 3/Domain[0. 1.]/Functions[" + std::to_string(firstNumber) + " 0 R "
            + std::to_string(secondNumber) + " 0 R]/Bounds[0.5]/Encode[0. 1. 0. 1.]>>");
    EXPECT_EQ(registered(engine, *stitchB).dictionary,
        "<</FunctionType 3/Domain[0. 1.]/Range[0. 1.]/Functions[" + std::to_string(secondNumber) + " 0 R "
            + std::to_string(firstNumber) + " 0 R]/Bounds[]/Encode[]>>");
    first.reset();
    second.reset();
    EXPECT_EQ(syntax(placed), "[" + std::to_string(firstNumber) + " 0 R]");
    delete placed;
    engine.Clear();
    stitchA.reset();
    stitchB.reset();
}

TEST(PdfFunc, RegistrationWithoutDocumentFails)
{
    std::unique_ptr<PdfFunc> f(PdfFunc::type2(nullptr, UNIT, {}, {}, {}, 1));
    try {
        f->getReference();
        FAIL() << "no exception";
    } catch (const char* message) {
        EXPECT_STREQ(message, "PdfFunc::getReference ::: error while getting indirect ref");
    }
    PdfFunc empty(nullptr);
    EXPECT_THROW(empty.getReference(), const char*);
}

TEST(PdfFunc, CalculatorProgramIsOneProcedureOfTheLanguage)
{
    PdfEngine engine{std::string()};
    engine.CreatePdf("");
    const std::pair<const char*, const char*> written[] = {
        {"dup mul", "{dup mul}"},
        {"  {  2   mul }\n", "{2 mul}"},
        {"", "{}"},
        {"{1e-2 mul 2.5E1 add}", "{0.01 mul 25. add}"},
        {"{+7 -007 .5 -.25 3. 1e3}", "{7 -7 0.5 -0.25 3. 1000.}"},
        {"{2147483647 -2147483648 2147483648 -2147483649}",
            "{2147483647 -2147483648 2147483648. -2147483649.}"},
        {"{0.000 -0. 0e5 00012.3400e-2}", "{0. -0. 0. 0.1234}"},
        {"{1.5e-3 12345e-2 1e37}", "{0.0015 123.45 10000000000000000000000000000000000000.}"},
        {"% a comment\n{0.5 gt {1} {0} ifelse} % and another", "{0.5 gt {1} {0} ifelse}"},
        {"{1 add} {2 mul}", "{{1 add} {2 mul}}"},
        {"{{1 add}}", "{{1 add}}"},
        {"1 2{3}if", "{1 2 {3} if}"},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.first);
        std::unique_ptr<PdfFunc> f(PdfFunc::type4(&engine, UNIT, UNIT, c.first));
        EXPECT_EQ(registered(engine, *f).data, c.second);
    }
    const std::pair<const char*, const char*> refused[] = {
        {"{dup", "PdfFunc::type4 ::: unbalanced braces in the calculator program"},
        {"dup }", "PdfFunc::type4 ::: unbalanced braces in the calculator program"},
        {"} {", "PdfFunc::type4 ::: unbalanced braces in the calculator program"},
        {"{dup foo}", "PdfFunc::type4 ::: unknown word in the calculator program"},
        {"{16#ff}", "PdfFunc::type4 ::: unknown word in the calculator program"},
        {"{1e}", "PdfFunc::type4 ::: unknown word in the calculator program"},
        {"{(text)}", "PdfFunc::type4 ::: unknown word in the calculator program"},
        {"{/name}", "PdfFunc::type4 ::: unknown word in the calculator program"},
        {"{1e999 mul}", "PdfFunc::type4 ::: number out of range in the calculator program"},
        {"{1e38}", "PdfFunc::type4 ::: number out of range in the calculator program"},
        {"{1e-99999999999999999999}", "PdfFunc::type4 ::: number out of range in the calculator program"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.first);
        try {
            delete PdfFunc::type4(&engine, UNIT, UNIT, c.first);
            ADD_FAILURE() << "accepted";
        } catch (const char* message) {
            EXPECT_STREQ(message, c.second);
        }
    }
    engine.Clear();
}

TEST(PdfFunc, SampledFunctionRefusesATableItCannotHold)
{
    struct Case {
        const char* what;
        Floats domain;
        Floats range;
        std::vector<int> size;
        int bits;
        size_t bytes;
    };
    const Case cases[] = {
        {"three RGB samples of 8 bits need 9 bytes", UNIT, RGB_RANGE, {3}, 8, 8},
        {"2 x 3 grey samples of 12 bits need 9 bytes", {0, 1, 0, 1}, UNIT, {2, 3}, 12, 8},
        {"bits per sample", UNIT, UNIT, {2}, 3, 64},
        {"no size", {}, UNIT, {}, 8, 64},
        {"domain without a pair per input", UNIT, UNIT, {2, 2}, 8, 64},
        {"size 0", UNIT, UNIT, {0}, 8, 64},
        {"range without pairs", UNIT, {0, 1, 0}, {2}, 8, 64},
        {"no range", UNIT, {}, {2}, 8, 64},
        {"a table beyond any length", {0, 1, 0, 1, 0, 1}, UNIT, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 32, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(delete PdfFunc::type0(
                         nullptr, c.domain, c.range, c.size, c.bits, 1, {}, {}, std::string(c.bytes, '\0')),
            const char*);
    }
    // Exactly long enough: 2 x 3 samples of 12 bits in 9 bytes.
    std::unique_ptr<PdfFunc> fits(
        PdfFunc::type0(nullptr, {0, 1, 0, 1}, UNIT, {2, 3}, 12, 1, {}, {}, std::string(9, '\0')));
    EXPECT_NE(fits, nullptr);
}

// Four pages of 100 x 10 points, each an axial shading from left to right through
// one function; every reader must render the colours the function gives.
TEST(PdfFuncRendering, ShadingsShowTheColoursOfTheirFunctions)
{
    for (const std::string& tool : model_test::renderers())
        WYR_REQUIRE_TOOL(tool);
    wyr_test::TempDir dir;
    model_test::TestDoc doc(dir.file("shadings.pdf"));
    PdfEngine* e = &doc.engine;

    typedef std::function<void(double t, double rgb[3])> Expected;
    struct Page {
        const char* what;
        std::shared_ptr<PdfFunc> function;
        Expected expected;
    };
    std::shared_ptr<PdfFunc> left(PdfFunc::type2(e, UNIT, {}, {1, 1, 0}, {0, 1, 1}, 1));
    std::shared_ptr<PdfFunc> right(PdfFunc::type2(e, UNIT, {}, {0, 0, 1}, {1, 0, 1}, 2));
    std::vector<Page> pages = {
        {"exponential interpolation",
            std::shared_ptr<PdfFunc>(PdfFunc::type2(e, UNIT, {}, {1, 0, 0}, {0, 0, 1}, 1)),
            [](double t, double c[3]) {
                c[0] = 1 - t;
                c[1] = 0;
                c[2] = t;
            }},
        // The right half runs its function backwards (Encode [1 0]) with exponent 2.
        {"stitching",
            std::shared_ptr<PdfFunc>(
                PdfFunc::type3(e, UNIT, {}, {left.get(), right.get()}, {0.5f}, {0, 1, 1, 0})),
            [](double t, double c[3]) {
                if (t < 0.5) {
                    double x = t / 0.5;
                    c[0] = 1 - x;
                    c[1] = 1;
                    c[2] = x;
                } else {
                    double x = 1 - (t - 0.5) / 0.5;
                    c[0] = x * x;
                    c[1] = 0;
                    c[2] = 1;
                }
            }},
        {"sampled: red, green, blue",
            std::shared_ptr<PdfFunc>(PdfFunc::type0(e, UNIT, RGB_RANGE, {3}, 8, 1, {}, {},
                std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9))),
            [](double t, double c[3]) {
                c[0] = std::max(0.0, 1 - 2 * t);
                c[1] = 1 - std::fabs(1 - 2 * t);
                c[2] = std::max(0.0, 2 * t - 1);
            }},
        // Written without braces and with an exponent: output (t, 1 - t, 0.25).
        {"calculator",
            std::shared_ptr<PdfFunc>(PdfFunc::type4(e, UNIT, RGB_RANGE, "dup 1 exch sub 2.5e-1 % blue\n")),
            [](double t, double c[3]) {
                c[0] = t;
                c[1] = 1 - t;
                c[2] = 0.25;
            }},
    };
    for (Page& p : pages) {
        PdfFrame* shading = new PdfFrame();
        shading->Ins(PdfIdentifier::SHADINGTYPE, new PdfNumber(2));
        shading->Ins(PdfIdentifier::COLORSPACE, new PdfIdentifier(PdfIdentifier::DEVICERGB));
        shading->Ins(PdfIdentifier::COORDS, new PdfArr({0, 0, 100, 0}));
        shading->Ins(PdfIdentifier::FUNCTION, p.function->getReference());
        PdfArr* extend = new PdfArr(new PdfBool(true));
        extend->Ins(new PdfBool(true));
        shading->Ins(PdfIdentifier::EXTEND, extend);
        PdfFrame* shadings = new PdfFrame();
        shadings->Ins(model_test::name("Sh0"), e->AddToBody(shading));
        PdfFrame* resources = new PdfFrame();
        resources->Ins(PdfIdentifier::SHADING, shadings);
        ASSERT_EQ(doc.addPage("/Sh0 sh\n", resources, 100, 10), 1);
    }
    ASSERT_EQ(doc.finish(), 1);

    std::string check;
    ASSERT_EQ(wyr_test::run("qpdf --check " + wyr_test::shellQuote(doc.path), &check), 0) << check;
    for (const std::string& tool : model_test::renderers()) {
        for (size_t page = 0; page < pages.size(); ++page) {
            SCOPED_TRACE(tool + ", " + pages[page].what);
            model_test::Raster r = model_test::render(tool, doc.path, static_cast<int>(page + 1));
            EXPECT_EQ(r.messages, "");
            ASSERT_EQ(r.width, 100);
            ASSERT_EQ(r.height, 10);
            for (int x : {2, 20, 40, 60, 80, 97}) {
                double c[3];
                pages[page].expected((x + 0.5) / 100, c);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(r.at(x, 5, k), 255 * c[k], 10) << "column " << x << ", channel " << k;
            }
        }
    }
}
