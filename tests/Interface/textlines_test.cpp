// Text lines with embedded fonts through the document interface (EmbedFont,
// WriteTextLine, GetFontEncodings) and wyrtool text / fontenc: the pages made, the
// resource names, and the files as qpdf, poppler, MuPDF, Ghostscript, pikepdf and
// fontTools read them, also once re-encrypted.
#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include "../Engine/ImageFixtures.h"
#include "../Fonts/FontData.h"
#include "../Fonts/FontFixtures.h"
#include "../Fonts/FontNames.h"
#include "../ObjectModel/DocumentFixtures.h"
#include "ReencryptChecks.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using reencrypt_checks::pdftext;
using reencrypt_checks::wide;
using wyr_fonts::DEJAVU;
using wyr_fonts::LIBERATION;
using wyr_fonts::NIMBUS;
using wyr_test::fileExists;
using wyr_test::readFile;
using wyr_test::run;
using wyr_test::shellQuote;
using wyr_test::TempDir;
using wyr_test::writeFile;

const char HELVETICA_AFM[] = "\\standartfonts\\Helvetica.afm";
const char SRGB[] = "/usr/share/color/icc/sRGB.icc";

#define WYR_REQUIRE_TEXT_FONTS()                                                                             \
    do {                                                                                                     \
        WYR_REQUIRE_FONT(DEJAVU);                                                                            \
        WYR_REQUIRE_FONT(LIBERATION);                                                                        \
        WYR_REQUIRE_FONT(NIMBUS);                                                                            \
        WYR_REQUIRE_FILE(HELVETICA_AFM, "python3-matplotlib");                                               \
    } while (0)

std::string wyrtool(const std::string& args, int* status)
{
    std::string out;
    *status = run(shellQuote(wyr_test::binaryDir() + "/host/wyrtool") + " " + args, &out);
    return out;
}

// The text of each page as pdftotext reads it, trailing blanks and line ends cut.
std::vector<std::string> pageTexts(const std::string& pdf, const std::string& password = "")
{
    std::vector<std::string> pages;
    std::string all = pdftext(pdf, password);
    size_t from = 0;
    for (size_t at = all.find('\f'); at != std::string::npos; at = all.find('\f', from)) {
        std::string page = all.substr(from, at - from);
        while (!page.empty() && (page.back() == '\n' || page.back() == ' '))
            page.pop_back();
        pages.push_back(page);
        from = at + 1;
    }
    return pages;
}

// qpdf --check's verdict; "" when it is clean.
std::string qpdfComplaints(const std::string& pdf, const std::string& password = "")
{
    std::string out;
    const int status = run("qpdf --check" + (password.empty() ? "" : " --password=" + shellQuote(password))
            + " " + shellQuote(pdf),
        &out);
    if (status == 0 && out.find("No syntax or stream encoding errors") != std::string::npos
        && out.find("WARNING") == std::string::npos)
        return "";
    return out.empty() ? "qpdf failed" : out;
}

// pdffonts' rows by font name (the subset tag cut off): {type, emb, sub, uni, tagged}.
std::map<std::string, std::vector<std::string>> pdffonts(
    const std::string& pdf, const std::string& password, std::string* said)
{
    run("pdffonts" + (password.empty() ? "" : " -upw " + shellQuote(password)) + " " + shellQuote(pdf), said);
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(*said);
    std::string line;
    for (int k = 0; std::getline(lines, line); ++k) {
        if (k < 2) continue; // the heading and its rule
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.size() < 8) continue;
        std::string name = w[0];
        const bool tagged = name.size() > 7 && name[6] == '+';
        if (tagged) name = name.substr(7);
        std::string type;
        for (size_t i = 1; i + 6 < w.size(); ++i)
            type += (type.empty() ? "" : " ") + w[i];
        const size_t n = w.size();
        rows[name] = {type, w[n - 5], w[n - 4], w[n - 3], tagged ? "tagged" : "untagged"};
    }
    return rows;
}

// Checks the composite fonts of PDF files (path, password pairs) against the
// TrueType programs they embed: every entry of /W, and the width of every glyph the
// content shows, against the program's advances; a ToUnicode map, and a CIDSet
// (required in a PDF/A subset) that lists every glyph the program holds an outline
// for and every glyph shown. Prints "ok" or the problems.
const char FONT_CHECK[] = R"(
import io, sys, pikepdf
from fontTools.ttLib import TTFont
problems = []
args = sys.argv[1:]
for i in range(0, len(args), 2):
    path, pw = args[i], args[i + 1]
    pdf = pikepdf.open(path, password=pw)
    pdfa = '/OutputIntents' in pdf.Root
    for number, page in enumerate(pdf.pages, 1):
        fonts = page.Resources.get('/Font', {})
        shown, current = {}, None
        for operands, op in pikepdf.parse_content_stream(page):
            if str(op) == 'Tf': current = str(operands[0])
            if str(op) == 'Tj': shown.setdefault(current, []).append(bytes(operands[0]))
        for name in fonts.keys():
            font = fonts[name]
            if font.Subtype != '/Type0': continue
            where = '%s page %d %s' % (path, number, name)
            cidfont = font.DescendantFonts[0]
            descriptor = cidfont.FontDescriptor
            if '/ToUnicode' not in font: problems.append(where + ': no ToUnicode')
            if '/FontFile2' not in descriptor: continue  # a CFF program, embedded whole
            program = TTFont(io.BytesIO(descriptor.FontFile2.read_bytes()))
            upem = program['head'].unitsPerEm
            order = program.getGlyphOrder()
            widths, w, k = {}, list(cidfont.get('/W', [])), 0
            while k < len(w):
                first = int(w[k])
                if isinstance(w[k + 1], pikepdf.Array):
                    for j, v in enumerate(w[k + 1]): widths[first + j] = float(v)
                    k += 2
                else:
                    for c in range(first, int(w[k + 1]) + 1): widths[c] = float(w[k + 2])
                    k += 3
            dw = float(cidfont.get('/DW', 1000))
            for c, v in sorted(widths.items()):
                expected = program['hmtx'][order[c]][0] * 1000.0 / upem if c < len(order) else 0
                if abs(v - expected) > 1:
                    problems.append('%s: /W %d: %s, program %.1f' % (where, c, v, expected))
            cids = set()
            for s in shown.get(name, []):
                for j in range(0, len(s) - 1, 2): cids.add(s[j] * 256 + s[j + 1])
            if not cids: problems.append(where + ': no glyph shown')
            for c in sorted(cids):
                if c >= len(order):
                    problems.append('%s: CID %d beyond the program' % (where, c))
                    continue
                expected = program['hmtx'][order[c]][0] * 1000.0 / upem
                if abs(widths.get(c, dw) - expected) > 1:
                    problems.append('%s: CID %d width %s, program %.1f' % (where, c, widths.get(c, dw), expected))
            loca = program['loca'].locations
            outlined = {g for g in range(len(order)) if loca[g + 1] > loca[g]}
            subset = str(cidfont.BaseFont)[7:8] == '+'
            if '/CIDSet' in descriptor:
                bits = descriptor.CIDSet.read_bytes()
                listed = {g for g in range(len(bits) * 8) if bits[g // 8] & (0x80 >> (g % 8))}
                missing = sorted((outlined | cids) - listed)
                extra = sorted(g for g in listed if g >= len(order))
                if missing or extra: problems.append('%s: CIDSet lacks %s, lists %s' % (where, missing[:5], extra[:5]))
            elif pdfa and subset:
                problems.append(where + ': a PDF/A subset without CIDSet')
print('\n'.join(problems[:20]) if problems else 'ok')
)";

struct Line {
    const char* font; // pdffonts' name
    std::string path; // what EmbedFont is given
    std::string text; // UTF-8
    const char* type; // pdffonts' type: a composite font, or the standard Type 1 Helvetica
};

std::vector<Line> lines()
{
    return {
        {"DejaVuSans", DEJAVU, "DejaVu: Grüße, Ελληνικά, Привет ½ € (1) \\ 2", "CID TrueType"},
        {"LiberationSans", LIBERATION, "Liberation: Čeština łódź Ωμέγα Жук ÅÉ", "CID TrueType"},
        {"NimbusSans-Regular-Identity-H", NIMBUS, "Nimbus: Straße Ωμέγα Жук", "CID Type 0C"},
        {"Helvetica", "Helvetica", "Helvetica: café naïve – (1) \\ 2", "Type 1"},
    };
}

// One document of text lines per mode, its fonts whole or as subsets; every
// document shows the same lines, so each page renders as the first document's does.
TEST(WyrtoolText, LinesReadBackListedAndRenderedByEveryReader)
{
    WYR_REQUIRE_TEXT_FONTS();
    WYR_REQUIRE_FILE(SRGB, "icc-profiles-free");
    for (const char* tool : {"qpdf", "pdftotext", "pdffonts", "pdftoppm", "mutool", "gs"})
        WYR_REQUIRE_TOOL(tool);
    const bool python = wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")
        && wyr_test::pythonModuleAvailable("fontTools", "python3-fonttools");
    struct Case {
        const char* name;
        bool subset;
        std::string options; // of wyrtool text
        const char* password;
    };
    const Case cases[] = {
        {"plain-whole", false, "", ""},
        {"plain-subset", true, "--subset", ""},
        {"rc4-whole", false, "--secure 'V2 (RC4 MD5)' usr own", "usr"},
        {"aes256-subset", true, "--subset --secure 'AESV3 (AES256 SHA256)' usr own", "usr"},
        {"pdfa-whole", false, std::string("--pdfa ") + SRGB, ""},
        {"pdfa-subset", true, std::string("--subset --pdfa ") + SRGB, ""},
    };
    TempDir dir;
    std::map<std::string, model_test::Raster> reference; // by renderer and font
    std::string fontCheckArgs;
    std::vector<std::pair<std::string, std::string>> written; // path, password
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool pdfa = c.options.find("--pdfa") != std::string::npos;
        std::vector<Line> shown;
        std::string args;
        for (const Line& line : lines()) {
            const bool program = std::string(line.type) != "Type 1";
            if (pdfa && !program) continue; // no program to embed: see RefusesWhatItCannotWrite
            shown.push_back(line);
            args += " " + shellQuote(line.path) + " " + shellQuote(line.text);
        }
        const std::string pdf = dir.file(std::string(c.name) + ".pdf");
        int status = 0;
        const std::string said = wyrtool("text " + shellQuote(pdf) + " " + c.options + args, &status);
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(said, "");
        EXPECT_EQ(qpdfComplaints(pdf, c.password), "");
        if (*c.password != '\0') {
            EXPECT_EQ(qpdfComplaints(pdf, "own"), "");
            EXPECT_NE(run("qpdf --check " + shellQuote(pdf)), 0) << "opens without a password";
        }
        fontCheckArgs += " " + shellQuote(pdf) + " " + shellQuote(c.password);
        written.push_back({pdf, c.password});

        // Each line is the first of ten pages; the text reads back exactly.
        const std::vector<std::string> texts = pageTexts(pdf, c.password);
        ASSERT_EQ(texts.size(), 10 * shown.size());
        for (size_t page = 0; page < texts.size(); ++page)
            EXPECT_EQ(texts[page], page % 10 == 0 ? shown[page / 10].text : "") << "page " << page + 1;

        std::string listing;
        const auto rows = pdffonts(pdf, c.password, &listing);
        EXPECT_EQ(rows.size(), shown.size()) << listing;
        // Nothing but the heading, its rule and one row per font: no reader's complaint.
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), static_cast<long>(2 + shown.size()))
            << listing;
        std::string complaints;
        run("pdftotext" + (*c.password != '\0' ? std::string(" -upw ") + c.password : std::string()) + " "
                + shellQuote(pdf) + " /dev/null",
            &complaints);
        EXPECT_EQ(complaints, "");
        for (const Line& line : shown) {
            auto row = rows.find(line.font);
            ASSERT_NE(row, rows.end()) << line.font << "\n" << listing;
            // A CFF program is embedded whole, so it is never marked a subset.
            const bool sub = std::string(line.type) == "CID TrueType" && c.subset;
            const std::vector<std::string> expected = std::string(line.type) != "Type 1"
                ? std::vector<std::string>{line.type, "yes", sub ? "yes" : "no", "yes",
                    sub ? "tagged" : "untagged"}
                : std::vector<std::string>{"Type 1", "no", "no", "no", "untagged"};
            EXPECT_EQ(row->second, expected) << line.font << "\n" << listing;
        }

        for (size_t k = 0; k < shown.size(); ++k) {
            for (const std::string& tool : model_test::renderers()) {
                SCOPED_TRACE(tool + " " + shown[k].font);
                const model_test::Raster r
                    = model_test::render(tool, pdf, static_cast<int>(10 * k + 1), c.password);
                EXPECT_EQ(r.messages, "");
                ASSERT_GT(r.width, 0);
                // Something dark is drawn where the line stands (72 720, size 12).
                int dark = 0;
                for (int y = 842 - 730; y < 842 - 710; ++y)
                    for (int x = 72; x < 300; ++x)
                        if (r.at(x, y, 0) < 128) ++dark;
                EXPECT_GT(dark, 50);
                const std::string key = tool + " " + shown[k].font;
                if (reference.count(key) == 0)
                    reference[key] = r;
                else
                    EXPECT_TRUE(r.rgb == reference[key].rgb) << "renders unlike " << cases[0].name;
            }
        }
    }
    if (python) {
        std::string report;
        EXPECT_EQ(wyr_fonts::python(FONT_CHECK, fontCheckArgs, &report), 0) << report;
        EXPECT_EQ(report, "ok\n");
    }
    EXPECT_EQ(wyr_fonts::fontNameProblems(written), "");
}

// What each font holds of a text, as fontTools reads its best character map: the
// text without the characters the font has no glyph for. Prints one UTF-8 line per
// (font, text) pair of the arguments.
const char HELD_TEXT[] = R"(
import sys
from fontTools.ttLib import TTFont
args = sys.argv[1:]
for i in range(0, len(args), 2):
    path, number = args[i], 0
    if ',' in path: path, number = path.split(',')
    cmap = TTFont(path, fontNumber=int(number)).getBestCmap()
    print(''.join(c for c in args[i + 1] if cmap.get(ord(c), '.notdef') != '.notdef'))
)";

// The composite fonts of a document map no code to glyph 0 (.notdef) in their ToUnicode
// maps and show no glyph 0: "ok" or the problems.
const char NOTDEF_CHECK[] = R"(
import re, sys, pikepdf
problems = []
pdf = pikepdf.open(sys.argv[1])
for number, page in enumerate(pdf.pages, 1):
    for operands, op in pikepdf.parse_content_stream(page):
        if str(op) == 'Tj':
            s = bytes(operands[0])
            if any(s[j] == 0 and s[j + 1] == 0 for j in range(0, len(s) - 1, 2)):
                problems.append('page %d shows glyph 0' % number)
    for name, font in page.Resources.get('/Font', {}).items():
        if font.Subtype != '/Type0': continue
        mappings = font.ToUnicode.read_bytes().decode().split('endcodespacerange')[1]
        if re.search(r'^<0000>', mappings, re.M): problems.append('%s maps glyph 0' % name)
print('\n'.join(sorted(set(problems))) if problems else 'ok')
)";

// Runs of blanks as one blank, none at either end.
std::string words(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Latin, Greek, Cyrillic and CJK lines in a format-12 face (DejaVuSans), format-4
// faces (LiberationSans, and NimbusSans, an OpenType CFF face), and a CJK collection
// face: pdftotext and Ghostscript's txtwrite give back exactly the characters the
// font holds, nothing for those it lacks, whole and as a subset.
TEST(WyrtoolText, ReadersGiveBackTheCharactersTheFontHolds)
{
    WYR_REQUIRE_TEXT_FONTS();
    WYR_REQUIRE_FONT(wyr_fonts::ZENHEI);
    WYR_REQUIRE_FONT(NIMBUS);
    WYR_REQUIRE_FONTTOOLS();
    for (const char* tool : {"pdftotext", "gs"})
        WYR_REQUIRE_TOOL(tool);
    const std::string fonts[] = {DEJAVU, LIBERATION, NIMBUS, wyr_fonts::ZENHEI + ",0"};
    const std::string texts[] = {
        "Latin: Grüße, café, naïve – Æsir (1) \\ 2 ½ € ẞ Ǆ",
        "Ελληνικά: αβγδε ικλμν Ωμέγα ΑΒΓ ก",
        "Кириллица: Привет, Жук, абвгд ЁЖЗ ꙮ",
        "CJK: 中文字 漢字 日本語 かなカナ 한국어 𝄞",
    };
    std::string args; // font, text pairs
    for (const std::string& font : fonts)
        for (const std::string& text : texts)
            args += " " + shellQuote(font) + " " + shellQuote(text);
    std::string held;
    ASSERT_EQ(wyr_fonts::python(HELD_TEXT, args, &held), 0) << held;
    std::vector<std::string> expected;
    std::istringstream heldLines(held);
    for (std::string line; std::getline(heldLines, line);)
        expected.push_back(words(line));
    ASSERT_EQ(expected.size(), std::size(fonts) * std::size(texts));
    // Every face lacks some of the lines' characters.
    for (size_t f = 0; f < std::size(fonts); ++f) {
        size_t lacking = 0;
        for (size_t t = 0; t < std::size(texts); ++t)
            lacking += expected[f * std::size(texts) + t] != words(texts[t]);
        EXPECT_GT(lacking, 0u) << fonts[f];
    }

    TempDir dir;
    for (const char* subset : {"", "--subset "}) {
        SCOPED_TRACE(*subset != '\0' ? "subset" : "whole");
        const std::string pdf = dir.file(*subset != '\0' ? "subset.pdf" : "whole.pdf");
        int status = 0;
        const std::string said = wyrtool("text " + shellQuote(pdf) + " " + subset + args, &status);
        ASSERT_EQ(status, 0) << said;
        const std::vector<std::string> read = pageTexts(pdf);
        ASSERT_EQ(read.size(), 10 * expected.size());
        const std::string gsOut = dir.file("gs");
        ASSERT_EQ(run("mkdir -p " + shellQuote(gsOut)
                      + " && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite "
                        "-sOutputFile="
                      + shellQuote(gsOut + "/p%03d.txt") + " " + shellQuote(pdf)),
            0);
        for (size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(fonts[k / std::size(texts)] + ": " + texts[k % std::size(texts)]);
            EXPECT_EQ(words(read[10 * k]), expected[k]) << "pdftotext";
            char page[32];
            snprintf(page, sizeof page, "/p%03zu.txt", 10 * k + 1);
            EXPECT_EQ(words(readFile(gsOut + page)), expected[k]) << "gs txtwrite";
        }
        if (wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) {
            std::string report;
            EXPECT_EQ(wyr_fonts::python(NOTDEF_CHECK, shellQuote(pdf), &report), 0) << report;
            EXPECT_EQ(report, "ok\n");
        }
        EXPECT_EQ(wyr_fonts::fontNameProblems({{pdf, ""}}), "");
    }
}

// Glyphs wider than the default width of 1000 get their own /W entries: in DejaVu
// Sans U+2030 is 1341 wide, U+042E 1079, U+0429 1093 and U+0152 1069 (U+2014 is 1000
// exactly, A and W narrower), in 1/1000 em; whole and subset.
TEST(WyrtoolText, WidthsOfGlyphsWiderThanTheDefault)
{
    WYR_REQUIRE_FONT(DEJAVU);
    if (!wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")
        || !wyr_test::pythonModuleAvailable("fontTools", "python3-fonttools"))
        return;
    TempDir dir;
    std::string fontCheckArgs;
    for (const bool subset : {true, false}) {
        SCOPED_TRACE(subset ? "subset" : "whole font");
        const std::string pdf = dir.file(subset ? "subset.pdf" : "whole.pdf");
        int status = 0;
        const std::string said = wyrtool("text " + shellQuote(pdf) + (subset ? " --subset " : " ")
                + shellQuote(DEJAVU) + " 'A\u2030\u042E\u2014\u0429\u0152W'",
            &status);
        ASSERT_EQ(status, 0) << said;
        EXPECT_NE(readFile(pdf).find("1341"), std::string::npos) << "no width of U+2030 in the file";
        fontCheckArgs += " " + shellQuote(pdf) + " ''";
    }
    std::string report;
    EXPECT_EQ(wyr_fonts::python(FONT_CHECK, fontCheckArgs, &report), 0) << report;
    EXPECT_EQ(report, "ok\n");
}

// What cannot become a document fails with the reason and leaves no file: bad
// arguments, an unreadable font, a standard font (no program) in a PDF/A document.
TEST(WyrtoolText, RefusesWhatItCannotWrite)
{
    WYR_REQUIRE_TEXT_FONTS();
    TempDir dir;
    writeFile(dir.file("notafont.ttf"), "no font at all");
    const std::string out = dir.file("out.pdf");
    struct Case {
        std::string args;
        int status;
        const char* said; // a part of the error line
    };
    const std::string o = shellQuote(out) + " ";
    const Case cases[] = {
        {"", 2, "expected OUT.pdf FONT TEXT"},
        {shellQuote(DEJAVU) + " text-without-output", 2, "expected OUT.pdf FONT TEXT"},
        {o + "--page 0 " + shellQuote(DEJAVU) + " x", 2, "--page"},
        {o + "--size " + shellQuote(DEJAVU) + " x", 2, "--size"},
        {o + "--bold " + shellQuote(DEJAVU) + " x", 2, "unknown or incomplete option --bold"},
        {o + shellQuote(DEJAVU) + " \"$(printf '\\377')\"", 2, "not UTF-8"},
        {o + shellQuote(dir.file("missing.ttf")) + " x", 2, "cannot read the font"},
        {o + shellQuote(dir.file("notafont.ttf")) + " x", 2, "cannot read the font"},
        {o + "Helvetica-Light x", 2, "cannot read the font Helvetica-Light"},
        {o + "--pdfa " + SRGB + " Helvetica x", 2, "PDF/A"},
        {o + "--secure 'AESV3 (AES256 SHA256)' \"$(printf '\\007')\" o " + shellQuote(DEJAVU) + " x", 2,
            "SetEncryption failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        int status = 0;
        const std::string said = wyrtool("text " + c.args, &status);
        EXPECT_EQ(status, c.status) << said;
        EXPECT_NE(said.find("wyrtool text: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_FALSE(fileExists(out));
    }
    for (const std::string& file : wyr_test::filesIn(dir.path()))
        EXPECT_NE(file, out) << "left behind";

    // Without the glyph list (read in the folder where the program starts) an
    // AFM-described font would have no widths: refused. A standard font needs
    // nothing but its metrics.
    TempDir bare;
    ASSERT_TRUE(wyr_test::installDataFile(HELVETICA_AFM, bare.path(), HELVETICA_AFM));
    const std::string inBare = "cd " + shellQuote(bare.path()) + " && "
        + shellQuote(wyr_test::binaryDir() + "/host/wyrtool") + " text " + shellQuote(out) + " ";
    std::string said;
    EXPECT_EQ(run(inBare + shellQuote(bare.file(HELVETICA_AFM)) + " x", &said), 2) << said;
    EXPECT_NE(said.find("needs the glyph list .\\glyphlist.txt"), std::string::npos) << said;
    EXPECT_FALSE(fileExists(out));
    EXPECT_EQ(run(inBare + "Helvetica x", &said), 0) << said;
    EXPECT_TRUE(fileExists(out));
}

// Position, size and page of a line, and a font named twice embedded once.
TEST(WyrtoolText, PlacesTheLineAsAsked)
{
    WYR_REQUIRE_TEXT_FONTS();
    WYR_REQUIRE_TOOL("pdftotext");
    WYR_REQUIRE_TOOL("pdffonts");
    TempDir dir;
    const std::string pdf = dir.file("placed.pdf");
    int status = 0;
    const std::string said = wyrtool("text " + shellQuote(pdf) + " --page 3 --at 100 400 --size 30 "
            + shellQuote(LIBERATION) + " Placed " + shellQuote(LIBERATION) + " Again",
        &status);
    ASSERT_EQ(status, 0) << said;
    const std::vector<std::string> texts = pageTexts(pdf);
    ASSERT_EQ(texts.size(), 20u);
    EXPECT_EQ(texts[2], "Placed");
    EXPECT_EQ(texts[12], "Again");
    std::string listing;
    EXPECT_EQ(pdffonts(pdf, "", &listing).size(), 1u) << listing;
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 3) << listing;
    std::string box;
    ASSERT_EQ(run("pdftotext -bbox -f 3 -l 3 " + shellQuote(pdf) + " -", &box), 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(box, m,
        std::regex("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">Placed")))
        << box;
    EXPECT_NEAR(std::stod(m[1]), 100, 1);
    // The baseline (842 - 400 from the top) lies inside the box, which is as tall
    // as a 30-point font.
    EXPECT_LT(std::stod(m[2]), 442);
    EXPECT_GT(std::stod(m[3]), 442);
    EXPECT_NEAR(std::stod(m[3]) - std::stod(m[2]), 30, 6);
    EXPECT_EQ(wyr_fonts::fontNameProblems({{pdf, ""}}), "");
}

// The resource names, the pages WriteTextLine adds, and a document with image pages
// and text pages whose fonts are written once.
TEST(TextLines, NamesPagesAndFontsOfADocument)
{
    WYR_REQUIRE_TEXT_FONTS();
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_TOOL("pdftotext");
    TempDir dir;
    writeFile(dir.file("notafont.ttf"), "no font at all");
    writeFile(dir.file("bad.afm"), "StartFontMetrics 4.1\nFontName Bad\n");
    fixtures::writeJpeg(dir.file("p.jpg"), fixtures::JpegSpec());
    const std::string pdf = dir.file("doc.pdf");
    FolioDeskPdfEngine doc;
    std::string name = "unchanged";
    ASSERT_EQ(doc.CreatePdfDoc(wide(pdf)), 1);
    // Fonts that cannot be read register nothing.
    for (const std::string& bad :
        {dir.file("missing.ttf"), dir.file("notafont.ttf"), dir.file("bad.afm"), std::string("NoSuchFont")}) {
        EXPECT_EQ(doc.EmbedFont(bad, true, name), 2) << bad;
        EXPECT_NE(doc.LastFailure().find("cannot read the font"), std::string::npos) << doc.LastFailure();
    }
    EXPECT_EQ(name, "unchanged");
    ASSERT_EQ(doc.EmbedFont(DEJAVU, true, name), 0) << doc.LastFailure();
    EXPECT_EQ(name, "F1");
    ASSERT_EQ(doc.EmbedFont(LIBERATION, false, name), 0);
    EXPECT_EQ(name, "F2");
    ASSERT_EQ(doc.EmbedFont("Helvetica", true, name), 0);
    EXPECT_EQ(name, "F3");
    // An image page between the fonts and the text is written at once.
    ASSERT_EQ(doc.AddImage(wide(dir.file("p.jpg")), 0, 0), 1);

    struct Call {
        const char* font;
        int page;
        const wchar_t* text;
        int pages;    // in the document after the call
        int textPage; // where the text stands (0: nowhere)
    };
    const Call calls[] = {
        {"F1", 1, L"eins Gr\u00fc\u00dfe", 11, 2},
        {"F2", 4, L"vier \u041f\u0440\u0438\u0432\u0435\u0442", 21, 15},
        {"F3", 12, L"zw\u00f6lf caf\u00e9", 33, 33},
        {"F9", 2, L"no such font", 33, 0},
        {"F1", 0, L"null", 43, 34},
        {"F1", -5, L"", 53, 0},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.font + std::string(" page ") + std::to_string(c.page));
        EXPECT_EQ(doc.WriteTextLine(c.text, c.font, 72, 720, 12, c.page), 0);
        EXPECT_EQ(doc.PageCount(), c.pages);
    }
    ASSERT_EQ(doc.ClosePdfDoc(), 1) << doc.LastFailure();
    EXPECT_EQ(qpdfComplaints(pdf), "");
    const std::vector<std::string> texts = pageTexts(pdf);
    ASSERT_EQ(texts.size(), 53u);
    std::map<int, std::string> expected;
    for (const Call& c : calls)
        if (c.textPage != 0) expected[c.textPage] = UtfConverter::Utf8Text(c.text);
    for (int page = 1; page <= 53; ++page)
        EXPECT_EQ(texts[page - 1], expected[page]) << "page " << page;
    // Every object is written once: the number reserved for a font is filled at the
    // end only, never taken by an earlier page.
    const std::string bytes = readFile(pdf);
    const std::regex header("(^|\n)([0-9]+) 0 obj");
    std::set<std::string> numbers;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), header); it != std::sregex_iterator();
         ++it)
        EXPECT_TRUE(numbers.insert((*it)[2]).second) << "object " << (*it)[2] << " written twice";
    EXPECT_EQ(bytes.find("obj\nnull\nendobj"), std::string::npos);
    EXPECT_EQ(wyr_fonts::fontNameProblems({{pdf, ""}}), "");

    // The names start again in the next document; without one nothing is embedded.
    EXPECT_EQ(doc.EmbedFont(DEJAVU, true, name), 2);
    ASSERT_EQ(doc.CreatePdfDoc(wide(dir.file("next.pdf"))), 1);
    ASSERT_EQ(doc.EmbedFont(LIBERATION, true, name), 0);
    EXPECT_EQ(name, "F1");
    EXPECT_EQ(doc.WriteTextLine(L"again", name, 72, 720, 12, 1), 0);
    ASSERT_EQ(doc.ClosePdfDoc(), 1);
    EXPECT_EQ(pageTexts(dir.file("next.pdf")).at(0), "again");
    // A cancelled document forgets its fonts too.
    ASSERT_EQ(doc.CreatePdfDoc(wide(dir.file("cancelled.pdf"))), 1);
    ASSERT_EQ(doc.EmbedFont(LIBERATION, true, name), 0);
    EXPECT_EQ(doc.Cancel(), 1);
    ASSERT_EQ(doc.CreatePdfDoc(wide(dir.file("cancelled.pdf"))), 1);
    EXPECT_EQ(doc.WriteTextLine(L"x", "F1", 72, 720, 12, 1), 0);
    EXPECT_EQ(doc.PageCount(), 0);
    ASSERT_EQ(doc.EmbedFont(LIBERATION, true, name), 0);
    EXPECT_EQ(name, "F1");
    doc.Cancel();
}

TEST(TextLines, FontEncodings)
{
    WYR_REQUIRE_TEXT_FONTS();
    WYR_REQUIRE_FONTTOOLS();
    TempDir dir;
    // LiberationSans with only the first two code-page bits set.
    const std::string twoPages = dir.file("two.ttf");
    std::string said;
    ASSERT_EQ(wyr_fonts::python(
                  "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                  "f['OS/2'].ulCodePageRange1 = 3\nf['OS/2'].ulCodePageRange2 = 0\nf.save(sys.argv[2])",
                  shellQuote(LIBERATION) + " " + shellQuote(twoPages), &said),
        0)
        << said;
    struct Case {
        std::string font;
        int result;
        std::string pages; // GetFontEncodings' text, or its beginning for DejaVuSans
    };
    const Case cases[] = {
        {twoPages, 0, "1252 Latin 1%1250 Latin 2: Eastern Europe"},
        {DEJAVU, 0, "1252 Latin 1%1250 Latin 2: Eastern Europe%1251 Cyrillic%1253 Greek%"},
        {"Helvetica", 0, ""},
        {dir.file("missing.ttf"), 2, "unchanged"},
    };
    FolioDeskPdfEngine doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        std::string pages = "unchanged";
        EXPECT_EQ(doc.GetFontEncodings(c.font, pages), c.result);
        if (c.font == DEJAVU)
            EXPECT_EQ(pages.rfind(c.pages, 0), 0u) << pages;
        else
            EXPECT_EQ(pages, c.pages);
        EXPECT_NE(pages.empty() ? ' ' : pages.back(), '%');
    }
    int status = 0;
    EXPECT_EQ(
        wyrtool("fontenc " + shellQuote(twoPages), &status), "1252 Latin 1\n1250 Latin 2: Eastern Europe\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wyrtool("fontenc Helvetica", &status), "");
    EXPECT_EQ(status, 0);
    said = wyrtool("fontenc " + shellQuote(dir.file("missing.ttf")), &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("wyrtool fontenc: cannot open " + dir.file("missing.ttf")), std::string::npos)
        << said;
}

// EncryptPDFFile on a document of text lines: every mode opens with either password
// and shows the same pages and text.
TEST(EncryptPDFFile, DocumentsOfTextLines)
{
    WYR_REQUIRE_TEXT_FONTS();
    if (!reencrypt_checks::haveReaders()) return;
    TempDir dir;
    const std::string pdf = dir.file("text.pdf");
    std::string args;
    for (const Line& line : lines())
        args += " " + shellQuote(line.path) + " " + shellQuote(line.text);
    int status = 0;
    std::string said = wyrtool("text " + shellQuote(pdf) + " --subset" + args, &status);
    ASSERT_EQ(status, 0) << said;
    reencrypt_checks::expectReencryptsInEveryMode(dir, pdf);
    said = wyrtool("encrypt " + shellQuote(pdf) + " 'AESV2 (AES128 RC4 MD5)' own usr", &status);
    ASSERT_EQ(status, 0) << said;
    std::string listing;
    EXPECT_EQ(pdffonts(dir.file("textEncrypted.pdf"), "usr", &listing), pdffonts(pdf, "", &listing))
        << listing;
    EXPECT_EQ(wyr_fonts::fontNameProblems({{pdf, ""}, {dir.file("textEncrypted.pdf"), "usr"}}), "");
}

// A PDF/A file has no /Encrypt (ISO 19005-1, 6.1.3): an encrypted copy would claim a
// conformance it lacks, so EncryptPDFFile refuses it, its metadata plain or
// Flate-compressed, and leaves no file.
TEST(EncryptPDFFile, RefusesPdfAFiles)
{
    WYR_REQUIRE_FONT(LIBERATION);
    WYR_REQUIRE_FILE(SRGB, "icc-profiles-free");
    TempDir dir;
    int status = 0;
    std::string said = wyrtool(
        "text " + shellQuote(dir.file("a.pdf")) + " --pdfa " + SRGB + " " + shellQuote(LIBERATION) + " PDF/A",
        &status);
    ASSERT_EQ(status, 0) << said;
    std::vector<std::string> sources = {dir.file("a.pdf")};
    if (wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) {
        ASSERT_EQ(wyr_fonts::python("import sys, zlib, pikepdf\npdf = pikepdf.open(sys.argv[1])\n"
                                    "m = pdf.Root.Metadata\nm.write(zlib.compress(m.read_bytes()), "
                                    "filter=pikepdf.Name.FlateDecode)\npdf.save(sys.argv[2])",
                      shellQuote(dir.file("a.pdf")) + " " + shellQuote(dir.file("z.pdf")), &said),
            0)
            << said;
        sources.push_back(dir.file("z.pdf"));
    }
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        said = wyrtool("encrypt " + shellQuote(source) + " 'AESV2 (AES128 RC4 MD5)' own usr", &status);
        EXPECT_EQ(status, 2) << said;
        EXPECT_NE(said.find("claims PDF/A conformance"), std::string::npos) << said;
    }
    for (const std::string& file : wyr_test::filesIn(dir.path()))
        EXPECT_EQ(file.find("Encrypted"), std::string::npos) << file;
}

} // namespace
