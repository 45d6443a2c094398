// Whole files assembled from object-model values, with a cross-reference table the
// test writes itself, checked by qpdf: structure (--check), values read back
// (--json), stream data (--filtered-stream-data), plain and encrypted.
#include "Engine/PdfEngine.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfDate.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRectangle.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "Security/PdfCryptoSecurity.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using wyr_test::run;
using wyr_test::shellQuote;

PdfEngineRef* ref(int n)
{
    return new PdfEngineRef(nullptr, n, 0);
}

// Objects numbered from 1, the cross-reference table and the trailer.
class Assembler {
public:
    Assembler() : file("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {}

    // Serialises obj as object n with engine (which may encrypt strings and streams).
    void add(int n, const PdfElem& obj, PdfEngine* engine = nullptr)
    {
        if (offsets.size() <= static_cast<size_t>(n)) offsets.resize(static_cast<size_t>(n) + 1, 0);
        offsets[static_cast<size_t>(n)] = file.size();
        file += std::to_string(n) + " 0 obj\n";
        obj.producePdfCharacterSequence(&file, engine);
        file += "\nendobj\n";
    }

    // trailer receives /Size; its other entries are the caller's.
    std::string finish(PdfFrame& trailer)
    {
        size_t xref = file.size();
        file += "xref\n0 " + std::to_string(offsets.size()) + "\n";
        file += "0000000000 65535 f \n";
        char line[32];
        for (size_t i = 1; i < offsets.size(); ++i) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
            file += line;
        }
        trailer.Ins(PdfIdentifier::SIZE, new PdfNumber(static_cast<int>(offsets.size())));
        file += "trailer\n";
        trailer.producePdfCharacterSequence(&file, nullptr);
        file += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return file;
    }

private:
    std::string file;
    std::vector<size_t> offsets{0};
};

// Catalog 1, page tree 2, one page 3 whose contents are object 4.
void addPageObjects(Assembler& pdf, PdfEngine* engine)
{
    PdfCryptoSecurity* handler = engine != nullptr ? engine->getEncryption() : nullptr;
    auto key = [&](int n) {
        if (handler != nullptr) handler->setHashKey(n, 0);
    };
    PdfFrame catalog(PdfIdentifier("Catalog", true));
    catalog.Ins(PdfIdentifier::PAGES, ref(2));
    key(1);
    pdf.add(1, catalog, engine);
    PdfFrame pages(PdfIdentifier::PAGES);
    pages.Ins(PdfIdentifier::KIDS, new PdfArr(ref(3)));
    pages.Ins(PdfIdentifier::COUNT, new PdfNumber(1));
    key(2);
    pdf.add(2, pages, engine);
    PdfFrame page(PdfIdentifier::PAGE);
    page.Ins(PdfIdentifier::PARENT, ref(2));
    page.Ins(PdfIdentifier::MEDIABOX, new PdfRectangle(595, 842));
    page.Ins(PdfIdentifier::RESOURCES, new PdfFrame());
    page.Ins(PdfIdentifier::CONTENTS, ref(4));
    key(3);
    pdf.add(3, page, engine);
}

const char* const PAGE_CONTENT = "0 0 m\n595 842 l\nS\n";

// Runs qpdf; its exit status, its output in *out.
int qpdf(const std::string& args, std::string* out)
{
    return run("qpdf " + args, out);
}

// Checks qpdf's JSON of file against a Python expression over `o` (the objects by
// "obj:N 0 R" key, each value's "value" or "stream"). qpdf writes PDF reals such as
// "2." as they stand; they are made JSON reals before parsing.
void expectJson(const std::string& file, const std::string& password, const std::string& checks)
{
    wyr_test::TempDir dir;
    std::string script = dir.file("check.py");
    wyr_test::writeFile(script,
        "import json, re, sys\n"
        "raw = open(sys.argv[1], 'rb').read().decode('utf-8', 'surrogateescape')\n"
        "raw = re.sub(r'(?<=[\\s\\[:,])(-?[0-9]+)\\.(?=[\\s,\\]}])', r'\\1.0', raw)\n"
        "doc = json.loads(raw)\n"
        "o = {}\n"
        "for k, v in doc['qpdf'][1].items():\n"
        "    o[k] = v.get('value', v.get('stream', {}).get('dict'))\n"
        "failures = []\n"
        "def check(name, got, want):\n"
        "    if got != want:\n"
        "        failures.append('%s: got %r, want %r' % (name, got, want))\n"
            + checks + "print('\\n'.join(failures) if failures else 'OK')\n");
    std::string json = dir.file("out.json");
    std::string output;
    std::string pw = password.empty() ? "" : " --password=" + shellQuote(password);
    ASSERT_EQ(
        qpdf("--json --json-key=qpdf" + pw + " " + shellQuote(file) + " " + shellQuote(json), &output), 0)
        << output;
    output.clear();
    ASSERT_EQ(run(std::string(wyr_test::debianPython()) + " " + shellQuote(script) + " " + shellQuote(json),
                  &output),
        0)
        << output;
    EXPECT_EQ(output, "OK\n");
}

void expectChecked(const std::string& file, const std::string& password)
{
    std::string output;
    std::string pw = password.empty() ? "" : " --password=" + shellQuote(password);
    EXPECT_EQ(qpdf("--check" + pw + " " + shellQuote(file), &output), 0) << output;
    EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
}

std::string filteredData(const std::string& file, int object, const std::string& password)
{
    std::string output;
    std::string pw = password.empty() ? "" : " --password=" + shellQuote(password);
    EXPECT_EQ(qpdf("--show-object=" + std::to_string(object) + " --filtered-stream-data" + pw + " "
                      + shellQuote(file) + " 2>/dev/null",
                  &output),
        0);
    return output;
}

TEST(AssembledFile, PlainValuesReadBackByQpdf)
{
    WYR_REQUIRE_TOOL("qpdf");
    Assembler pdf;
    addPageObjects(pdf, nullptr);

    PdfStream content(PAGE_CONTENT);
    content.zip();
    pdf.add(4, content);

    PdfFrame values;
    PdfArr* names = new PdfArr();
    for (const char* raw : {"A B", "a/b", "50%", " #%()/<>[]{}", "\t", "\x7f", "Type"})
        names->Ins(new PdfIdentifier(raw, true));
    names->Ins(new PdfIdentifier(PdfIdentifier::ALTERNATE1));
    values.Ins(PdfIdentifier("Names", true), names);
    values.Ins(PdfIdentifier("Key With Blank", true), new PdfIdentifier(PdfIdentifier::PROCSET));
    values.Ins(PdfIdentifier("Ints", true), new PdfArr({0, -42, 2147483647, -2147483647 - 1}));
    values.Ins(PdfIdentifier("Unsigned", true), new PdfNumber(4294967295u));
    PdfArr* reals = new PdfArr(new PdfNumber(2.0));
    reals->Ins(new PdfNumber(0.5));
    reals->Ins(new PdfNumber(-1.5));
    reals->Ins(new PdfNumber(595.0));
    reals->Ins(new PdfNumber(0.1));
    reals->Ins(new PdfNumber(99999999999.5));
    reals->Ins(new PdfNumber(0.1f));
    reals->Ins(new PdfNumber(std::string("1.50")));
    values.Ins(PdfIdentifier("Reals", true), reals);
    PdfArr* bools = new PdfArr(new PdfBool(PdfBool::PDFTRUE));
    bools->Ins(new PdfBool(false));
    bools->Ins(new PdfNilRef());
    bools->Ins(static_cast<PdfElem*>(nullptr));
    values.Ins(PdfIdentifier("Bools", true), bools);
    values.Ins(PdfIdentifier("Null", true), nullptr);
    PdfFrame* deep = new PdfFrame();
    PdfArr* inner = new PdfArr(new PdfArr({1}));
    static_cast<PdfArr*>((*inner)[0])->Ins(new PdfArr({2}));
    inner->Ins(new PdfFrame());
    deep->Ins(PdfIdentifier("Deep", true), inner);
    PdfFrame* nested = new PdfFrame();
    nested->Ins(PdfIdentifier("Inner", true), deep);
    values.Ins(PdfIdentifier("Nested", true), nested);
    values.Ins(PdfIdentifier("Ref", true), ref(4));
    values.Ins(PdfIdentifier("Str", true), new PdfStr(std::string("a(b)c\\\n")));
    values.Ins(PdfIdentifier("CR", true), new PdfStr(std::string("x\ry")));
    PdfStr* hex = new PdfStr(std::string("\x00\xab\x7f", 3));
    hex->SetHexWriting(true);
    values.Ins(PdfIdentifier("Hex", true), hex);
    values.Ins(PdfIdentifier("Utf16", true), new PdfStr(std::wstring({0x48, 0xE9, 0x1F600}), "UnicodeBig"));
    values.Ins(PdfIdentifier("Rect", true), new PdfRectangle(10, 20, 300, 400, 90));
    pdf.add(5, values);

    PdfStream empty("");
    empty.zip();
    pdf.add(6, empty);

    PdfFrame info;
    PdfDate date;
    info.Ins(PdfIdentifier::CREATIONDATE, new PdfDate());
    info.Ins(PdfIdentifier::TITLE, new PdfStr(std::wstring(L"T\u00eftle"), "UnicodeBig"));
    pdf.add(7, info);

    PdfFrame trailer;
    trailer.Ins(PdfIdentifier::ROOT, ref(1));
    trailer.Ins(PdfIdentifier::INFO, ref(7));
    wyr_test::TempDir dir;
    std::string path = dir.file("values.pdf");
    wyr_test::writeFile(path, pdf.finish(trailer));

    expectChecked(path, "");
    expectJson(path, "",
        "v = o['obj:5 0 R']\n"
        "check('names', v['/Names'], ['/A B', '/a/b', '/50%', '/ #%()/<>[]{}', '/\\t', '/\\x7f', '/Type', "
        "'/ALTERNATE'])\n"
        "check('blank key', v['/Key With Blank'], '/ProcSet')\n"
        "check('ints', v['/Ints'], [0, -42, 2147483647, -2147483648])\n"
        "check('unsigned', v['/Unsigned'], 4294967295)\n"
        "check('reals', v['/Reals'], [2.0, 0.5, -1.5, 595.0, 0.1, 99999999999.5, 0.10000000149011612, 1.5])\n"
        "check('bools', v['/Bools'], [True, False, None, None])\n"
        // A key whose value is null is no entry for a reader.
        "check('null', v.get('/Null', 'absent'), 'absent')\n"
        "check('nested', v['/Nested'], {'/Inner': {'/Deep': [[1, [2]], {}]}})\n"
        "check('ref', v['/Ref'], '4 0 R')\n"
        "check('str', v['/Str'], 'u:a(b)c\\\\\\n')\n"
        "check('cr', v['/CR'], 'u:x\\ry')\n"
        "check('hex', v['/Hex'], 'b:00ab7f')\n"
        "check('utf16', v['/Utf16'], 'u:H\\u00e9\\U0001F600')\n"
        "check('rect', v['/Rect'], [20.0, 10.0, 400.0, 300.0])\n"
        "check('page', o['obj:3 0 R']['/MediaBox'], [0.0, 0.0, 595.0, 842.0])\n"
        "check('kids', o['obj:2 0 R'], {'/Type': '/Pages', '/Kids': ['3 0 R'], '/Count': 1})\n"
        "check('content', o['obj:4 0 R'], {'/Length': o['obj:4 0 R']['/Length'], '/Filter': "
        "'/FlateDecode'})\n"
        "check('empty', o['obj:6 0 R'], {'/Length': 8, '/Filter': '/FlateDecode'})\n"
        "check('title', o['obj:7 0 R']['/Title'], 'u:T\\u00eftle')\n"
        "check('date', o['obj:7 0 R']['/CreationDate'][:4], 'u:D:')\n");

    EXPECT_EQ(filteredData(path, 4, ""), PAGE_CONTENT);
    EXPECT_EQ(filteredData(path, 6, ""), "");
    std::string file = wyr_test::readFile(path);
    EXPECT_NE(file.find("/Null null/"), std::string::npos);
    EXPECT_NE(
        file.find(
            "6 0 obj\n<</Length 8/Filter/FlateDecode>>stream\n\x78\x9c\x03\x00\x00\x00\x00\x01\nendstream"s),
        std::string::npos);

    // pdfinfo reads the document information the same way.
    if (wyr_test::readerAvailable("pdfinfo")) {
        std::string output;
        EXPECT_EQ(run("pdfinfo " + shellQuote(path), &output), 0) << output;
        EXPECT_NE(output.find("T\xc3\xaftle"), std::string::npos) << output;
    }
}

class EncryptedFile : public ::testing::TestWithParam<int> {};

TEST_P(EncryptedFile, StringsAndStreamsDecryptWithTheirLengths)
{
    WYR_REQUIRE_TOOL("qpdf");
    const int mode = GetParam();
    PdfEngine engine("");
    std::vector<unsigned char> user = {'u', 's', 'e', 'r'};
    std::vector<unsigned char> owner = {'o', 'w', 'n'};
    ASSERT_EQ(engine.SetEncryption(mode, user, owner, std::string("user"), std::string("own")), 0);
    PdfCryptoSecurity* handler = engine.getEncryption();
    ASSERT_NE(handler, nullptr);

    Assembler pdf;
    addPageObjects(pdf, &engine);

    std::string contentData;
    for (int i = 0; i < 40; ++i)
        contentData += PAGE_CONTENT;
    PdfStream content(contentData);
    content.zip();
    handler->setHashKey(4, 0);
    pdf.add(4, content, &engine);

    PdfStream emptyPlain("");
    handler->setHashKey(5, 0);
    pdf.add(5, emptyPlain, &engine);

    PdfStream emptyFlate("");
    emptyFlate.zip();
    handler->setHashKey(6, 0);
    pdf.add(6, emptyFlate, &engine);

    PdfFrame strings;
    strings.Ins(PdfIdentifier("S", true), new PdfStr(std::string("secret (text)\r")));
    PdfStr* hex = new PdfStr(std::string("\x01\x02\xff", 3));
    hex->SetHexWriting(true);
    strings.Ins(PdfIdentifier("H", true), hex);
    strings.Ins(PdfIdentifier("U", true), new PdfStr(std::wstring({0x41, 0x1F600}), "UnicodeBig"));
    strings.Ins(PdfIdentifier("E", true), new PdfStr(std::string()));
    handler->setHashKey(7, 0);
    pdf.add(7, strings, &engine);

    PdfStream clear("<meta/>");
    clear.Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::CRYPT));
    handler->setHashKey(8, 0);
    pdf.add(8, clear, &engine);

    std::unique_ptr<PdfElem> encrypt(handler->getEncryptionDictionary());
    handler->setHashKey(9, 0);
    pdf.add(9, *encrypt, &engine);

    PdfFrame trailer;
    trailer.Ins(PdfIdentifier::ROOT, ref(1));
    trailer.Ins(PdfIdentifier::ENCRYPT, ref(9));
    trailer.Ins(PdfIdentifier::ID, handler->getFileID());
    wyr_test::TempDir dir;
    std::string path = dir.file("encrypted.pdf");
    wyr_test::writeFile(path, pdf.finish(trailer));

    expectChecked(path, "user");
    expectChecked(path, "own");
    EXPECT_EQ(filteredData(path, 4, "user"), contentData);
    EXPECT_EQ(filteredData(path, 5, "user"), "");
    EXPECT_EQ(filteredData(path, 6, "user"), "");
    expectJson(path, "user",
        "v = o['obj:7 0 R']\n"
        "check('literal', v['/S'], 'u:secret (text)\\r')\n"
        "check('hex', v['/H'], 'b:0102ff')\n"
        "check('utf16', v['/U'], 'u:A\\U0001F600')\n"
        "check('empty', v['/E'], 'u:')\n");

    // The lengths in the file are those of the bytes written: AES writes an
    // empty stream as IV and one padded block.
    std::string file = wyr_test::readFile(path);
    size_t at = file.find("5 0 obj\n");
    ASSERT_NE(at, std::string::npos);
    const char* emptyLength
        = mode == 3 ? "5 0 obj\n<</Length 0>>stream\n\nendstream" : "5 0 obj\n<</Length 32>>stream\n";
    EXPECT_EQ(file.compare(at, std::strlen(emptyLength), emptyLength), 0) << file.substr(at, 40);
    EXPECT_NE(file.find("<</Length 7/Filter/Crypt>>stream\n<meta/>\nendstream"), std::string::npos);
    engine.Clear();
}

INSTANTIATE_TEST_SUITE_P(Modes, EncryptedFile, ::testing::Values(3, 4, 5));

} // namespace
