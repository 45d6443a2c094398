// wyrtool compact OUT.pdf IN.jpg... [options]: one compact page per JPEG scan through
// the document interface (CreatePdfDoc, AddCompactImage, ClosePdfDoc), with the
// options the Lua calls fix (mask and layer coders, quality, reduction, page size,
// margins) and the document settings (encryption, PDF/A).
#include "WyrtoolCommand.h"

#include "DocumentSteps.h"
#include "InputFiles.h"
#include "OutputFile.h"
#include "StderrCapture.h"

#include "Interface/KymPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include <string>
#include <vector>

namespace wyrtool {
namespace {

const char NAME[] = "compact";

std::wstring wide(const std::string& utf8)
{
    return UtfConverter::WideText(utf8);
}

struct Options {
    std::string out;
    std::vector<std::string> inputs;
    int mask = 2;   // 1 MMR, 2 JBIG2
    int layers = 1; // 1 JPEG, 2 JPEG 2000
    int quality = 2;
    int reduction = 3;
    int width = 595, height = 842;
    int marginX = 0, marginY = 0;
    DocumentSettings settings;
};

std::string parse(const std::vector<std::string>& args, Options* o)
{
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        auto value = [&](size_t n) { return k + n < args.size(); };
        if (a == "--mask" && value(1)) {
            const std::string v = args[++k];
            if (v != "mmr" && v != "jbig2") return "--mask takes mmr or jbig2";
            o->mask = v == "mmr" ? 1 : 2;
        } else if (a == "--layers" && value(1)) {
            const std::string v = args[++k];
            if (v != "jpeg" && v != "jp2") return "--layers takes jpeg or jp2";
            o->layers = v == "jpeg" ? 1 : 2;
        } else if (a == "--quality" && value(1)) {
            if (!number(args[++k], 1, 3, &o->quality)) return "--quality takes 1, 2 or 3";
        } else if (a == "--reduction" && value(1)) {
            if (!number(args[++k], 1, 3, &o->reduction)) return "--reduction takes 1, 2 or 3";
        } else if (a == "--size" && value(2)) {
            if (!number(args[k + 1], 1, 14400, &o->width) || !number(args[k + 2], 1, 14400, &o->height))
                return "--size takes a width and a height in points, 1 to 14400";
            k += 2;
        } else if (a == "--margins" && value(2)) {
            if (!number(args[k + 1], 0, 7200, &o->marginX) || !number(args[k + 2], 0, 7200, &o->marginY))
                return "--margins takes two margins in points, 0 to 7200";
            k += 2;
        } else if (o->settings.take(args, &k)) {
            // a document setting, taken with its values
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return "unknown or incomplete option " + a;
        } else if (o->out.empty()) {
            o->out = a;
        } else {
            o->inputs.push_back(a);
        }
    }
    if (o->out.empty() || o->inputs.empty()) return "expected OUT.pdf IN.jpg...";
    return "";
}

// A compact page's foreground has a sixth of the scan's resolution: a smaller scan
// has none.
const int SMALLEST_SCAN = 6;

// Why a scan that AddCompactImage could not make a page of is no scan a compact
// page takes: what the library's own decoder says of it, or its size; "" when it is
// a scan a page can be made of (the page failed for another reason).
std::string scanFault(const std::string& scan)
{
    KymPdfEngine probe;
    std::vector<unsigned char> pixels;
    int w = 0, h = 0, c = 0;
    std::string said;
    if (heldBack([&] { return probe.read_JPEG_DATA(wide(scan), &pixels, w, h, c); }, &said) != 1) {
        // libjpeg writes its reason (damaged data); the decoder records its own (the
        // scan's colour or size), after the "Class::method ::: " of its failures.
        std::string reason = said;
        if (reason.empty()) {
            reason = probe.LastFailure();
            const size_t mark = reason.find(" ::: ");
            if (mark != std::string::npos) reason.erase(0, mark + 5);
        }
        return scan + ": "
            + (reason.empty() ? std::string("not a JPEG scan the compact page decodes") : reason);
    }
    if (w < SMALLEST_SCAN || h < SMALLEST_SCAN) {
        return scan + ": " + std::to_string(w) + " x " + std::to_string(h)
            + " pixels is too small for a compact page (6 x 6 pixels at least)";
    }
    return "";
}

int run(const std::vector<std::string>& args)
{
    Options o;
    const std::string bad = parse(args, &o);
    if (!bad.empty()) return fail(NAME, BAD_INPUT, bad);
    InputFiles inputs;
    std::string why;
    for (const std::string& in : o.inputs)
        if (!inputs.check(in, &why)) return fail(NAME, BAD_INPUT, why);
    if (!(why = o.settings.check(inputs)).empty()) return fail(NAME, BAD_INPUT, why);
    if (!(why = OutputFile::refusal(o.out, inputs)).empty()) return fail(NAME, BAD_INPUT, why);

    // The library writes the document beside its destination and puts it in place
    // when ClosePdfDoc completes it: a failure leaves what was there before.
    KymPdfEngine doc;
    DocumentSteps steps(NAME, doc, o.out);
    int r = steps.open(o.settings);
    if (r != OK) return r;
    for (const std::string& in : o.inputs) {
        r = steps.run([&] {
            return doc.AddCompactImage(
                wide(in), o.marginX, o.marginY, o.width, o.height, o.quality, o.reduction, o.mask, o.layers);
        });
        if (r == 1) continue;
        const std::string step = "AddCompactImage of " + in;
        if (r == 0) return steps.failed(step, r, FAILED);
        // A refusal (a C string: the margins, a PDF/A rule) is about the arguments;
        // a page that could not be composed is about the scan when it does not
        // decode, and otherwise a failure of the coders.
        if (r == 4) return steps.failed(step, r, BAD_INPUT);
        if (r == 2) {
            const std::string scan = scanFault(in);
            if (!scan.empty()) {
                doc.Cancel();
                return fail(NAME, BAD_INPUT, scan);
            }
        }
        return steps.failed(step, r, FAILED);
    }
    return steps.close();
}

const Registrar registrar({NAME,
    "OUT.pdf IN.jpg... [--mask mmr|jbig2] [--layers jpeg|jp2] [--quality 1..3] [--reduction 1..3] "
    "[--size W H] [--margins X Y] [--pdfa ICC] [--secure MODE USER OWNER]",
    "one compact page (background, foreground, mask) per JPEG scan; defaults: jbig2, jpeg, quality 2, "
    "reduction 3, 595 x 842",
    "  IN.jpg         a grayscale or RGB JPEG scan (not CMYK), up to 150 million pixels\n"
    "  --mask mmr|jbig2\n"
    "                 the full-resolution text mask as CCITT Group 4 (mmr) or JBIG2 with\n"
    "                 refinement (jbig2, the default); both are lossless\n"
    "  --layers jpeg|jp2\n"
    "                 the background and foreground as JPEG (the default) or JPEG 2000\n"
    "                 (not with --pdfa: PDF/A-1 has no JPEG 2000)\n"
    "  --quality 1..3 the background's quality: 1 smallest file (JPEG quality 12),\n"
    "                 2 (30, the default), 3 best (50); the foreground is always coded at 10\n"
    "  --reduction 1..3\n"
    "                 the background's resolution: 1 a quarter of the scan's, 2 a third,\n"
    "                 3 a half (the default); the foreground is always at a sixth\n"
    "  --size W H     the page size in points (default 595 x 842, A4); the scan is scaled\n"
    "                 to fit and centred\n"
    "  --margins X Y  the margins in points left free on each side (default 0 0)\n",
    run});

} // namespace
} // namespace wyrtool
