#include "LBitmap.h"

#include "OutputStuff.h"
#include "qalog.h"

#include <new>
#include <sstream>

extern "C" {
#include <lauxlib.h>
}

namespace {

const int DEBUG_LOG_LEVEL = 10000;
const char* const LBITMAP_SOURCE = "Source/Include/LBitmap";

void debugRecord(const std::string& text, int line)
{
    log4cplus::Logger logger = CommonLogger();
    if (logger.isEnabledFor(DEBUG_LOG_LEVEL)) logger.forcedLog(DEBUG_LOG_LEVEL, text, LBITMAP_SOURCE, line);
}

} // namespace

LBitmap* pushBitmap(lua_State* L, PixelSlab* bitmap)
{
    if (!bitmap) return nullptr;
    void* mem = lua_newuserdata(L, sizeof(LBitmap));
    LBitmap* record = new (mem) LBitmap(bitmap);
    record->self = reinterpret_cast<intptr_t>(record);
    {
        std::ostringstream s;
        s << "pushBitmap : " << static_cast<long long>(record->self);
        debugRecord(s.str(), 430);
    }
    {
        std::ostringstream s;
        s << "pushBitmap image : " << static_cast<const void*>(bitmap);
        debugRecord(s.str(), 431);
    }
    {
        std::ostringstream s;
        s << "pushBitmap image w,h: " << bitmap->Width() << " " << bitmap->Height();
        debugRecord(s.str(), 432);
    }
    luaL_getmetatable(L, "LBitmap");
    lua_setmetatable(L, -2);
    return record;
}

LBitmap* checkBitmap(lua_State* L, int index)
{
    luaL_checktype(L, index, LUA_TUSERDATA);
    LBitmap* record = static_cast<LBitmap*>(luaL_checkudata(L, index, "LBitmap"));
    if (!record) wyrError("##err_argumrnt_not_LBitmap##");
    return record;
}

LBitmap* toBitmap(lua_State* L, int index)
{
    LBitmap* record = static_cast<LBitmap*>(lua_touserdata(L, index));
    if (!record) wyrError("##err_argumrnt_not_LBitmap##");
    return record;
}
