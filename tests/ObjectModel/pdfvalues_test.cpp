// Elements, names and numbers: texts, serialisation, predicates and the statics.
#include "Engine/PdfCharContentAnalyzer.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace model_test;

// Load-time objects of this file, built without an initialisation priority, like
// every other static of the library that uses the name constants.
const std::string loadTimeTypeText = PdfIdentifier::TYPE.getContent();
const std::string loadTimeTrue = PdfBool::PDFTRUE.getContent();
struct LoadTimeDictionary {
    std::string text;
    LoadTimeDictionary()
    {
        PdfFrame font(PdfIdentifier::FONT);
        font.Ins(PdfIdentifier::BASEFONT, new PdfIdentifier(PdfIdentifier::HELVETICA));
        font.producePdfCharacterSequence(&text, nullptr);
    }
} loadTimeDictionary;

TEST(StaticValues, ReadyBeforeOtherLoadTimeObjects)
{
    EXPECT_EQ(loadTimeTypeText, "/Type");
    EXPECT_EQ(loadTimeTrue, "true");
    EXPECT_EQ(loadTimeDictionary.text, "<</Type/Font/BaseFont/Helvetica>>");
    EXPECT_EQ(PdfElem::AdobePdfDocumentEncoding, "PDF");
    EXPECT_EQ(PdfElem::UnicodeEncoding, "UnicodeBig");
    EXPECT_EQ(PdfElem::nothing, "");
    EXPECT_EQ(written(PdfNilRef::PDFNILLREF), "null");
    EXPECT_TRUE(PdfBool::PDFTRUE.boolValue());
    EXPECT_FALSE(PdfBool::PDFFALSE.boolValue());
    EXPECT_EQ(written(PdfBool(PdfBool::PDFTRUE)), "true");
}

TEST(Elements, TextsTypesAndPredicates)
{
    struct Case {
        std::unique_ptr<PdfElem> elem;
        int type;
        const char* text;
        const char* display;
    };
    Case cases[] = {
        {std::make_unique<PdfElem>(), 7, "", ""},
        {std::make_unique<PdfNilRef>(), 7, "null", "null"},
        {std::make_unique<PdfBool>(true), 0, "true", "true"},
        {std::make_unique<PdfBool>(false), 0, "false", "false"},
        {std::make_unique<PdfBool>(std::string("false")), 0, "false", "false"},
        {std::make_unique<PdfLiteral>("[1 2]"), 8, "[1 2]", "[1 2]"},
        {std::make_unique<PdfLiteral>(static_cast<PdfElem::PdfElemType>(-6), ">>"), -6, ">>", ">>"},
        {std::make_unique<PdfRef>(8, 12, 3), 8, "12 3 R", "12 3 R"},
        {std::make_unique<PdfRef>(0, -1, 0), 8, "-1 0 R", "-1 0 R"},
        {std::make_unique<PdfRef>(), 8, "", ""},
        {std::make_unique<PdfEngineRef>(nullptr, 12, 3), 8, "12 0 R", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.elem->getType(), c.type);
        EXPECT_EQ(written(*c.elem), c.text);
        // An engine changes nothing for these values (no engine is dereferenced).
        EXPECT_EQ(written(*c.elem, reinterpret_cast<PdfDocumentContext*>(0x10)), c.text);
        EXPECT_EQ(c.elem->producePdfCharacterSequence(), c.display);
        EXPECT_EQ(c.elem->len(), std::strlen(c.display));
        c.elem->producePdfCharacterSequence(nullptr, nullptr); // does nothing
        EXPECT_EQ(c.elem->isNull(), c.type == 7);
        EXPECT_EQ(c.elem->isIndirect(), c.type == 8);
        EXPECT_FALSE(c.elem->isName() || c.elem->isNumber() || c.elem->isArray() || c.elem->isDictionary()
            || c.elem->isStream());
    }
}

TEST(Elements, ReferenceNumbersAndSideBySide)
{
    PdfEngineRef ref(nullptr, 12, 3);
    EXPECT_EQ(ref.getNumber(), 12);
    EXPECT_EQ(ref.getContent(), "");
    EXPECT_EQ(ref.getReader(), nullptr);
    EXPECT_EQ(PdfRef(8, 12, 3).getNumber(), 12);

    std::string out;
    PdfBool(true).producePdfCharacterSequence(&out, nullptr);
    PdfNilRef().producePdfCharacterSequence(&out, nullptr);
    EXPECT_EQ(out, "truenull");
}

TEST(Elements, ContentTransfer)
{
    std::string s = "abc";
    PdfElem e(PdfElem::ELEM_NUMBER, &s);
    EXPECT_EQ(e.getContent(), "abc");
    EXPECT_TRUE(s.empty());
    PdfElem fromNull(PdfElem::ELEM_NUMBER, static_cast<std::string*>(nullptr));
    EXPECT_EQ(fromNull.getContent(), "");
    std::string t = "xyz";
    e.moveContent(&t);
    EXPECT_EQ(e.getContent(), "xyz");
    EXPECT_TRUE(t.empty());
    e.setContent("q");
    PdfElem copy(e);
    EXPECT_EQ(copy.getContent(), "q");
    EXPECT_TRUE(copy.isNumber());
}

TEST(Elements, BoolTextMustBeExact)
{
    EXPECT_TRUE(PdfBool(std::string("true")).boolValue());
    for (const char* bad : {"True", " true", "", "TRUE", "false "}) {
        SCOPED_TRACE(bad);
        try {
            PdfBool b{std::string(bad)};
            ADD_FAILURE() << "no exception";
        } catch (const char* message) {
            EXPECT_STREQ(message, "PdfBool::PdfBool ::: input value should be 'true' or 'false'");
        }
    }
}

TEST(Names, EscapesOfDelimitersAndBytesOutsidePrintable)
{
    struct Case {
        std::string raw;
        const char* text;
    } cases[] = {
        {"Type", "/Type"},
        {"A B", "/A#20B"},
        {"a/b", "/a#2fb"},
        {"50%", "/50#25"},
        {" #%()/<>[]{}", "/#20#23#25#28#29#2f#3c#3e#5b#5d#7b#7d"},
        {"\t", "/#09"},
        {std::string(1, '\0'), "/#00"},
        {"\n", "/#0a"},
        {"\x1f", "/#1f"},
        {"\x7f", "/#7f"},
        {"\x80", "/#80"},
        {"\xe9", "/#e9"},
        {"\xff", "/#ff"},
        {"!~", "/!~"},
        {"", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PdfIdentifier name(c.raw, true);
        EXPECT_EQ(name.getType(), PdfElem::ELEM_NAME);
        EXPECT_TRUE(name.isName());
        EXPECT_EQ(name.getContent(), c.text);
        EXPECT_EQ(written(name), c.text);
        EXPECT_EQ(PdfIdentifier::decodeName(name.getContent()), c.raw);
    }
    // Every byte value survives the escape and decoding.
    for (int b = 0; b < 256; ++b) {
        std::string raw = "x" + std::string(1, static_cast<char>(b)) + "y";
        PdfIdentifier name(raw, true);
        for (char ch : name.getContent()) {
            unsigned char u = static_cast<unsigned char>(ch);
            EXPECT_TRUE(u >= 0x21 && u <= 0x7E) << b;
        }
        EXPECT_EQ(PdfIdentifier::decodeName(name.getContent()), raw) << b;
    }
}

TEST(Names, LengthLimitCopiesAndComparison)
{
    EXPECT_EQ(PdfIdentifier(std::string(127, ' '), true).getContent().size(), 382u);
    EXPECT_NO_THROW(PdfIdentifier(std::string(127, 'a'), true));
    EXPECT_NO_THROW(PdfIdentifier(std::string(128, 'a'), false));
    try {
        PdfIdentifier tooLong(std::string(128, 'a'), true);
        ADD_FAILURE() << "no exception";
    } catch (const char* message) {
        EXPECT_STREQ(message, "PdfIdentifier::PdfIdentifier ::: pdf identifier is too long");
    }

    PdfIdentifier none;
    EXPECT_EQ(none.getContent(), "");
    EXPECT_EQ(written(none), "");
    EXPECT_TRUE(none != PdfIdentifier("", true));

    PdfIdentifier copy(PdfIdentifier::TYPE);
    EXPECT_TRUE(copy == PdfIdentifier("Type", true));
    EXPECT_TRUE(copy == PdfIdentifier::TYPE);
    copy = PdfIdentifier::PAGES;
    EXPECT_EQ(copy.getContent(), "/Pages");
    EXPECT_EQ(copy.getType(), PdfElem::ELEM_NAME);

    EXPECT_TRUE(PdfIdentifier::FILTER < PdfIdentifier::LENGTH);
    EXPECT_TRUE(PdfIdentifier::LENGTH < PdfIdentifier::TYPE);
    EXPECT_TRUE(PdfIdentifier::CA < PdfIdentifier::ca);
    EXPECT_TRUE(PdfIdentifier("A B", true) < PdfIdentifier("AB", true));
    EXPECT_TRUE(PdfIdentifier("A", true) < PdfIdentifier("AB", true));
    // Escaped bytes sort by their escape text: "/#e9" before "/z".
    EXPECT_TRUE(PdfIdentifier("\xe9", false) < PdfIdentifier("z", false));
    PdfIdentifier high(std::string("\x7f"), true);
    PdfIdentifier low(std::string("~"), true);
    EXPECT_TRUE(high < low); // "/#7f" < "/~"
    EXPECT_FALSE(PdfIdentifier::TYPE < PdfIdentifier::TYPE);
}

TEST(Names, DecodeNameOfOddTexts)
{
    EXPECT_EQ(PdfIdentifier::decodeName("/A#20B"), "A B");
    EXPECT_EQ(PdfIdentifier::decodeName("/"), "");
    EXPECT_EQ(PdfIdentifier::decodeName(""), "");
    EXPECT_EQ(PdfIdentifier::decodeName("/Typ#65"), "Type");
    EXPECT_EQ(PdfIdentifier::decodeName("/A#4a"), "AJ");
    // A "#" without two characters after it is kept as written; nothing past the end.
    EXPECT_EQ(PdfIdentifier::decodeName("/A#"), "A#");
    EXPECT_EQ(PdfIdentifier::decodeName("/A#4"), "A#4");
    // Non-hex characters count as -1: 16 * -1 + 0 = -16, modulo 256 = 0xF0.
    EXPECT_EQ(PdfIdentifier::decodeName("/#g0"), "\xf0");
}

TEST(Names, HexDigits)
{
    EXPECT_EQ(PdfCharContentAnalyzer::getHex('a'), 10);
    EXPECT_EQ(PdfCharContentAnalyzer::getHex('A'), 10);
    EXPECT_EQ(PdfCharContentAnalyzer::getHex('9'), 9);
    EXPECT_EQ(PdfCharContentAnalyzer::getHex('F'), 15);
    EXPECT_EQ(PdfCharContentAnalyzer::getHex('g'), -1);
    EXPECT_EQ(PdfCharContentAnalyzer::getHex(' '), -1);
    EXPECT_EQ(PdfCharContentAnalyzer::getHex(0xE9), -1);
}

TEST(Names, ConstantsHoldTheirNames)
{
    struct Case {
        const PdfIdentifier& constant;
        const char* text;
    } cases[] = {
        {PdfIdentifier::PREV, "/Prev"},
        {PdfIdentifier::PROCSET, "/ProcSet"},
        {PdfIdentifier::ProcSet, "/ProcSet"},
        {PdfIdentifier::ALTERNATE1, "/ALTERNATE"},
        {PdfIdentifier::DOMAINF, "/Domain"},
        {PdfIdentifier::PATTERNF, "/Pattern"},
        {PdfIdentifier::ca, "/ca"},
        {PdfIdentifier::CA, "/CA"},
        {PdfIdentifier::op, "/op"},
        {PdfIdentifier::OP, "/OP"},
        {PdfIdentifier::WIN_ANSI_ENCODING, "/WinAnsiEncoding"},
        {PdfIdentifier::MAC_ROMAN_ENCODING, "/MacRomanEncoding"},
        {PdfIdentifier::OUTPUTCONDITIONIDENTIFIER, "/OutputConditionIdentifier"},
        {PdfIdentifier::COURIER_BOLDOBLIQUE, "/Courier-BoldOblique"},
        {PdfIdentifier::GTS_PDFA1, "/GTS_PDFA1"},
        {PdfIdentifier::Perms, "/Perms"},
        {PdfIdentifier::CCITTFaxDecode, "/CCITTFaxDecode"},
        {PdfIdentifier::DEFAULTRGB, "/DefaultRGB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.constant.getContent(), c.text);
        EXPECT_TRUE(c.constant.isName());
    }
}

// The whole table of name constants, in the order in which they are built.
TEST(Names, EveryConstantOfTheTable)
{
    struct Case {
        const PdfIdentifier& constant;
        const char* text;
    } cases[] = {
        {PdfIdentifier::PREV, "/Prev"},
        {PdfIdentifier::SIZE, "/Size"},
        {PdfIdentifier::XREFSTM, "/XRefStm"},
        {PdfIdentifier::TYPE, "/Type"},
        {PdfIdentifier::SUBTYPE, "/Subtype"},
        {PdfIdentifier::LENGTH, "/Length"},
        {PdfIdentifier::HEIGHT, "/Height"},
        {PdfIdentifier::WIDTH, "/Width"},
        {PdfIdentifier::ROOT, "/Root"},
        {PdfIdentifier::PAGES, "/Pages"},
        {PdfIdentifier::COUNT, "/Count"},
        {PdfIdentifier::MEDIABOX, "/MediaBox"},
        {PdfIdentifier::ROTATE, "/Rotate"},
        {PdfIdentifier::RESOURCES, "/Resources"},
        {PdfIdentifier::CROPBOX, "/CropBox"},
        {PdfIdentifier::KIDS, "/Kids"},
        {PdfIdentifier::PAGE, "/Page"},
        {PdfIdentifier::FILTER, "/Filter"},
        {PdfIdentifier::XREF, "/XRef"},
        {PdfIdentifier::INDEX, "/Index"},
        {PdfIdentifier::W, "/W"},
        {PdfIdentifier::INFO, "/Info"},
        {PdfIdentifier::ENCRYPT, "/Encrypt"},
        {PdfIdentifier::ID, "/ID"},
        {PdfIdentifier::CONTENTS, "/Contents"},
        {PdfIdentifier::ProcSet, "/ProcSet"},
        {PdfIdentifier::PDF, "/PDF"},
        {PdfIdentifier::PARENT, "/Parent"},
        {PdfIdentifier::COLORSPACE, "/ColorSpace"},
        {PdfIdentifier::BITSPERCOMPONENT, "/BitsPerComponent"},
        {PdfIdentifier::XOBJECT, "/XObject"},
        {PdfIdentifier::TYPE1, "/Type1"},
        {PdfIdentifier::TRUETYPE, "/TrueType"},
        {PdfIdentifier::BASEFONT, "/BaseFont"},
        {PdfIdentifier::FONT, "/Font"},
        {PdfIdentifier::COURIER, "/Courier"},
        {PdfIdentifier::COURIER_BOLD, "/Courier-Bold"},
        {PdfIdentifier::COURIER_BOLDOBLIQUE, "/Courier-BoldOblique"},
        {PdfIdentifier::COURIER_OBLIQUE, "/Courier-Oblique"},
        {PdfIdentifier::HELVETICA, "/Helvetica"},
        {PdfIdentifier::HELVETICA_BOLD, "/Helvetica-Bold"},
        {PdfIdentifier::HELVETICA_BOLDOBLIQUE, "/Helvetica-BoldOblique"},
        {PdfIdentifier::HELVETICA_OBLIQUE, "/Helvetica-Oblique"},
        {PdfIdentifier::SYMBOL, "/Symbol"},
        {PdfIdentifier::TIMES_ROMAN, "/Times-Roman"},
        {PdfIdentifier::TIMES_BOLD, "/Times-Bold"},
        {PdfIdentifier::TIMES_BOLDITALIC, "/Times-BoldItalic"},
        {PdfIdentifier::TIMES_ITALIC, "/Times-Italic"},
        {PdfIdentifier::ZAPFDINGBATS, "/ZapfDingbats"},
        {PdfIdentifier::FONTDESCRIPTOR, "/FontDescriptor"},
        {PdfIdentifier::ASCENT, "/Ascent"},
        {PdfIdentifier::CAPHEIGHT, "/CapHeight"},
        {PdfIdentifier::DESCENT, "/Descent"},
        {PdfIdentifier::FONTBBOX, "/FontBBox"},
        {PdfIdentifier::CIDSET, "/CIDSet"},
        {PdfIdentifier::FONTNAME, "/FontName"},
        {PdfIdentifier::ITALICANGLE, "/ItalicAngle"},
        {PdfIdentifier::STEMV, "/StemV"},
        {PdfIdentifier::FONTFILE2, "/FontFile2"},
        {PdfIdentifier::FONTFILE3, "/FontFile3"},
        {PdfIdentifier::FLAGS, "/Flags"},
        {PdfIdentifier::ENCODING, "/Encoding"},
        {PdfIdentifier::WIN_ANSI_ENCODING, "/WinAnsiEncoding"},
        {PdfIdentifier::MAC_ROMAN_ENCODING, "/MacRomanEncoding"},
        {PdfIdentifier::DIFFERENCES, "/Differences"},
        {PdfIdentifier::FIRSTCHAR, "/FirstChar"},
        {PdfIdentifier::LASTCHAR, "/LastChar"},
        {PdfIdentifier::WIDTHS, "/Widths"},
        {PdfIdentifier::CIDFONTTYPE0, "/CIDFontType0"},
        {PdfIdentifier::CIDFONTTYPE2, "/CIDFontType2"},
        {PdfIdentifier::CIDTOGIDMAP, "/CIDToGIDMap"},
        {PdfIdentifier::IDENTITY, "/Identity"},
        {PdfIdentifier::REGISTRY, "/Registry"},
        {PdfIdentifier::ORDERING, "/Ordering"},
        {PdfIdentifier::SUPPLEMENT, "/Supplement"},
        {PdfIdentifier::CIDSYSTEMINFO, "/CIDSystemInfo"},
        {PdfIdentifier::DW, "/DW"},
        {PdfIdentifier::TYPE0, "/Type0"},
        {PdfIdentifier::DESCENDANTFONTS, "/DescendantFonts"},
        {PdfIdentifier::TOUNICODE, "/ToUnicode"},
        {PdfIdentifier::FLATEDECODE, "/FlateDecode"},
        {PdfIdentifier::FONTFILE, "/FontFile"},
        {PdfIdentifier::PRODUCER, "/Producer"},
        {PdfIdentifier::CREATOR, "/Creator"},
        {PdfIdentifier::TITLE, "/Title"},
        {PdfIdentifier::CREATIONDATE, "/CreationDate"},
        {PdfIdentifier::MODDATE, "/ModDate"},
        {PdfIdentifier::AUTHOR, "/Author"},
        {PdfIdentifier::SUBJECT, "/Subject"},
        {PdfIdentifier::KEYWORDS, "/Keywords"},
        {PdfIdentifier::FUNCTIONTYPE, "/FunctionType"},
        {PdfIdentifier::DOMAINF, "/Domain"},
        {PdfIdentifier::RANGE, "/Range"},
        {PdfIdentifier::BITSPERSAMPLE, "/BitsPerSample"},
        {PdfIdentifier::ORDER, "/Order"},
        {PdfIdentifier::ENCODE, "/Encode"},
        {PdfIdentifier::DECODE, "/Decode"},
        {PdfIdentifier::FUNCTIONS, "/Functions"},
        {PdfIdentifier::BOUNDS, "/Bounds"},
        {PdfIdentifier::C0, "/C0"},
        {PdfIdentifier::C1, "/C1"},
        {PdfIdentifier::N, "/N"},
        {PdfIdentifier::DECODEPARMS, "/DecodeParms"},
        {PdfIdentifier::IMAGEMASK, "/ImageMask"},
        {PdfIdentifier::INTENT, "/Intent"},
        {PdfIdentifier::INTERPOLATE, "/Interpolate"},
        {PdfIdentifier::PROCSET, "/ProcSet"},
        {PdfIdentifier::PATTERNF, "/Pattern"},
        {PdfIdentifier::SHADING, "/Shading"},
        {PdfIdentifier::EXTGSTATE, "/ExtGState"},
        {PdfIdentifier::PROPERTIES, "/Properties"},
        {PdfIdentifier::S, "/S"},
        {PdfIdentifier::TRANSPARENCY, "/Transparency"},
        {PdfIdentifier::I, "/I"},
        {PdfIdentifier::K, "/K"},
        {PdfIdentifier::SHADINGTYPE, "/ShadingType"},
        {PdfIdentifier::FUNCTION, "/Function"},
        {PdfIdentifier::COORDS, "/Coords"},
        {PdfIdentifier::EXTEND, "/Extend"},
        {PdfIdentifier::ANTIALIAS, "/AntiAlias"},
        {PdfIdentifier::DEVICEGRAY, "/DeviceGray"},
        {PdfIdentifier::DEVICERGB, "/DeviceRGB"},
        {PdfIdentifier::DEVICECMYK, "/DeviceCMYK"},
        {PdfIdentifier::XSTEP, "/XStep"},
        {PdfIdentifier::YSTEP, "/YStep"},
        {PdfIdentifier::PAINTTYPE, "/PaintType"},
        {PdfIdentifier::PATTERNTYPE, "/PatternType"},
        {PdfIdentifier::TILINGTYPE, "/TilingType"},
        {PdfIdentifier::BBOX, "/BBox"},
        {PdfIdentifier::MATRIX, "/Matrix"},
        {PdfIdentifier::SEPARATION, "/Separation"},
        {PdfIdentifier::SM, "/SM"},
        {PdfIdentifier::SA, "/SA"},
        {PdfIdentifier::BM, "/BM"},
        {PdfIdentifier::TK, "/TK"},
        {PdfIdentifier::AIS, "/AIS"},
        {PdfIdentifier::ca, "/ca"},
        {PdfIdentifier::CA, "/CA"},
        {PdfIdentifier::OPM, "/OPM"},
        {PdfIdentifier::op, "/op"},
        {PdfIdentifier::OP, "/OP"},
        {PdfIdentifier::P, "/P"},
        {PdfIdentifier::STRUCTTREEROOT, "/StructTreeRoot"},
        {PdfIdentifier::ROLEMAP, "/RoleMap"},
        {PdfIdentifier::PARENTTREE, "/ParentTree"},
        {PdfIdentifier::LIMITS, "/Limits"},
        {PdfIdentifier::NUMS, "/Nums"},
        {PdfIdentifier::TRIMBOX, "/TrimBox"},
        {PdfIdentifier::ARTBOX, "/ArtBox"},
        {PdfIdentifier::BLEEDBOX, "/BleedBox"},
        {PdfIdentifier::STANDARD, "/Standard"},
        {PdfIdentifier::O, "/O"},
        {PdfIdentifier::OE, "/OE"},
        {PdfIdentifier::U, "/U"},
        {PdfIdentifier::UE, "/UE"},
        {PdfIdentifier::R, "/R"},
        {PdfIdentifier::ENCRYPTMETADATA, "/EncryptMetadata"},
        {PdfIdentifier::V, "/V"},
        {PdfIdentifier::AUTHEVENT, "/AuthEvent"},
        {PdfIdentifier::DOCOPEN, "/DocOpen"},
        {PdfIdentifier::CFM, "/CFM"},
        {PdfIdentifier::V2, "/V2"},
        {PdfIdentifier::STDCF, "/StdCF"},
        {PdfIdentifier::CF, "/CF"},
        {PdfIdentifier::STRF, "/StrF"},
        {PdfIdentifier::STMF, "/StmF"},
        {PdfIdentifier::AESV2, "/AESV2"},
        {PdfIdentifier::AESV3, "/AESV3"},
        {PdfIdentifier::CRYPT, "/Crypt"},
        {PdfIdentifier::Perms, "/Perms"},
        {PdfIdentifier::METADATA, "/Metadata"},
        {PdfIdentifier::MARKINFO, "/MarkInfo"},
        {PdfIdentifier::Marked, "/Marked"},
        {PdfIdentifier::XML, "/XML"},
        {PdfIdentifier::Lang, "/Lang"},
        {PdfIdentifier::OUTPUTINTENT, "/OutputIntent"},
        {PdfIdentifier::OUTPUTCONDITIONIDENTIFIER, "/OutputConditionIdentifier"},
        {PdfIdentifier::GTS_PDFA1, "/GTS_PDFA1"},
        {PdfIdentifier::DESTOUTPUTPROFILE, "/DestOutputProfile"},
        {PdfIdentifier::OUTPUTINTENTS, "/OutputIntents"},
        {PdfIdentifier::ALTERNATE1, "/ALTERNATE"},
        {PdfIdentifier::IMAGE, "/Image"},
        {PdfIdentifier::DCTDECODE, "/DCTDecode"},
        {PdfIdentifier::JPXDECODE, "/JPXDecode"},
        {PdfIdentifier::INDEXED, "/Indexed"},
        {PdfIdentifier::CCITTFaxDecode, "/CCITTFaxDecode"},
        {PdfIdentifier::JBIG2Decode, "/JBIG2Decode"},
        {PdfIdentifier::BLACKIS1, "/BlackIs1"},
        {PdfIdentifier::COLUMNS, "/Columns"},
        {PdfIdentifier::ROWS, "/Rows"},
        {PdfIdentifier::JBIG2Globals, "/JBIG2Globals"},
        {PdfIdentifier::UserUnit, "/UserUnit"},
        {PdfIdentifier::SMASK, "/SMask"},
        {PdfIdentifier::GAMMA, "/Gamma"},
        {PdfIdentifier::WHITEPOINT, "/WhitePoint"},
        {PdfIdentifier::CALRGB, "/CalRGB"},
        {PdfIdentifier::DEFAULTRGB, "/DefaultRGB"},
    };
    EXPECT_EQ(sizeof cases / sizeof cases[0], 197u);
    for (const Case& c : cases) {
        EXPECT_EQ(c.constant.getContent(), c.text);
        EXPECT_EQ(c.constant.getType(), PdfElem::ELEM_NAME);
        // No constant holds a byte that needs an escape.
        EXPECT_EQ(PdfIdentifier::decodeName(c.constant.getContent()), std::string(c.text + 1));
    }
}

TEST(Numbers, TextsByConstructor)
{
    struct Case {
        PdfNumber number;
        const char* text;
        double value;
    } cases[] = {
        {PdfNumber(0), "0", 0},
        {PdfNumber(-42), "-42", -42},
        {PdfNumber(2), "2", 2},
        {PdfNumber(INT_MAX), "2147483647", 2147483647.0},
        {PdfNumber(INT_MIN), "-2147483648", -2147483648.0},
        {PdfNumber(4294967295u), "4294967295", 4294967295.0},
        {PdfNumber(0u), "0", 0},
        {PdfNumber(4294967296ul), "4294967296", 4294967296.0},
        {PdfNumber(std::string("x").size()), "1", 1},
        {PdfNumber(2.0), "2.", 2.0},
        {PdfNumber(0.0), "0.", 0.0},
        {PdfNumber(-0.0), "-0.", -0.0},
        {PdfNumber(595.0), "595.", 595.0},
        {PdfNumber(0.5), "0.5", 0.5},
        {PdfNumber(-1.5), "-1.5", -1.5},
        {PdfNumber(0.1), "0.10000000000000000555", 0.1},
        {PdfNumber(1.0 / 3), "0.33333333333333331483", 1.0 / 3},
        {PdfNumber(99999999999.5), "99999999999.5", 99999999999.5},
        {PdfNumber(1e-21), "0.", 1e-21},
        {PdfNumber(0.5f), "0.5", 0.5},
        {PdfNumber(0.1f), "0.10000000149011611938", static_cast<double>(0.1f)},
        {PdfNumber(1.1f), "1.10000002384185791016", static_cast<double>(1.1f)},
        {PdfNumber(1.0f / 3), "0.3333333432674407959", static_cast<double>(1.0f / 3)},
        {PdfNumber(std::string("+.5")), "+.5", 0.5},
        {PdfNumber(std::string("007")), "007", 7},
        {PdfNumber(std::string("1.50")), "1.50", 1.5},
        {PdfNumber(std::string(" 12 ")), " 12 ", 12},
        {PdfNumber(std::string("abc")), "abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.number.getType(), PdfElem::ELEM_NUMBER);
        EXPECT_EQ(written(c.number), c.text);
        EXPECT_EQ(c.number.producePdfCharacterSequence(), c.text);
        EXPECT_EQ(c.number.DoubleValue(), c.value);
    }
}

TEST(Numbers, AddAndTruncation)
{
    PdfNumber real(2.5);
    real.Add(1);
    EXPECT_EQ(real.DoubleValue(), 3.5);
    EXPECT_EQ(real.getContent(), "3");
    PdfNumber integer(2);
    integer.Add(0.25);
    EXPECT_EQ(integer.DoubleValue(), 2.25);
    EXPECT_EQ(integer.getContent(), "2.25");
    PdfNumber negative(-3);
    negative.Add(1);
    EXPECT_EQ(negative.getContent(), "-2");

    EXPECT_EQ(PdfNumber(-2.7).IntValue(), -2);
    EXPECT_EQ(PdfNumber(2.7).IntValue(), 2);
    EXPECT_EQ(PdfNumber(4294967295u).IntValue(), INT_MAX); // clamped, no overflow
    EXPECT_EQ(PdfNumber(-1e300).IntValue(), INT_MIN);
}

} // namespace
