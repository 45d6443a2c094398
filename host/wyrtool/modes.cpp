// wyrtool modes: prints the encryption modes the library offers (ListEncryptionModes),
// one per line.
#include "WyrtoolCommand.h"

#include "Interface/FolioDeskPdfEngine.h"

#include <cstdio>

namespace wyrtool {
namespace {

const char NAME[] = "modes";

int run(const std::vector<std::string>& args)
{
    if (!args.empty()) return fail(NAME, BAD_INPUT, "takes no arguments");
    FolioDeskPdfEngine document;
    std::string list;
    const int result = document.ListEncryptionModes(list);
    if (result != 0) return fail(NAME, FAILED, "ListEncryptionModes returned " + std::to_string(result));
    // Each name is followed by "%".
    size_t from = 0;
    for (size_t at = list.find('%'); at != std::string::npos; at = list.find('%', from)) {
        std::printf("%s\n", list.substr(from, at - from).c_str());
        from = at + 1;
    }
    return OK;
}

const Registrar registrar({NAME, "", "prints the encryption modes available, one per line",
    "  the names encrypt and --secure take: V2 (RC4 MD5) is RC4 128-bit, AESV2 (AES128 RC4 MD5)\n"
    "  AES-128, AESV3 (AES256 SHA256) AES-256\n",
    run});

} // namespace
} // namespace wyrtool
