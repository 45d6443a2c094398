// wyrtool text OUT.pdf [options] FONT TEXT [FONT TEXT...]: a document of text lines
// through the document interface: CreatePdfDoc with the options, EmbedFont for each
// font, WriteTextLine for each text, ClosePdfDoc.
#include "WyrtoolCommand.h"

#include "DocumentSteps.h"
#include "InputFiles.h"
#include "OutputFile.h"
#include "StderrCapture.h"

#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wyrtool {
namespace {

const char NAME[] = "text";

// Each WriteTextLine holds its pages in memory until the document is written.
const int MAX_PAGE = 100000;

struct Options {
    std::string out;
    std::vector<std::pair<std::string, std::string>> lines; // font, UTF-8 text
    bool subset = false;
    DocumentSettings settings;
    int page = 1;
    int x = 72, y = 720;
    int size = 12;
};

std::string parse(const std::vector<std::string>& args, Options* o)
{
    std::vector<std::string> positional;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        auto value = [&](size_t n) { return k + n < args.size(); };
        if (a == "--subset") {
            o->subset = true;
        } else if (o->settings.take(args, &k)) {
            // a document setting, taken with its values
        } else if (a == "--page" && value(1)) {
            if (!number(args[++k], 1, MAX_PAGE, &o->page)) return "--page takes a page number, 1 to 100000";
        } else if (a == "--at" && value(2)) {
            if (!number(args[k + 1], -14400, 14400, &o->x) || !number(args[k + 2], -14400, 14400, &o->y))
                return "--at takes two positions in points, -14400 to 14400";
            k += 2;
        } else if (a == "--size" && value(1)) {
            if (!number(args[++k], 1, 1000, &o->size)) return "--size takes a size in points, 1 to 1000";
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return "unknown or incomplete option " + a;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 3 || positional.size() % 2 == 0)
        return "expected OUT.pdf FONT TEXT [FONT TEXT...]";
    o->out = positional[0];
    for (size_t k = 1; k + 1 < positional.size(); k += 2)
        o->lines.emplace_back(positional[k], positional[k + 1]);
    return "";
}

int run(const std::vector<std::string>& args)
{
    Options o;
    const std::string bad = parse(args, &o);
    if (!bad.empty()) return fail(NAME, BAD_INPUT, bad);
    std::vector<std::wstring> texts;
    for (const auto& line : o.lines) {
        texts.push_back(UtfConverter::WideText(line.second));
        if (texts.back().empty() && !line.second.empty()) return fail(NAME, BAD_INPUT, "a text is not UTF-8");
    }
    const std::wstring out = UtfConverter::WideText(o.out);
    if (out.empty()) return fail(NAME, BAD_INPUT, "OUT.pdf is not UTF-8");
    // A font that is a file (not a standard font's name) is checked here; a name that
    // is no file is the library's to take or refuse.
    InputFiles inputs;
    std::string why;
    for (const auto& line : o.lines) {
        const std::string file = fontFile(line.first);
        if (!file.empty() && !inputs.check(file, &why)) return fail(NAME, BAD_INPUT, why);
    }
    if (!(why = o.settings.check(inputs)).empty()) return fail(NAME, BAD_INPUT, why);
    if (!(why = OutputFile::refusal(o.out, inputs)).empty()) return fail(NAME, BAD_INPUT, why);

    // The document appears under its name only when ClosePdfDoc completes it.
    FolioDeskPdfEngine doc;
    DocumentSteps steps(NAME, doc, o.out);
    int r = steps.open(o.settings);
    if (r != OK) return r;
    // A font named twice is embedded once.
    std::map<std::string, std::string> resources;
    for (const auto& line : o.lines) {
        if (resources.count(line.first) != 0) continue;
        std::string name;
        const std::string font = libraryFontName(line.first);
        if ((r = steps.run([&] { return doc.EmbedFont(font, o.subset, name); })) != 0)
            return steps.failed("EmbedFont of " + line.first, r, BAD_INPUT);
        resources[line.first] = name;
    }
    for (size_t k = 0; k < o.lines.size(); ++k) {
        r = steps.run([&] {
            return doc.WriteTextLine(texts[k], resources[o.lines[k].first], o.x, o.y, o.size, o.page);
        });
        if (r != 0) return steps.failed("WriteTextLine", r, FAILED);
    }
    return steps.close();
}

const Registrar registrar({NAME,
    "OUT.pdf [--subset] [--pdfa ICC] [--secure MODE USER OWNER] [--page N] [--at X Y] [--size S] FONT TEXT "
    "[FONT TEXT...]",
    "a document of text lines: each TEXT (UTF-8) in FONT on the N-th of max(N, 10) new A4 pages; defaults: "
    "page 1, at 72 720, size 12",
    std::string("  FONT           a TrueType, OpenType or collection file (.ttf, .otf, .ttc; FILE.ttc,N\n"
                "                 is face N of a collection, a bare collection path face 0),\n"
                "                 embedded as a composite font; or a standard font's name (Helvetica,\n"
                "                 Times-Roman, Courier, ...) or an AFM file, which shows only what\n"
                "                 Windows-1252 holds and embeds no program\n"
                "  TEXT           one line of UTF-8 text; characters the font lacks are left out\n"
                "  --subset       embed only the glyphs the texts use\n"
                "  --page N       the text stands on page N of the max(N, 10) pages each line adds\n"
                "  --at X Y       its position in points from the page's lower left (default 72 720)\n"
                "  --size S       its size in points (default 12)\n")
        + DocumentSettings::HELP,
    run});

} // namespace
} // namespace wyrtool
