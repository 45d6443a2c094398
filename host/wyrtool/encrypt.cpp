// wyrtool encrypt IN.pdf MODE OWNER USER: encrypts an existing PDF file through the
// document interface (EncryptPDFFile) and prints the path it wrote.
#include "WyrtoolCommand.h"

#include "DocumentSettings.h"
#include "InputFiles.h"
#include "OutputFile.h"
#include "StderrCapture.h"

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
    if (!listedMode(args[1])) return fail(NAME, BAD_INPUT, "MODE as listed by modes, not '" + args[1] + "'");
    InputFiles inputs;
    std::string why;
    if (!inputs.check(args[0], &why)) return fail(NAME, BAD_INPUT, why);
    const std::string target = UtfConverter::Utf8Text(FolioDeskPdfEngine::EncryptedPath(in));
    if (!(why = OutputFile::refusal(target, inputs)).empty()) return fail(NAME, BAD_INPUT, why);

    FolioDeskPdfEngine document;
    std::string said;
    const int result = heldBack([&] { return document.EncryptPDFFile(in, args[1], owner, user); }, &said);
    if (result != 0) {
        // The library refuses the file (unreadable, damaged, already encrypted, PDF/A)
        // or the passwords with 2, and names the output when that could not be written.
        const std::string reason = libraryReason(said, document.LastFailure());
        const bool written = result == 2 && reason.find(target) != std::string::npos;
        return fail(NAME, result == 2 && !written ? BAD_INPUT : FAILED,
            "EncryptPDFFile returned " + std::to_string(result) + ": " + reason);
    }
    std::printf("%s\n", target.c_str());
    return OK;
}

const Registrar registrar({NAME, "IN.pdf MODE OWNER USER",
    "encrypts a PDF file (MODE as listed by `modes`) into INEncrypted.pdf beside it; prints the path",
    "  IN.pdf         an unencrypted PDF file whose objects the reader takes (no object\n"
    "                 streams, no PDF/A claim)\n"
    "  MODE           one of the names `wyrtool modes` lists: V2 (RC4 MD5) is RC4 128-bit,\n"
    "                 AESV2 (AES128 RC4 MD5) AES-128, AESV3 (AES256 SHA256) AES-256\n"
    "  OWNER USER     the owner and the user password (UTF-8)\n"
    "The copy grants no permissions: opened with the user password, a reader that honours\n"
    "them does not print, change or copy it. IN.pdf's final .pdf becomes Encrypted.pdf.\n",
    run});

} // namespace
} // namespace wyrtool
