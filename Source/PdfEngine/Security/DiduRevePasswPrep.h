// SASLprep (RFC 4013, the "rfc4013" StringPrep profile of ICU) of the passwords of
// revision 5 documents.
#pragma once

#include <string>
#include <vector>

class DiduRevePasswPrep {
public:
    DiduRevePasswPrep() = delete;

    // out = UTF-8 bytes of the prepared password (at most 127). The narrow form takes
    // UTF-8 and refuses unassigned code points; the wide form takes UTF-32 text and
    // allows them. Throws "DiduRevePasswPrep::SASLPrepare ::: SASLStringPrep can't
    // prepare string" for anything that cannot be prepared within 127 code units and
    // 127 bytes.
    static void SASLPrepare(const std::string& password, std::vector<unsigned char>& out);
    static void SASLPrepare(const std::wstring& password, std::vector<unsigned char>& out);
};
