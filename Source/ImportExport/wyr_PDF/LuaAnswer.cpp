#include "LuaAnswer.h"

#include "ObjectModel/ConvertUTF.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const CANCELLED = "cancelled";
const char* const UNKNOWN_FAILURE = "unknown failure";

int answer(lua_State* L, const char* name, bool ok, const std::string& detail)
{
    lua_pushboolean(L, ok ? 1 : 0);
    if (ok)
        outOK(L, name);
    else
        outFAIL(L, name, detail.empty() ? UNKNOWN_FAILURE : detail.c_str());
    return 1;
}

int fail(lua_State* L, const char* name, const std::string& detail)
{
    outFAIL(L, name, detail.empty() ? UNKNOWN_FAILURE : detail.c_str());
    lua_pushboolean(L, 0);
    return 1;
}

std::string reasonOf(const std::string& failure)
{
    std::string reason = failure;
    const size_t mark = reason.find(" ::: ");
    if (mark != std::string::npos) reason.erase(0, mark + 5);
    return reason.empty() ? std::string(UNKNOWN_FAILURE) : reason;
}

std::string systemReason(int error)
{
    if (error == EINVAL) return "not a regular file";
    return std::strerror(error != 0 ? error : EIO);
}

std::string shownPath(const std::string& path)
{
    if (path.empty()) return "\"\"";
    std::string out;
    const UTF8* p = reinterpret_cast<const UTF8*>(path.data());
    const UTF8* end = p + path.size();
    while (p < end) {
        if (*p != 0 && isLegalUTF8Sequence(p, end)) {
            // The length the lead byte announces (RFC 3629, 3).
            const size_t length = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(*p));
        out += escaped;
        ++p;
    }
    return out;
}
