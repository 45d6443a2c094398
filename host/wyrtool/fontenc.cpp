// wyrtool fontenc FONT: prints the code pages a font supports (GetFontEncodings), one
// per line.
#include "WyrtoolCommand.h"

#include "Interface/FolioDeskPdfEngine.h"

#include <cstdio>

namespace wyrtool {
namespace {

const char NAME[] = "fontenc";

int run(const std::vector<std::string>& args)
{
    if (args.size() != 1) return fail(NAME, BAD_INPUT, "expected FONT");
    FolioDeskPdfEngine document;
    std::string list;
    const int result = document.GetFontEncodings(args[0], list);
    if (result != 0) {
        return fail(NAME, result == 2 ? BAD_INPUT : FAILED,
            "GetFontEncodings returned " + std::to_string(result) + ": " + document.LastFailure());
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
    run});

} // namespace
} // namespace wyrtool
