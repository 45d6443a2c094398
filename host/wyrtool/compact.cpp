// wyrtool compact OUT.pdf IN.jpg... [options]: one compact page per JPEG scan through
// the document interface (CreatePdfDoc, AddCompactImage, ClosePdfDoc), with the
// options the Lua calls fix (mask and layer coders, quality, reduction, page size,
// margins) and the document settings (encryption, PDF/A).
#include "WyrtoolCommand.h"

#include "DocumentSettings.h"

#include "Interface/KymPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

int run(const std::vector<std::string>& args)
{
    Options o;
    const std::string bad = parse(args, &o);
    if (!bad.empty()) return fail(NAME, BAD_INPUT, bad);
    for (const std::string& in : o.inputs)
        if (access(in.c_str(), R_OK) != 0) return fail(NAME, BAD_INPUT, "cannot read " + in);

    // The document is written beside the destination and renamed over it when it is
    // complete, so a failure leaves nothing half-written and an earlier file intact.
    std::vector<char> temp(o.out.begin(), o.out.end());
    const char suffix[] = ".partXXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(temp.data());
    if (fd < 0) return fail(NAME, FAILED, "cannot create a file beside " + o.out);
    close(fd);
    const std::string partial = temp.data();

    KymPdfEngine doc;
    auto failed = [&](const std::string& step, int code) {
        doc.Cancel();
        unlink(partial.c_str());
        std::string why = doc.LastFailure();
        return fail(NAME, FAILED,
            step + " failed with result " + std::to_string(code) + (why.empty() ? "" : ": " + why));
    };
    int r = doc.CreatePdfDoc(wide(partial));
    if (r != 1) return failed("CreatePdfDoc", r);
    const std::string step = o.settings.apply(doc, &r);
    if (!step.empty()) return failed(step, r);
    for (const std::string& in : o.inputs) {
        r = doc.AddCompactImage(
            wide(in), o.marginX, o.marginY, o.width, o.height, o.quality, o.reduction, o.mask, o.layers);
        if (r != 1) return failed("AddCompactImage of " + in, r);
    }
    // The document information, as the Lua calls give it (a PDF/A file's XMP packet
    // is made from it).
    if ((r = doc.AddMetaInfo(L"", L"", L"", L"", L"Folio Desk")) != 0) return failed("AddMetaInfo", r);
    if ((r = doc.ClosePdfDoc()) != 1) return failed("ClosePdfDoc", r);
    if (std::rename(partial.c_str(), o.out.c_str()) != 0) {
        unlink(partial.c_str());
        return fail(NAME, FAILED, "cannot rename the finished file to " + o.out);
    }
    return OK;
}

const Registrar registrar({NAME,
    "OUT.pdf IN.jpg... [--mask mmr|jbig2] [--layers jpeg|jp2] [--quality 1..3] [--reduction 1..3] "
    "[--size W H] [--margins X Y] [--pdfa ICC] [--secure MODE USER OWNER]",
    "one compact page (background, foreground, mask) per JPEG scan; defaults: jbig2, jpeg, quality 2, "
    "reduction 3, 595 x 842",
    run});

} // namespace
} // namespace wyrtool
