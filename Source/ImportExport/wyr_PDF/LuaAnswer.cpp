#include "LuaAnswer.h"

int answer(lua_State* L, const char* name, bool ok)
{
    lua_pushboolean(L, ok ? 1 : 0);
    if (ok)
        outOK(L, name);
    else
        outFAIL(L, name);
    return 1;
}

int fail(lua_State* L, const char* name, const char* detail)
{
    outFAIL(L, name, detail);
    lua_pushboolean(L, 0);
    return 1;
}
