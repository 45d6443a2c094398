#include "LuaArguments.h"

#include "ObjectModel/StringFunctions.h"
#include "ObjectModel/UtfConverter.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
}

bool topIsString(lua_State* L)
{
    return lua_gettop(L) > 0 && lua_isstring(L, -1);
}

std::string topText(lua_State* L)
{
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    return s != nullptr ? std::string(s, n) : std::string();
}

std::string popText(lua_State* L)
{
    if (lua_gettop(L) == 0) return std::string();
    std::string text = lua_isstring(L, -1) ? topText(L) : std::string();
    lua_pop(L, 1);
    return text;
}

bool popNumber(lua_State* L, int* value)
{
    if (lua_gettop(L) == 0 || !lua_isnumber(L, -1)) return false;
    // Converting a number beyond the integer range is undefined, so such a number
    // (and infinity) is taken as the nearest int first; no value taken here is that
    // large, so the callers refuse it by its size.
    const lua_Number n = lua_tonumber(L, -1);
    if (std::isnan(n))
        *value = 0;
    else if (n >= static_cast<lua_Number>(INT_MAX))
        *value = INT_MAX;
    else if (n <= static_cast<lua_Number>(INT_MIN))
        *value = INT_MIN;
    else
        *value = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return true;
}

namespace {

// The reason a page side is refused for its size.
std::string aboveThePageLimit(const char* what, const std::string& given)
{
    return std::string(what) + " " + given + " is above the " + std::to_string(MAX_PAGE_POINTS)
        + " points a PDF page can have";
}

} // namespace

bool popPageSide(lua_State* L, const char* what, int* side, std::string* refusal)
{
    if (lua_gettop(L) == 0 || !lua_isnumber(L, -1)) return false;
    const std::string given = topText(L);
    popNumber(L, side);
    if (*side > MAX_PAGE_POINTS) *refusal = aboveThePageLimit(what, given);
    return true;
}

int popSize(lua_State* L, const char* what, std::string* refusal)
{
    if (lua_gettop(L) == 0 || lua_isnil(L, -1)) return 0;
    const std::string given = lua_isstring(L, -1) ? topText(L) : std::string(luaL_typename(L, -1));
    const bool number = lua_isnumber(L, -1) != 0;
    const double value = number ? std::floor(lua_tonumber(L, -1) + 0.5) : 0.0;
    lua_pop(L, 1);
    if (!number || !std::isfinite(value)) {
        *refusal = std::string(what) + " " + given + " is not a number";
        return 0;
    }
    if (value > MAX_PAGE_POINTS) {
        *refusal = aboveThePageLimit(what, given);
        return 0;
    }
    return value < 1 ? 0 : static_cast<int>(value);
}

bool isUtf8Path(const std::string& path)
{
    if (path.find('\0') != std::string::npos) return false;
    return path.empty() || !UtfConverter::FromUtf8(path).empty();
}

bool toDequeOfStrings(lua_State* L, std::deque<std::string>* list)
{
    list->clear();
    if (lua_gettop(L) == 0) return false;
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (!lua_isstring(L, -1)) {
            lua_pop(L, 2); // value and key: the walk ends here
            break;
        }
        list->push_back(topText(L)); // converts a number value in place, never the key
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return true;
}

std::vector<std::string> takeStringRun(lua_State* L)
{
    std::vector<std::string> run;
    while (run.size() < 3 && topIsString(L)) {
        run.push_back(topText(L));
        lua_pop(L, 1);
    }
    return run;
}

bool isValidPdfa(const std::deque<std::string>& pdfa)
{
    return pdfa.size() == 2 && pdfa[0] == "pdfa";
}

bool isValidSecure(const std::deque<std::string>& secure)
{
    return secure.size() == 8 && secure[0] == "secure";
}

int permissionLevel(const std::string& text)
{
    // The blanks of the C locale's isspace.
    const std::string t = trim(text, " \t\n\v\f\r");
    size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
    if (i == t.size()) return 0;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        value = value * 10 + (t[i] - '0');
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(t[0] == '-' ? -value : value);
}

const char* pdfaEncryptionConflict(const std::deque<std::string>& pdfa, const std::deque<std::string>& secure)
{
    const bool pdfaAsked = isValidPdfa(pdfa) && !pdfa[1].empty();
    const bool encryptionAsked = isValidSecure(secure) && !secure[1].empty();
    return pdfaAsked && encryptionAsked ? "PDF/A documents cannot be encrypted" : nullptr;
}
