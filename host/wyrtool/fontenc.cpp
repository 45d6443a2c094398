// wyrtool fontenc FONT: prints the code pages a font supports (GetFontEncodings), one
// per line.
#include "WyrtoolCommand.h"

#include "InputFiles.h"
#include "StderrCapture.h"

#include "Fonts/PdfBaseFont.h"
#include "Interface/FolioDeskPdfEngine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wyrtool {
namespace {

const char NAME[] = "fontenc";

// True when the file's first bytes are those of a font the library reads: an sfnt
// (TrueType 00 01 00 00 or "true", OpenType "OTTO", a collection "ttcf") or AFM
// metrics ("StartFontMetrics").
bool looksLikeFont(const SourceFile& file)
{
    char head[16] = {};
    const ssize_t n = ::pread(file.fd(), head, sizeof head, 0);
    if (n < 4) return false;
    for (const char* tag : {"\x00\x01\x00\x00", "true", "OTTO", "ttcf"})
        if (std::memcmp(head, tag, 4) == 0) return true;
    return n >= 16 && std::memcmp(head, "StartFontMetrics", 16) == 0;
}

int run(const std::vector<std::string>& args)
{
    if (args.size() != 1) return fail(NAME, BAD_INPUT, "expected FONT");
    // Anything but a standard font's name must be a font file: the library would take
    // any other name, or file, for a font that names no code page.
    PdfBaseFont::PdfBaseFontInit();
    if (PdfBaseFont::std14Fnt.count(args[0]) == 0) {
        const std::string file = fontFile(args[0]);
        if (file.empty())
            return fail(NAME, BAD_INPUT, "cannot open " + args[0] + ": " + std::strerror(ENOENT));
        InputFiles inputs;
        std::string why;
        SourceFile* font = inputs.open(file, &why);
        if (font == nullptr) return fail(NAME, BAD_INPUT, why);
        if (!looksLikeFont(*font))
            return fail(NAME, BAD_INPUT,
                file + " is not a font (a TrueType, OpenType or collection file, or AFM metrics)");
    }
    FolioDeskPdfEngine document;
    std::string list, said;
    const int result
        = heldBack([&] { return document.GetFontEncodings(libraryFontName(args[0]), list); }, &said);
    if (result != 0) {
        return fail(NAME, result == 2 ? BAD_INPUT : FAILED,
            "GetFontEncodings returned " + std::to_string(result) + ": "
                + libraryReason(said, document.LastFailure()));
    }
    // The names are joined by "%".
    size_t from = 0;
    while (!list.empty()) {
        const size_t at = list.find('%', from);
        std::printf(
            "%s\n", list.substr(from, at == std::string::npos ? std::string::npos : at - from).c_str());
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return OK;
}

const Registrar registrar({NAME, "FONT",
    "prints the code pages a font (a TrueType/OpenType/collection file, or a standard font's name) supports, "
    "one per line",
    "  FONT           a TrueType, OpenType or collection file (FILE.ttc,N is face N of a\n"
    "                 collection, a bare collection path face 0): the code pages its OS/2\n"
    "                 table claims, such as 1252 Latin 1; or a standard font's name or an\n"
    "                 AFM file, which name none (nothing is printed)\n",
    run});

} // namespace
} // namespace wyrtool
