// PDF/A-1 documents of PdfEngine: the ICC output intent, the XMP metadata stream
// and the catalog entries, checked with poppler, xmllint, qpdf and pikepdf.
#include "Engine/PdfEngine.h"

#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"
#include "ImageFixtures.h"
#include "OtherReaders.h"
#include "TestSupport.h"

#include <regex>

using wyr_test::readFile;
using wyr_test::run;
using wyr_test::shellQuote;

namespace {

const char PAGE_CONTENT[] = "1 0 0 rg\n50 50 100 100 re\nf\n";

// The sRGB profile of Debian's icc-profiles-free, or "" when it is not installed.
std::string systemProfile()
{
    for (const char* path : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc",
             "/usr/share/color/icc/ghostscript/default_rgb.icc"})
        if (wyr_test::fileExists(path)) return path;
    return "";
}

void put32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// A small RGB display profile made here: the ICC.1 header (size, version 2.1,
// class "mntr", colour space "RGB ", PCS "XYZ ", signature "acsp") and a tag table
// with one "desc"-less white point tag. Enough for the header checks a PDF writer
// makes; the bytes only have to come back unchanged.
std::string madeProfile(
    const char* deviceClass = "mntr", const char* space = "RGB ", uint32_t version = 0x02100000)
{
    std::string bytes(128 + 4 + 12 + 20, '\0');
    put32(bytes, 0, static_cast<uint32_t>(bytes.size()));
    bytes.replace(4, 4, "none");
    put32(bytes, 8, version);
    bytes.replace(12, 4, deviceClass);
    bytes.replace(16, 4, space);
    bytes.replace(20, 4, "XYZ ");
    bytes.replace(36, 4, "acsp");
    put32(bytes, 68, 0x0000F6D6); // D50 illuminant X, Y, Z (s15Fixed16)
    put32(bytes, 72, 0x00010000);
    put32(bytes, 76, 0x0000D32D);
    put32(bytes, 128, 1); // one tag
    bytes.replace(132, 4, "wtpt");
    put32(bytes, 136, 144);
    put32(bytes, 140, 20);
    bytes.replace(144, 4, "XYZ ");
    put32(bytes, 152, 0x0000F351);
    put32(bytes, 156, 0x00010000);
    put32(bytes, 160, 0x000116CC);
    return bytes;
}

struct Doc {
    PdfEngine engine{std::string()};
    std::string path;
    explicit Doc(const std::string& file) : path(file)
    {
        engine.CreatePdf("");
        EXPECT_EQ(engine.StartToPDF(toWStr(path)), 1);
    }
    ~Doc() { engine.Clear(); }
    int addPage()
    {
        PdfEngineRef* contents = engine.AddToBody(new PdfStream(std::string(PAGE_CONTENT)));
        PdfFrame* page = new PdfFrame(PdfIdentifier::PAGE);
        page->Ins(PdfIdentifier::CONTENTS, contents);
        page->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, 200, 200}));
        page->Ins(PdfIdentifier::RESOURCES, new PdfFrame());
        engine.RegisterPage(page); // the returned reference belongs to /Kids
        return engine.CurrentPageToPDF();
    }
    void addInfo(const std::wstring& subject = L"")
    {
        PdfFrame* info = new PdfFrame();
        info->Ins(PdfIdentifier::TITLE, new PdfStr(std::wstring(L"PDF/A \u00E9preuve"), "UnicodeBig"));
        if (!subject.empty()) info->Ins(PdfIdentifier::SUBJECT, new PdfStr(subject, "UnicodeBig"));
        info->Ins(PdfIdentifier::AUTHOR, new PdfStr(std::wstring(L"Engine test"), "UnicodeBig"));
        info->Ins(PdfIdentifier::PRODUCER, new PdfStr(std::wstring(L"kwoPdfProducer"), "UnicodeBig"));
        engine.trailer->Ins(PdfIdentifier::INFO, engine.AddToBody(info));
    }
};

// Runs a pikepdf script on the file; its output.
std::string pikepdf(const std::string& script, const std::string& file, const std::string& password = "")
{
    std::string out;
    std::string full
        = "import sys, pikepdf\npdf = pikepdf.open(sys.argv[1], password=sys.argv[2])\n" + script;
    int rc = run(std::string(wyr_test::debianPython()) + " -c " + shellQuote(full) + " " + shellQuote(file)
            + " " + shellQuote(password),
        &out);
    return rc == 0 ? out : "ERROR " + out;
}

const char CATALOG_SCRIPT[]
    = "r = pdf.Root\n"
      "oi = r.OutputIntents\n"
      "print(len(oi), oi[0].Type, oi[0].S, oi[0].OutputConditionIdentifier, oi[0].Info)\n"
      "print(oi[0].DestOutputProfile.N, sorted(oi[0].DestOutputProfile.keys()))\n"
      "print(r.MarkInfo.Marked, r.Lang, r.StructTreeRoot.Type, r.Metadata.Type, r.Metadata.Subtype)\n"
      "f = r.Metadata.get('/Filter')\n"
      "print(None if f is None else [str(x) for x in f], len(pdf.trailer.ID), "
      "pdf.open_metadata().pdfa_status)\n"
      "open(sys.argv[1] + '.icc', 'wb').write(oi[0].DestOutputProfile.read_bytes())\n";

// Checks the PDF/A parts of a finished file whose profile bytes are expected; an
// encrypted file (password given) is one whose metadata is left in clear.
void checkPdfA(const std::string& path, const std::string& profile, const std::string& password = "")
{
    // ISO 19005-1, 6.1.8: every object header is the number, one blank, the
    // generation, one blank, "obj" and an EOL, and starts after an EOL.
    const std::string file = readFile(path);
    std::regex header("([0-9]+)([ \t\r\n]+)0([ \t\r\n]+)obj([^\n]?)");
    int headers = 0;
    for (auto it = std::sregex_iterator(file.begin(), file.end(), header); it != std::sregex_iterator();
         ++it) {
        ++headers;
        const std::smatch& m = *it;
        EXPECT_EQ(m[2].str() + "|" + m[3].str() + "|" + m[4].str(), " | |") << "object " << m[1];
        EXPECT_TRUE(m.position(0) > 0 && file[static_cast<size_t>(m.position(0)) - 1] == '\n')
            << "object " << m[1];
    }
    EXPECT_GT(headers, 8);
    std::string pw = password.empty() ? "" : "-upw " + shellQuote(password) + " ";
    if (wyr_test::readerAvailable("pdfinfo") && wyr_test::readerAvailable("xmllint")) {
        std::string packet;
        ASSERT_EQ(
            run("pdfinfo -meta " + pw + shellQuote(path) + " > " + shellQuote(path + ".xmp"), &packet), 0);
        packet = readFile(path + ".xmp");
        std::string lint;
        EXPECT_EQ(run("xmllint --noout " + shellQuote(path + ".xmp"), &lint), 0) << lint << packet;
        EXPECT_TRUE(std::regex_search(packet, std::regex("pdfaid:part(>|=\")1"))) << packet;
        EXPECT_TRUE(std::regex_search(packet, std::regex("pdfaid:conformance(>|=\")B"))) << packet;
        EXPECT_TRUE(std::regex_search(packet, std::regex("pdf:Producer(>|=\")kwoPdfProducer"))) << packet;
        EXPECT_NE(packet.find("\u00E9preuve"), std::string::npos) << packet;
    }
    if (wyr_test::readerAvailable("qpdf")) {
        std::string check;
        std::string qpw = password.empty() ? "" : "--password=" + shellQuote(password) + " ";
        EXPECT_EQ(run("qpdf --check " + qpw + shellQuote(path), &check), 0) << check;
    }
    if (!wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) return;
    std::string catalog = pikepdf(CATALOG_SCRIPT, path, password);
    // The profile stream keeps /N and its data only (no alternate space, under
    // whatever name); the metadata stream is unfiltered (in an encrypted document
    // with its metadata in clear, exempted by the identity crypt filter only); the
    // trailer carries the /ID pair; pikepdf finds the PDF/A-1B identification.
    const std::string metadataFilter = password.empty() ? "None" : "['/Crypt']";
    EXPECT_EQ(catalog,
        "1 /OutputIntent /GTS_PDFA1 RGB RGB\n3 ['/Filter', '/Length', '/N']\n"
        "True en-GB-oed /StructTreeRoot /Metadata /XML\n"
            + metadataFilter + " 2 1B\n");
    EXPECT_EQ(readFile(path + ".icc"), profile);
    EXPECT_EQ(engine_test::readerComplaints(path, password, 1, true), "");
}

} // namespace

TEST(EnginePdfA, SystemProfile)
{
    std::string profilePath = systemProfile();
    if (profilePath.empty()) GTEST_SKIP() << "no ICC profile installed (icc-profiles-free)";
    wyr_test::TempDir dir;
    Doc doc(dir.file("pdfa.pdf"));
    EXPECT_EQ(doc.engine.PreparePDFA1(), 0);
    ASSERT_EQ(doc.engine.InsertIccProf(toWStr(profilePath)), 0);
    ASSERT_EQ(doc.addPage(), 1);
    doc.addInfo();
    ASSERT_EQ(doc.engine.EndToPDF(), 1);
    checkPdfA(doc.path, readFile(profilePath));
}

TEST(EnginePdfA, ProfileMadeByTheTest)
{
    wyr_test::TempDir dir;
    const std::string profile = madeProfile();
    wyr_test::writeFile(dir.file("made.icc"), profile);
    Doc doc(dir.file("made.pdf"));
    doc.engine.PreparePDFA1();
    // A second call replaces the output intent; both profile streams are written.
    ASSERT_EQ(doc.engine.InsertIccProf(toWStr(dir.file("made.icc"))), 0);
    ASSERT_EQ(doc.engine.InsertIccProf(toWStr(dir.file("made.icc"))), 0);
    ASSERT_EQ(doc.addPage(), 1);
    // A character above U+FFFF and one XML forbids in the document information.
    doc.addInfo(std::wstring(L"smile \U0001F600 bell \u0007 end"));
    ASSERT_EQ(doc.engine.EndToPDF(), 1);
    checkPdfA(doc.path, profile);
    // Both profile streams are written; the output intent refers to the second.
    if (wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) {
        std::string streams = pikepdf(
            "p = [o.objgen[0] for o in pdf.objects if isinstance(o, pikepdf.Stream) and '/N' in o]\n"
            "print(len(p), pdf.Root.OutputIntents[0].DestOutputProfile.objgen[0] == max(p))\n",
            doc.path);
        EXPECT_EQ(streams, "2 True\n");
    }
    if (wyr_test::readerAvailable("pdfinfo")) {
        std::string packet;
        ASSERT_EQ(run("pdfinfo -meta " + shellQuote(doc.path), &packet), 0);
        EXPECT_NE(packet.find("smile \xF0\x9F\x98\x80 bell "), std::string::npos) << packet;
        EXPECT_EQ(packet.find('\x07'), std::string::npos) << packet;
    }
}

// ISO 19005-1 forbids encryption in PDF/A-1: SetEncryption after PreparePDFA1 is
// refused and the document then refuses to be written; PreparePDFA1 after
// SetEncryption is refused and the document stays encrypted, without PDF/A.
TEST(EnginePdfA, EncryptionIsRefused)
{
    wyr_test::TempDir dir;
    std::vector<unsigned char> pw{'u', 's', 'r'};
    std::vector<unsigned char> opw{'o', 'w', 'n'};
    {
        Doc doc(dir.file("a.pdf"));
        EXPECT_EQ(doc.engine.PreparePDFA1(), 0);
        EXPECT_EQ(doc.engine.SetEncryption(4 | 8, pw, opw, "usr", "own"), 2);
        EXPECT_EQ(
            doc.engine.lastRefusal, "PdfEngine::SetEncryption ::: a PDF/A-1 document cannot be encrypted");
        EXPECT_EQ(doc.engine.getEncryption(), nullptr);
        EXPECT_EQ(doc.addPage(), 0);
    }
    {
        Doc doc(dir.file("b.pdf"));
        EXPECT_EQ(doc.engine.SetEncryption(4, pw, opw, "usr", "own"), 0);
        EXPECT_EQ(doc.engine.PreparePDFA1(), 2);
        EXPECT_EQ(
            doc.engine.lastRefusal, "PdfEngine::PreparePDFA1 ::: an encrypted document cannot be PDF/A-1");
        EXPECT_EQ(doc.engine.getPDFXConformance(), -1);
        EXPECT_NE(doc.engine.getEncryption(), nullptr);
    }
}

TEST(EnginePdfA, RefusedProfiles)
{
    wyr_test::TempDir dir;
    std::string profile = madeProfile();
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string noSignature = profile;
    noSignature.replace(36, 4, "xxxx");
    // A longer profile cut at 200 bytes: the header still states the whole size.
    std::string truncated = madeProfile() + std::string(400, '\0');
    put32(truncated, 0, static_cast<uint32_t>(truncated.size()));
    truncated.resize(200);
    // ISO 19005-1 6.2.2 admits output and display device profiles of ICC.1:1998-09
    // (versions 2 and 3) in gray, RGB or CMYK.
    const Case cases[] = {
        {"short.icc", profile.substr(0, 127)},
        {"nosig.icc", noSignature},
        {"empty.icc", ""},
        {"truncated.icc", truncated},
        {"padded.icc", profile + std::string(16, '\0')},
        {"v4.icc", madeProfile("mntr", "RGB ", 0x04200000)},
        {"abstract-lab.icc", madeProfile("abst", "Lab ")},
        {"colourspace-lab.icc", madeProfile("spac", "Lab ")},
        {"input.icc", madeProfile("scnr", "RGB ")},
        {"display-lab.icc", madeProfile("mntr", "Lab ")},
        {"display-xyz.icc", madeProfile("mntr", "XYZ ")},
    };
    for (const Case& c : cases) {
        wyr_test::writeFile(dir.file(c.name), c.bytes);
        Doc doc(dir.file("refused.pdf"));
        doc.engine.PreparePDFA1();
        const int before = doc.engine.nextObjectNumber;
        EXPECT_EQ(doc.engine.InsertIccProf(toWStr(dir.file(c.name))), 2) << c.name;
        EXPECT_EQ(doc.engine.catalog->Find(PdfIdentifier::OUTPUTINTENTS), nullptr) << c.name;
        EXPECT_EQ(doc.engine.nextObjectNumber, before) << c.name;
        // A document that claims PDF/A must not be finished without its output intent.
        ASSERT_EQ(doc.addPage(), 1);
        EXPECT_EQ(doc.engine.EndToPDF(), 0) << c.name;
    }
    {
        Doc doc(dir.file("missing.pdf"));
        doc.engine.PreparePDFA1();
        EXPECT_EQ(doc.engine.InsertIccProf(toWStr(dir.file("no-such.icc"))), 2);
        EXPECT_EQ(doc.engine.EndToPDF(), 0);
    }
    {
        // A refused profile followed by a good one: the document is complete.
        wyr_test::writeFile(dir.file("good.icc"), profile);
        Doc doc(dir.file("retry.pdf"));
        doc.engine.PreparePDFA1();
        EXPECT_EQ(doc.engine.InsertIccProf(toWStr(dir.file("short.icc"))), 2);
        EXPECT_EQ(doc.engine.InsertIccProf(toWStr(dir.file("good.icc"))), 0);
        ASSERT_EQ(doc.addPage(), 1);
        EXPECT_EQ(doc.engine.EndToPDF(), 1);
    }
    {
        // Outside PDF/A a refused profile changes nothing else.
        Doc doc(dir.file("plain.pdf"));
        EXPECT_EQ(doc.engine.InsertIccProf(toWStr(dir.file("short.icc"))), 2);
        ASSERT_EQ(doc.addPage(), 1);
        EXPECT_EQ(doc.engine.EndToPDF(), 1);
    }
}

// Profiles of Debian packages: the version-4 ones of Ghostscript and the abstract
// and colour-space Lab profiles are refused, each with its reason; the version-2
// gray, RGB and CMYK device profiles are taken.
TEST(EnginePdfA, DebianProfiles)
{
    wyr_test::TempDir dir;
    const struct {
        const char* path;
        const char* refusal; // null: accepted
    } cases[] = {
        {"/usr/share/color/icc/ghostscript/ps_rgb.icc",
            "ICCprof::PdfA1Refusal ::: ICC profile version 4 or later is not allowed in PDF/A-1"},
        {"/usr/share/color/icc/ghostscript/ps_cmyk.icc",
            "ICCprof::PdfA1Refusal ::: ICC profile version 4 or later is not allowed in PDF/A-1"},
        {"/usr/share/color/icc/ghostscript/lab.icc",
            "ICCprof::PdfA1Refusal ::: ICC profile is neither an output (prtr) nor a display (mntr) device "
            "profile"},
        {"/usr/share/color/icc/CineLogCurve.icc",
            "ICCprof::PdfA1Refusal ::: ICC profile is neither an output (prtr) nor a display (mntr) device "
            "profile"},
        {"/usr/share/color/icc/LCMSLABI.ICM",
            "ICCprof::PdfA1Refusal ::: ICC profile colour space is not gray, RGB or CMYK"},
        {"/usr/share/color/icc/ghostscript/sgray.icc", nullptr},
        {"/usr/share/color/icc/ghostscript/default_cmyk.icc", nullptr},
        {"/usr/share/color/icc/sRGB.icc", nullptr},
    };
    for (const auto& c : cases) {
        if (!wyr_test::fileExists(c.path)) {
            ADD_FAILURE()
                << c.path
                << " is missing (packages ghostscript, icc-profiles-free; scripts/test installs them)";
            continue;
        }
        Doc doc(dir.file("debian.pdf"));
        doc.engine.PreparePDFA1();
        const int result = doc.engine.InsertIccProf(toWStr(c.path));
        EXPECT_EQ(result, c.refusal == nullptr ? 0 : 2) << c.path;
        EXPECT_EQ(doc.engine.lastRefusal, c.refusal == nullptr ? "" : c.refusal) << c.path;
    }
}

// ISO 19005-1 6.2.3.3: DeviceRGB only under an RGB output intent, DeviceCMYK only
// under a CMYK one, DeviceGray under any; an image page that breaks the rule is
// refused before anything is registered.
TEST(EnginePdfA, ImageColourSpaceMustSuitTheOutputIntent)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    const char* rgbRefused = "PdfEngine::AppendImage ::: an RGB image needs an RGB output intent in PDF/A-1";
    const char* cmykRefused = "PdfEngine::AppendImage ::: a CMYK image needs a CMYK output intent in PDF/A-1";
    for (int components : {1, 3, 4}) {
        fixtures::JpegSpec spec;
        spec.components = components;
        fixtures::writeJpeg(dir.file("c" + std::to_string(components) + ".jpg"), spec);
    }
    fixtures::writeTiff(dir.file("bilevel.tif"), fixtures::TiffSpec());
    const struct {
        const char* intent; // made profile's colour space; null: no output intent
        const char* image;
        const char* refusal;
    } cases[] = {
        {"GRAY", "c1.jpg", nullptr},
        {"GRAY", "bilevel.tif", nullptr},
        {"GRAY", "c3.jpg", rgbRefused},
        {"GRAY", "c4.jpg", cmykRefused},
        {"RGB ", "c1.jpg", nullptr},
        {"RGB ", "c3.jpg", nullptr},
        {"RGB ", "c4.jpg", cmykRefused},
        {"CMYK", "c4.jpg", nullptr},
        {"CMYK", "bilevel.tif", nullptr},
        {"CMYK", "c3.jpg", rgbRefused},
        {nullptr, "c1.jpg",
            "PdfEngine::AppendImage ::: a PDF/A-1 page needs the output intent its device colour space rests "
            "on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.intent != nullptr ? c.intent : "none") + " / " + c.image);
        Doc doc(dir.file("mix.pdf"));
        doc.engine.PreparePDFA1();
        if (c.intent != nullptr) {
            wyr_test::writeFile(dir.file("intent.icc"),
                madeProfile(std::string(c.intent) == "CMYK" ? "prtr" : "mntr", c.intent));
            ASSERT_EQ(doc.engine.InsertIccProf(toWStr(dir.file("intent.icc"))), 0);
        }
        const int before = doc.engine.nextObjectNumber;
        std::string thrown;
        int result = -1;
        try {
            result = doc.engine.AppendImage(toWStr(dir.file(c.image)), 0, 0);
        } catch (const char* message) {
            thrown = message;
        }
        if (c.refusal != nullptr) {
            EXPECT_EQ(thrown, c.refusal);
            EXPECT_EQ(doc.engine.nextObjectNumber, before);
        } else {
            EXPECT_EQ(thrown, "");
            EXPECT_EQ(result, 1);
            EXPECT_EQ(doc.engine.EndToPDF(), 1);
            std::string out;
            EXPECT_EQ(run("qpdf --check " + shellQuote(doc.path), &out), 0) << out;
        }
    }
}

// Without conformance "a" no metadata or PDF/A catalog entries are written.
TEST(EnginePdfA, PlainDocumentHasNoPdfAEntries)
{
    wyr_test::TempDir dir;
    Doc doc(dir.file("plain.pdf"));
    ASSERT_EQ(doc.addPage(), 1);
    doc.addInfo();
    ASSERT_EQ(doc.engine.EndToPDF(), 1);
    std::string file = readFile(doc.path);
    for (const char* key : {"/Metadata", "/MarkInfo", "/Lang", "/StructTreeRoot", "/OutputIntents"})
        EXPECT_EQ(file.find(key), std::string::npos) << key;
}
