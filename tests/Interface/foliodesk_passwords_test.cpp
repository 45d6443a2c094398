// Passwords beyond ASCII through the document interface: revisions 3 and 4 take
// them in PDFDocEncoding, AES-256 after SASLprep in UTF-8. Every file is opened by
// qpdf, pikepdf, poppler, MuPDF and Ghostscript with the user and with the owner
// password, each given as the UTF-8 text a user types.
#include "Interface/FolioDeskPdfEngine.h"

#include "../Engine/ImageFixtures.h"
#include "TestSupport.h"

namespace {

using wyr_test::run;
using wyr_test::shellQuote;
using wyr_test::TempDir;

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// "" when every reader opens the one-page file with the password and finds its page;
// otherwise what the readers said. qpdf and MuPDF take the text a user types and
// encode it as the revision asks; poppler, Ghostscript and pikepdf use the bytes
// given, which are the text's PDFDocEncoding bytes for revisions 3 and 4.
// Ghostscript 10.0 prepares every password as UTF-8 (SASLprep), so of revisions 3
// and 4 it opens files whose password is ASCII only (qpdf's own files with such
// passwords as well); ghostscript false leaves it out.
std::string readersRefusing(
    const std::string& pdf, const std::string& text, const std::string& bytes, bool ghostscript)
{
    std::string complaints;
    const std::string file = shellQuote(pdf);
    const std::string pw = shellQuote(text);
    const std::string raw = shellQuote(bytes);
    struct Reader {
        const char* tool;
        std::string command;
        const char* expected; // text the output must hold
    } readers[] = {
        {"qpdf", "qpdf --check --password=" + pw + " " + file, "No syntax or stream encoding errors"},
        // poppler tries the owner password, then the user password.
        {"pdfinfo", "pdfinfo -opw " + raw + " -upw " + raw + " " + file, "Pages:           1"},
        {"mutool", "mutool draw -F trace -o /dev/null -p " + pw + " " + file + " 2>&1", "page "},
        {"gs", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox -sPDFPassword=" + raw + " " + file + " 2>&1",
            "%%BoundingBox:"},
        {"python3",
            std::string(wyr_test::debianPython())
                + " -c 'import os,sys,pikepdf; print(len(pikepdf.open(sys.argv[1], "
                  "password=os.fsencode(sys.argv[2])).pages))' "
                + file + " " + raw,
            "1\n"},
    };
    for (const Reader& r : readers) {
        if (!ghostscript && std::string(r.tool) == "gs") continue;
        if (!wyr_test::haveTool(r.tool)) {
            complaints += std::string(r.tool) + " is not installed\n";
            continue;
        }
        std::string out;
        const int rc = run(r.command, &out);
        if (rc != 0 || out.find(r.expected) == std::string::npos)
            complaints += r.command + " (status " + std::to_string(rc) + "):\n" + out + "\n";
    }
    return complaints;
}

bool isAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

struct Passwords {
    const char* mode;
    const char* user;
    const char* owner;
    const char* userBytes; // as the file's keys take them
    const char* ownerBytes;
    const char* revision; // as qpdf shows it
};

TEST(FolioDeskPasswords, BeyondAsciiOpenInEveryReaderWithEitherPassword)
{
    WYR_REQUIRE_TOOL("qpdf");
    TempDir dir;
    fixtures::writeJpeg(dir.file("p.jpg"), fixtures::JpegSpec());
    const Passwords cases[] = {
        // PDFDocEncoding differs from ISO 8859-1 for the euro sign (A0), the en dash
        // (85) and the oe ligature (9C).
        {"V2 (RC4 MD5)",
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac",
            "\xc5\x93uvre \xe2\x80\x93 Stra\xc3\x9f"
            "e",
            "Gr\xfc\xdf"
            "e \xa0",
            "\x9cuvre \x85 Stra\xdf"
            "e",
            "R = 3"},
        {"V2 (RC4 MD5)", "user", "\xc3\x98wner", "user", "\xd8wner", "R = 3"},
        {"AESV2 (AES128 RC4 MD5)", "p\xc3\xa4ss \xe2\x82\xac", "owner", "p\xe4ss \xa0", "owner", "R = 4"},
        // AES-256 takes UTF-8 (after SASLprep, which leaves these unchanged).
        {"AESV3 (AES256 SHA256)", "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c",
            "\xe5\xaf\x86\xe7\xa0\x81", "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c",
            "\xe5\xaf\x86\xe7\xa0\x81", "R = 6"},
        {"AESV3 (AES256 SHA256)", "user", "owner", "user", "owner", "R = 6"},
    };
    for (const Passwords& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.user);
        const std::string pdf = dir.file("locked.pdf");
        FolioDeskPdfEngine doc;
        ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
        ASSERT_EQ(doc.SetPermissions(1, 0, false, false), 0);
        ASSERT_EQ(doc.SetEncryption(c.mode, c.user, c.owner), 0) << doc.LastFailure();
        ASSERT_EQ(doc.AddImage(wide(dir.file("p.jpg")), 0, 0), 1);
        ASSERT_EQ(doc.ClosePdfDoc(), 1);
        std::string shown;
        run("qpdf --show-encryption --password=" + shellQuote(c.user) + " " + shellQuote(pdf), &shown);
        EXPECT_NE(shown.find(c.revision), std::string::npos) << shown;
        const bool revision6 = std::string(c.revision) == "R = 6";
        EXPECT_EQ(readersRefusing(pdf, c.user, c.userBytes, revision6 || isAscii(c.user)), "")
            << "user password";
        EXPECT_EQ(readersRefusing(pdf, c.owner, c.ownerBytes, revision6 || isAscii(c.owner)), "")
            << "owner password";
        std::string wrong;
        EXPECT_NE(run("qpdf --check --password=wrong " + shellQuote(pdf), &wrong), 0) << wrong;
    }
}

// A password with a character PDFDocEncoding has no code for cannot be written for
// revisions 3 and 4: the setting is refused with its reason and the document is not
// written at all (never unencrypted).
TEST(FolioDeskPasswords, CharacterWithoutPdfDocCodeIsRefused)
{
    TempDir dir;
    fixtures::writeJpeg(dir.file("p.jpg"), fixtures::JpegSpec());
    for (const char* mode : {"V2 (RC4 MD5)", "AESV2 (AES128 RC4 MD5)"}) {
        for (const char* password : {"\xe6\x97\xa5\xe6\x9c\xac", "caf\xc3",
                 "soft\xc2\xad"
                 "hyphen"}) {
            SCOPED_TRACE(std::string(mode) + " " + password);
            FolioDeskPdfEngine doc;
            ASSERT_EQ(doc.CreatePdfDoc(wide(dir.file("refused.pdf"))), 1);
            EXPECT_EQ(doc.SetEncryption(mode, password, "owner"), 2);
            EXPECT_EQ(doc.LastFailure(),
                "FolioDeskPdfEngine::SetEncryption ::: a password holds a character that PDFDocEncoding "
                "cannot "
                "represent (or is not UTF-8)");
            EXPECT_EQ(doc.SetEncryption(mode, "user", password), 2);
            EXPECT_EQ(doc.AddImage(wide(dir.file("p.jpg")), 0, 0), 0);
            EXPECT_EQ(doc.Cancel(), 1);
        }
    }
}

} // namespace
