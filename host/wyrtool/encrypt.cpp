// wyrtool encrypt IN.pdf MODE OWNER USER: encrypts an existing PDF file through the
// document interface (EncryptPDFFile) and prints the path it wrote.
#include "WyrtoolCommand.h"

#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include <cstdio>

namespace wyrtool {
namespace {

const char NAME[] = "encrypt";

int run(const std::vector<std::string>& args)
{
    if (args.size() != 4) return fail(NAME, BAD_INPUT, "expected IN.pdf MODE OWNER USER");
    const std::wstring in = UtfConverter::WideText(args[0]);
    const std::wstring owner = UtfConverter::WideText(args[2]);
    const std::wstring user = UtfConverter::WideText(args[3]);
    if (in.empty() || (owner.empty() && !args[2].empty()) || (user.empty() && !args[3].empty()))
        return fail(NAME, BAD_INPUT, "arguments are not UTF-8");
    FolioDeskPdfEngine document;
    const int result = document.EncryptPDFFile(in, args[1], owner, user);
    if (result != 0) {
        return fail(NAME, FAILED,
            "EncryptPDFFile returned " + std::to_string(result) + ": " + document.LastFailure());
    }
    std::printf("%s\n", UtfConverter::Utf8Text(FolioDeskPdfEngine::EncryptedPath(in)).c_str());
    return OK;
}

const Registrar registrar({NAME, "IN.pdf MODE OWNER USER",
    "encrypts a PDF file (MODE as listed by `modes`) into INEncrypted.pdf beside it; prints the path", run});

} // namespace
} // namespace wyrtool
