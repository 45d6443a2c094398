// Minimal encrypted documents (one page, one string, a content stream and an empty
// stream), opened by qpdf and poppler with the user and the owner password for each
// of the three revisions. Each document is made twice: assembled byte by byte from
// the handler's outputs, and written by PdfEngine with the object model.
#include "Security/PdfCryptoSecurity.h"

#include "Engine/PdfEngine.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

const char* const kContent = "0 0 1 rg 10 10 100 100 re f\n";
const char* const kTitle = "Secret (Title) 42";

std::string hexString(const Bytes& b)
{
    std::string s = "<";
    for (unsigned char c : b)
        PdfCryptoSecurity::appendHex(s, c);
    return s + ">";
}

struct Document {
    std::string bytes;
    int P = 0;
};

// mode: 3, 4 or 5; user and owner: the texts a user types (SASLprep for revision 5).
Document buildPdf(int mode, const std::string& user, const std::string& owner, int permissionWord)
{
    PdfCryptoSecurity h;
    EXPECT_EQ(h.setCryptoMode(mode), 1);
    SecretBytes u(user), o(owner);
    if (h.revision == 6) {
        PdfCryptoSecurity::SASLprep(user, u);
        PdfCryptoSecurity::SASLprep(owner, o);
    }
    h.setupAllKeys(u, o, permissionWord);

    std::vector<std::string> objects(8);
    objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
    objects[2] = "<</Type/Pages/Kids[3 0 R]/Count 1>>";
    objects[3] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Resources<<>>/Contents[4 0 R 5 0 R]>>";

    auto stream = [&](int num, const std::string& data) {
        h.setHashKey(num, 0);
        Bytes enc;
        h.encryptByteArray(Bytes(data.begin(), data.end()), enc);
        const int length = h.calculateStreamSize(static_cast<int>(data.size()));
        EXPECT_EQ(length, static_cast<int>(enc.size())) << "mode " << mode << " plain " << data.size();
        return "<</Length " + std::to_string(length) + ">>\nstream\n" + std::string(enc.begin(), enc.end())
            + "\nendstream";
    };
    objects[4] = stream(4, kContent);
    objects[5] = stream(5, ""); // an empty stream: 32 bytes under AES

    h.setHashKey(6, 0);
    Bytes title;
    h.encryptByteArray(Bytes(kTitle, kTitle + strlen(kTitle)), title);
    objects[6] = "<</Title" + hexString(title) + ">>";

    std::unique_ptr<PdfElem> dict(h.getEncryptionDictionary());
    h.setHashKey(7, 0);
    dict->producePdfCharacterSequence(&objects[7], nullptr);
    std::unique_ptr<PdfLiteral> id(h.getFileID());

    Document doc;
    doc.P = h.permissions;
    std::string& out = doc.bytes;
    out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets(objects.size());
    for (size_t i = 1; i < objects.size(); ++i) {
        offsets[i] = out.size();
        out += std::to_string(i) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size()) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i < objects.size(); ++i) {
        char line[24];
        snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
        out += line;
    }
    out += "trailer\n<</Size " + std::to_string(objects.size()) + "/Root 1 0 R/Info 6 0 R/Encrypt 7 0 R/ID"
        + id->producePdfCharacterSequence() + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return doc;
}

// The same document written by the engine: the permission word print + copy.
Document buildWithEngine(int mode, const std::string& user, const std::string& owner, const std::string& path)
{
    Document doc;
    PdfEngine engine{std::string()};
    engine.CreatePdf("");
    EXPECT_EQ(engine.StartToPDF(toWStr(path)), 1);
    engine.SetPermissions(true, false, false, false, true, false, false, false, false, false);
    Bytes u(user.begin(), user.end()), o(owner.begin(), owner.end());
    EXPECT_EQ(engine.SetEncryption(mode, u, o, user, owner), 0);
    if (engine.getEncryption() == nullptr) return doc;
    doc.P = engine.getEncryption()->permissions;

    PdfArr* contents = new PdfArr(engine.AddToBody(new PdfStream(std::string(kContent))));
    contents->Ins(engine.AddToBody(new PdfStream(std::string())));
    PdfFrame* page = new PdfFrame(PdfIdentifier::PAGE);
    page->Ins(PdfIdentifier::CONTENTS, contents);
    page->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, 200, 200}));
    page->Ins(PdfIdentifier::RESOURCES, engine.AddToBody(new PdfFrame()));
    engine.RegisterPage(page); // the page tree keeps the reference
    EXPECT_EQ(engine.CurrentPageToPDF(), 1);
    PdfFrame* info = new PdfFrame();
    info->Ins(PdfIdentifier::TITLE, new PdfStr(std::string(kTitle)));
    engine.trailer->Ins(PdfIdentifier::INFO, engine.AddToBody(info));
    EXPECT_EQ(engine.EndToPDF(), 1);
    engine.Clear();
    doc.bytes = wyr_test::readFile(path);
    return doc;
}

// Writes the document of the given kind (0 assembled, 1 engine) to file.
Document makeFile(
    int kind, int mode, const std::string& user, const std::string& owner, int word, const std::string& file)
{
    if (kind == 1) return buildWithEngine(mode, user, owner, file);
    Document doc = buildPdf(mode, user, owner, word);
    wyr_test::writeFile(file, doc.bytes);
    return doc;
}

const char* const kKinds[] = {"assembled", "engine"};

std::string qpdf(const std::string& args, const std::string& file, int* rc)
{
    std::string out;
    *rc = wyr_test::run("qpdf " + args + " " + wyr_test::shellQuote(file), &out);
    return out;
}

std::string pw(const std::string& p)
{
    return "--password=" + wyr_test::shellQuote(p);
}

} // namespace

TEST(SecurityPdf, QpdfOpensAllRevisionsWithUserAndOwnerPassword)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    // print (bit 3) and copy (bit 5) allowed, everything else refused.
    const int word = 0x4 | 0x10;
    // 12 and 13: revisions 4 and 6 with the metadata in clear (/EncryptMetadata false
    // enters the file key, or the permission block).
    for (int kind : {0, 1})
        for (int mode : {3, 4, 5, 12, 13}) {
            SCOPED_TRACE(std::string(kKinds[kind]) + " mode " + std::to_string(mode));
            const int revision = (mode & 7) == 5 ? 6 : mode & 7; // AES-256 is revision 6
            const std::string file = dir.file("r" + std::to_string(mode) + ".pdf");
            const Document doc = makeFile(kind, mode, "user pw", "owner pw", word, file);
            ASSERT_FALSE(doc.bytes.empty());
            // The empty stream is one encrypted block under AES, IV included.
            const char* emptyStream = revision == 3 ? "<</Length 0>>" : "<</Length 32>>";
            EXPECT_NE(doc.bytes.find(emptyStream), std::string::npos);

            int rc = 0;
            std::string out = qpdf("--show-encryption " + pw("user pw"), file, &rc);
            EXPECT_EQ(rc, 0) << out;
            EXPECT_NE(out.find("R = " + std::to_string(revision)), std::string::npos) << out;
            EXPECT_NE(out.find("P = " + std::to_string(doc.P)), std::string::npos) << out;
            EXPECT_NE(out.find("Supplied password is user password"), std::string::npos) << out;
            EXPECT_NE(out.find("extract for any purpose: allowed"), std::string::npos) << out;
            EXPECT_NE(out.find("print low resolution: allowed"), std::string::npos) << out;
            EXPECT_NE(out.find("print high resolution: not allowed"), std::string::npos) << out;
            EXPECT_NE(out.find("modify other: not allowed"), std::string::npos) << out;
            EXPECT_NE(out.find("modify annotations: not allowed"), std::string::npos) << out;
            if (revision >= 4) {
                const char* method
                    = revision == 4 ? "stream encryption method: AESv2" : "stream encryption method: AESv3";
                EXPECT_NE(out.find(method), std::string::npos) << out;
            }

            out = qpdf("--show-encryption " + pw("owner pw"), file, &rc);
            EXPECT_EQ(rc, 0) << out;
            EXPECT_NE(out.find("Supplied password is owner password"), std::string::npos) << out;

            for (const char* p : {"user pw", "owner pw"}) {
                out = qpdf("--check " + pw(p), file, &rc);
                EXPECT_EQ(rc, 0) << p << "\n" << out;
                EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
            }

            for (const char* wrong : {"", "user", "owner pw "}) {
                out = qpdf("--show-encryption " + pw(wrong), file, &rc);
                EXPECT_NE(out.find("Incorrect password supplied"), std::string::npos) << "'" << wrong << "'\n"
                                                                                      << out;
                out = qpdf("--check " + pw(wrong), file, &rc);
                EXPECT_EQ(rc, 2) << "'" << wrong << "'\n" << out;
                EXPECT_NE(out.find("invalid password"), std::string::npos) << out;
            }

            // poppler opens it too, with either password, and refuses a wrong one.
            if (wyr_test::readerAvailable("pdfinfo")) {
                for (const char* opt : {"-upw", "-opw"}) {
                    const char* p = opt[1] == 'u' ? "user pw" : "owner pw";
                    rc = wyr_test::run(std::string("pdfinfo ") + opt + " " + wyr_test::shellQuote(p) + " "
                            + wyr_test::shellQuote(file),
                        &out);
                    EXPECT_EQ(rc, 0) << opt << "\n" << out;
                    EXPECT_NE(out.find("Encrypted:"), std::string::npos) << out;
                    EXPECT_NE(out.find("Title:           Secret (Title) 42"), std::string::npos) << out;
                }
                rc = wyr_test::run("pdfinfo -upw nope " + wyr_test::shellQuote(file), &out);
                EXPECT_NE(rc, 0) << out;
            }

            // The string and the streams decrypt to what was written.
            const std::string plain = dir.file("plain" + std::to_string(mode) + ".pdf");
            rc = wyr_test::run("qpdf --qdf --object-streams=disable --decrypt " + pw("user pw") + " "
                    + wyr_test::shellQuote(file) + " " + wyr_test::shellQuote(plain),
                &out);
            EXPECT_EQ(rc, 0) << out;
            const std::string text = wyr_test::readFile(plain);
            EXPECT_NE(text.find(kContent), std::string::npos);
            EXPECT_NE(text.find("(Secret \\(Title\\) 42)"), std::string::npos);
        }
}

// A document with a user password and no owner password: nobody opens it without
// the user password, and the empty owner password does not open it either.
TEST(SecurityPdf, EmptyOwnerPasswordLeavesNoOwnerAccess)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    for (int kind : {0, 1})
        for (int mode : {3, 4, 5}) {
            SCOPED_TRACE(std::string(kKinds[kind]) + " mode " + std::to_string(mode));
            const std::string file = dir.file("e" + std::to_string(mode) + ".pdf");
            makeFile(kind, mode, "only user", "", 0, file);
            int rc = 0;
            std::string out = qpdf("--requires-password", file, &rc);
            EXPECT_EQ(rc, 0) << out;
            out = qpdf("--show-encryption " + pw("only user"), file, &rc);
            EXPECT_EQ(rc, 0) << out;
            EXPECT_NE(out.find("Supplied password is user password"), std::string::npos) << out;
            out = qpdf("--check " + pw("only user"), file, &rc);
            EXPECT_EQ(rc, 0) << out;
        }
}

// An empty user password opens the document for everyone (qpdf: no password
// required); the owner password still gives owner access.
TEST(SecurityPdf, EmptyUserPassword)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    for (int kind : {0, 1})
        for (int mode : {3, 4, 5}) {
            SCOPED_TRACE(std::string(kKinds[kind]) + " mode " + std::to_string(mode));
            const std::string file = dir.file("u" + std::to_string(mode) + ".pdf");
            makeFile(kind, mode, "", "boss", 0, file);
            int rc = 0;
            std::string out = qpdf("--requires-password", file, &rc);
            EXPECT_EQ(rc, 3) << out;
            out = qpdf("--check", file, &rc);
            EXPECT_EQ(rc, 0) << out;
            out = qpdf("--show-encryption " + pw("boss"), file, &rc);
            EXPECT_NE(out.find("Supplied password is owner password"), std::string::npos) << out;
        }
}

// Revision 6 hashes the SASLprep form: a soft hyphen typed in the password is not
// part of it, U+00AA counts as "a".
TEST(SecurityPdf, Revision6PasswordsArePrepared)
{
    WYR_REQUIRE_TOOL("qpdf");
    wyr_test::TempDir dir;
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kKinds[kind]);
        const std::string file = dir.file("sasl.pdf");
        makeFile(kind, 5,
            "Us\xC2\xAD"
            "er",
            "\xC2\xAA"
            "dmin",
            0, file);
        int rc = 0;
        std::string out = qpdf("--show-encryption " + pw("User"), file, &rc);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("Supplied password is user password"), std::string::npos) << out;
        out = qpdf("--show-encryption " + pw("admin"), file, &rc);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("Supplied password is owner password"), std::string::npos) << out;
    }
}
