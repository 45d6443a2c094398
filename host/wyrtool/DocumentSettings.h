// The document settings the document-writing commands of wyrtool share: the options
// --pdfa ICC and --secure MODE USER OWNER, and the document interface calls they make.
#pragma once

#include "InputFiles.h"

#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include <string>
#include <vector>

namespace wyrtool {

// True when mode is one of the names ListEncryptionModes gives. The document
// interface takes any other text for RC4; a command refuses it, since a misspelt AES
// name would otherwise give an RC4 file.
inline bool listedMode(const std::string& mode)
{
    FolioDeskPdfEngine probe;
    std::string list;
    if (probe.ListEncryptionModes(list) != 0) return false;
    for (size_t from = 0, at; (at = list.find('%', from)) != std::string::npos; from = at + 1)
        if (list.compare(from, at - from, mode) == 0) return true;
    return false;
}

struct DocumentSettings {
    std::string icc; // PDF/A-1 with this output intent profile, when not empty
    bool secure = false;
    std::string mode, user, owner;

    // What --help says of these options.
    static constexpr const char* HELP
        = "  --pdfa ICC     PDF/A-1b with the ICC profile ICC as its output intent (a version 2\n"
          "                 or 3 display or printer profile, such as sRGB.icc); not with --secure\n"
          "  --secure MODE USER OWNER\n"
          "                 encrypted with MODE (one of the names `wyrtool modes` lists) and the\n"
          "                 two passwords; the document grants every permission (print,\n"
          "                 change, copy, accessibility)\n";

    // Takes args[*k] when it is one of these options with its values, leaving *k on
    // the last value; false (and *k unchanged) otherwise.
    bool take(const std::vector<std::string>& args, size_t* k)
    {
        const std::string& a = args[*k];
        if (a == "--pdfa" && *k + 1 < args.size()) {
            icc = args[++*k];
            return true;
        }
        if (a == "--secure" && *k + 3 < args.size()) {
            secure = true;
            mode = args[*k + 1];
            user = args[*k + 2];
            owner = args[*k + 3];
            *k += 3;
            return true;
        }
        return false;
    }

    // Checks what the settings name before the document is made: the mode is one the
    // library lists, the profile a regular file (added to inputs). "" when they are
    // fine, otherwise why not.
    std::string check(InputFiles& inputs) const
    {
        if (secure && !listedMode(mode)) return "--secure takes MODE as listed by modes, not '" + mode + "'";
        std::string why;
        if (!icc.empty() && !inputs.check(icc, &why)) return why;
        return "";
    }

    // PDF/A (PreparePDFA1, InsertIccProfile), then every permission and the
    // encryption (SetPermissions, SetEncryption). "" when all succeeded, otherwise
    // the step that failed, its result in *code.
    std::string apply(FolioDeskPdfEngine& doc, int* code) const
    {
        if (!icc.empty()) {
            if ((*code = doc.PreparePDFA1()) != 0) return "PreparePDFA1";
            if ((*code = doc.InsertIccProfile(UtfConverter::WideText(icc))) != 0)
                return "InsertIccProfile of " + icc;
        }
        if (secure) {
            if ((*code = doc.SetPermissions(2, 4, true, true)) != 0) return "SetPermissions";
            if ((*code = doc.SetEncryption(mode, user, owner)) != 0) return "SetEncryption";
        }
        return "";
    }
};

} // namespace wyrtool
