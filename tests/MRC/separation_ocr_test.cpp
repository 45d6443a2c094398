// Compact pages of the corpus scans read back: OCR (tesseract, Latin) of the compact
// page, rendered at the scan's own pixel size, agrees with the OCR of the scan at
// least 0.8 times as well as the OCR of the scan coded as a quality-50 JPEG does (old
// prints read unsteadily even from good copies, so the JPEG sets the measure); the
// mask holds the print of the pages on tinted paper; the compact file stays small.
// The behaviour itself is tested on pages made by the tests in separation_test.cpp.
#include "SeparationFixtures.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>

namespace {

using namespace separation;
using wyr_test::shellQuote;

// The text with its white space folded (each run one blank, none at the ends), as
// Unicode code points (UTF-8 decoded; a stray byte stands for itself).
std::vector<char32_t> folded(const std::string& text)
{
    std::vector<char32_t> out;
    bool blank = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        size_t k = 1;
        for (; k <= static_cast<size_t>(extra) && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += k;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

// 2 x (longest common subsequence) / (|a| + |b|): 1 for the same text, 0 for texts
// with no character in common.
double agreement(const std::string& a, const std::string& b)
{
    const std::vector<char32_t> x = folded(a), y = folded(b);
    if (x.empty() && y.empty()) return 1.0;
    std::vector<int> row(y.size() + 1, 0), next(y.size() + 1, 0);
    for (char32_t c : x) {
        for (size_t j = 0; j < y.size(); ++j)
            next[j + 1] = c == y[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
        std::swap(row, next);
    }
    return 2.0 * row[y.size()] / static_cast<double>(x.size() + y.size());
}

TEST(SeparatorOcr, TextAgreementFoldsWhiteSpaceAndCountsCharacters)
{
    EXPECT_DOUBLE_EQ(agreement("ab  c\n", " ab c"), 1.0);
    EXPECT_DOUBLE_EQ(agreement("abcd", "abxd"), 0.75);
    EXPECT_DOUBLE_EQ(agreement("\xc3\xa4", "a"), 0.0) << "a letter with its accent is another letter";
    EXPECT_DOUBLE_EQ(agreement("", "abc"), 0.0);
}

TEST(SeparatorOcr, CorpusCompactPagesReadBackAndStaySmall)
{
    WYR_REQUIRE_CORPUS();
    for (const char* tool : {"tesseract", "pdftoppm", "convert"})
        WYR_REQUIRE_TOOL(tool);
    std::string langs;
    wyr_test::run("tesseract --list-langs", &langs);
    if (langs.find("\nlat") == std::string::npos) {
        EXPECT_NE(std::getenv("CI"), std::string("true")) << "tesseract-ocr-lat is missing";
        GTEST_SKIP() << "tesseract has no Latin data (tesseract-ocr-lat)";
    }
    struct Scan {
        const char* name;
        bool ocr;        // OCR is steady enough on this page to be measured
        double minMask;  // share of the page's pixels in the mask
        double maxShare; // the compact file against the JPEG
    };
    // colorpage.030 (577 x 777) is too small for its OCR to be steady under any change
    // of its pixels; its small print, blurred, goes into the mask as whole words.
    const Scan scans[] = {{"1555.007", true, 0.03, 1.0 / 3}, {"lucasta.047", true, 0.05, 1.0 / 3},
        {"colorpage.030", false, 0.03, 0.35}};
    wyr_test::TempDir dir;
    const std::string wyrtool = wyr_test::binaryDir() + "/host/wyrtool";
    // Every page's files, made side by side (tesseract on one thread each).
    std::string script = "export OMP_THREAD_LIMIT=1; set -e; ";
    for (const Scan& s : scans) {
        const std::string src = wyr_test::corpusDir() + "/" + s.name + ".jpg";
        const std::string base = dir.file(s.name);
        const Image page = decodeJpeg(src);
        script += "( " + shellQuote(wyrtool) + " compact " + shellQuote(base + ".pdf") + " " + shellQuote(src)
            + " --size " + std::to_string(page.width) + " " + std::to_string(page.height);
        if (s.ocr)
            script += " && pdftoppm -r 72 -singlefile -png " + shellQuote(base + ".pdf") + " "
                + shellQuote(base) + " && convert " + shellQuote(src) + " -quality 50 "
                + shellQuote(base + "-q50.jpg") + " && (tesseract " + shellQuote(src) + " "
                + shellQuote(base + "-scan") + " -l lat & tesseract " + shellQuote(base + ".png") + " "
                + shellQuote(base + "-compact") + " -l lat & tesseract " + shellQuote(base + "-q50.jpg") + " "
                + shellQuote(base + "-q50") + " -l lat & wait)";
        script += " ) >/dev/null 2>&1 & ";
    }
    script += "for j in $(jobs -p); do wait $j || exit 1; done";
    std::string log;
    ASSERT_EQ(wyr_test::run("bash -c " + shellQuote(script), &log), 0) << log;

    for (const Scan& s : scans) {
        const std::string src = wyr_test::corpusDir() + "/" + s.name + ".jpg";
        const std::string base = dir.file(s.name);
        const Image page = decodeJpeg(src);
        const Layers l = separate(page, 2);
        ASSERT_EQ(l.result, 1) << s.name;
        const double masked
            = static_cast<double>(std::count(l.mask.begin(), l.mask.end(), 1)) / l.mask.size();
        EXPECT_GE(masked, s.minMask) << s.name << ": the mask holds the print";
        const double share = static_cast<double>(wyr_test::readFile(base + ".pdf").size())
            / static_cast<double>(wyr_test::readFile(src).size());
        EXPECT_LE(share, s.maxShare) << s.name;
        std::printf(
            "%s: mask %.1f%% of the pixels, compact file %.3f of the JPEG", s.name, 100 * masked, share);
        if (s.ocr) {
            const std::string scanText = wyr_test::readFile(base + "-scan.txt");
            const double compact = agreement(scanText, wyr_test::readFile(base + "-compact.txt"));
            const double jpeg = agreement(scanText, wyr_test::readFile(base + "-q50.txt"));
            EXPECT_GE(compact, 0.8 * jpeg) << s.name << ": OCR of the compact page agrees " << compact
                                           << " with the scan's, the quality-50 JPEG's " << jpeg;
            std::printf(", OCR agreement %.3f (quality-50 JPEG %.3f)", compact, jpeg);
        }
        std::printf("\n");
    }
}

} // namespace
