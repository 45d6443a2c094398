// What a re-encrypted file must show to the real readers, shared by the tests of
// EncryptPDFFile on files of every origin: qpdf accepts it with either password and
// reports the mode, pikepdf and pypdf open it, and its pages have the sizes, the
// pixels and the text of the source's.
#pragma once

#include "Interface/FolioDeskPdfEngine.h"

#include "../Engine/OtherReaders.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace reencrypt_checks {

struct Mode {
    const char* name;
    const char* revision; // as qpdf --show-encryption reports it
};
const Mode MODES[] = {
    {"V2 (RC4 MD5)", "R = 3"},
    {"AESV2 (AES128 RC4 MD5)", "R = 4"},
    {"AESV3 (AES256 SHA256)", "R = 6"},
};

inline std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// The page images of a PDF at 30 dpi, one PPM per page under prefix.
inline bool render(const std::string& pdf, const std::string& password, const std::string& prefix)
{
    const std::string pw = password.empty() ? std::string() : " -upw " + wyr_test::shellQuote(password);
    return wyr_test::run(
               "pdftoppm -r 30" + pw + " " + wyr_test::shellQuote(pdf) + " " + wyr_test::shellQuote(prefix))
        == 0;
}

inline std::string pdfinfo(const std::string& pdf, const std::string& password)
{
    std::string out;
    wyr_test::run("pdfinfo -upw " + wyr_test::shellQuote(password) + " " + wyr_test::shellQuote(pdf), &out);
    return out;
}

// The text of every page as pdftotext reads it.
inline std::string pdftext(const std::string& pdf, const std::string& password)
{
    std::string out;
    const std::string pw = password.empty() ? std::string() : " -upw " + wyr_test::shellQuote(password);
    wyr_test::run("pdftotext -q" + pw + " " + wyr_test::shellQuote(pdf) + " -", &out);
    return out;
}

// The "Page size" and "Pages" lines of pdfinfo's report.
inline std::string pageLines(const std::string& report)
{
    std::istringstream in(report);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("Pages:", 0) == 0 || line.rfind("Page size:", 0) == 0
            || line.rfind("Page rot:", 0) == 0)
            kept += line + "\n";
    return kept;
}

inline bool haveReaders()
{
    for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm", "pdftotext", "compare"})
        if (!wyr_test::readerAvailable(tool)) return false;
    return true;
}

// Encrypts source in every mode and checks each result with the readers: qpdf
// accepts it with either password and reports the mode, without a password it does
// not open, its pages have the same sizes and text as the source's and render pixel
// for pixel as they do.
inline void expectReencryptsInEveryMode(const wyr_test::TempDir& dir, const std::string& source)
{
    using wyr_test::fileExists;
    using wyr_test::run;
    using wyr_test::shellQuote;
    ASSERT_TRUE(render(source, "", dir.file("src"))) << source;
    const std::string sourceInfo = pageLines(pdfinfo(source, ""));
    ASSERT_NE(sourceInfo, "");
    const std::string sourceText = pdftext(source, "");
    const size_t pagesAt = sourceInfo.find("Pages:");
    const int pages = pagesAt == std::string::npos ? 0 : std::atoi(sourceInfo.c_str() + pagesAt + 6);
    for (const Mode& mode : MODES) {
        SCOPED_TRACE(mode.name);
        FolioDeskPdfEngine doc;
        ASSERT_EQ(doc.EncryptPDFFile(wide(source), mode.name, L"owner pw", L"user"), 0) << doc.LastFailure();
        const std::string out = source.substr(0, source.size() - 4) + "Encrypted.pdf";
        ASSERT_TRUE(fileExists(out));
        for (const char* password : {"user", "owner pw"}) {
            std::string check;
            EXPECT_EQ(
                run("qpdf --check --password=" + shellQuote(password) + " " + shellQuote(out), &check), 0)
                << check;
            EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
            EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
        }
        for (const char* password : {"user", "owner pw"})
            EXPECT_EQ(engine_test::pythonReaderComplaints(out, password, pages), "") << password;
        std::string shown;
        run("qpdf --show-encryption --password=user " + shellQuote(out), &shown);
        EXPECT_NE(shown.find(mode.revision), std::string::npos) << shown;
        // Without a password the file does not open.
        EXPECT_NE(run("qpdf --check " + shellQuote(out)), 0);
        EXPECT_EQ(pageLines(pdfinfo(out, "user")), sourceInfo);
        EXPECT_EQ(pdftext(out, "user"), sourceText);

        ASSERT_TRUE(render(out, "user", dir.file("enc")));
        int compared = 0;
        for (const std::string& page : wyr_test::filesIn(dir.path())) {
            const size_t at = page.rfind("/src-");
            if (at == std::string::npos) continue;
            const std::string encrypted = dir.path() + "/enc-" + page.substr(at + 5);
            std::string diff;
            EXPECT_EQ(
                run("compare -metric AE " + shellQuote(page) + " " + shellQuote(encrypted) + " null:", &diff),
                0)
                << page << ": " << diff;
            ++compared;
        }
        EXPECT_GT(compared, 0);
        std::remove(out.c_str());
        run("rm -f " + shellQuote(dir.path()) + "/enc-*");
    }
}

} // namespace reencrypt_checks
