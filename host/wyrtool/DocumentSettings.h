// The document settings the document-writing commands of wyrtool share: the options
// --pdfa ICC and --secure MODE USER OWNER, and the document interface calls they make.
#pragma once

#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include <string>
#include <vector>

namespace wyrtool {

struct DocumentSettings {
    std::string icc; // PDF/A-1 with this output intent profile, when not empty
    bool secure = false;
    std::string mode, user, owner;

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

    // PDF/A (PreparePDFA1, InsertIccProfile), then every permission and the
    // encryption (SetPermissions, SetEncryption). "" when all succeeded, otherwise
    // the step that failed, its result in *code.
    std::string apply(FolioDeskPdfEngine& doc, int* code) const
    {
        if (!icc.empty()) {
            if ((*code = doc.PreparePDFA1()) != 0) return "PreparePDFA1";
            if ((*code = doc.InsertIccProfile(UtfConverter::WideText(icc))) != 0) return "InsertIccProfile";
        }
        if (secure) {
            if ((*code = doc.SetPermissions(2, 4, true, true)) != 0) return "SetPermissions";
            if ((*code = doc.SetEncryption(mode, user, owner)) != 0) return "SetEncryption";
        }
        return "";
    }
};

} // namespace wyrtool
