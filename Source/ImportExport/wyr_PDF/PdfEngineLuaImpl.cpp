// The plug-in's entry point: registers the Lua globals and the `pdfengine` table.
#include "LuaFunctions.h"
#include "PdfEngineLuaImpl.h"

#include <cstdio>

extern "C" {
#include <lauxlib.h>
}

namespace {

const luaL_Reg PdfEngineLuaImpl_meta[] = {
    {"__gc", PdfEngineLuaImpl::_gc},
    {"__tostring", PdfEngineLuaImpl::_tostring},
    {nullptr, nullptr},
};

const luaL_Reg PdfEngineLuaImpl_methods[] = {
    {"CreatePdfDoc", PdfEngineLuaImpl::CreatePdfDoc},
    {"ClosePdfDoc", PdfEngineLuaImpl::ClosePdfDoc},
    {"AddImage", PdfEngineLuaImpl::AddImage},
    {"AddCompactImage", PdfEngineLuaImpl::AddCompactImage},
    {nullptr, nullptr},
};

// Lua 5.1 has no luaL_setfuncs: sets every record of list into the table just below
// the nup upvalues on the stack.
void luaL_setfuncs(lua_State* L, const luaL_Reg* list, int nup)
{
    luaL_checkstack(L, nup, "too many upvalues");
    for (; list->name != nullptr; ++list) {
        lua_pushstring(L, list->name);
        for (int i = 0; i < nup; ++i)
            lua_pushvalue(L, -(nup + 1));
        lua_pushcclosure(L, list->func, nup);
        lua_settable(L, -(nup + 3));
    }
    lua_pop(L, nup);
}

int PdfEngineLuaImpl_register(lua_State* L)
{
    lua_newtable(L);
    int table = lua_gettop(L);
    luaL_newmetatable(L, "pdfengine");
    int meta = lua_gettop(L);
    luaL_setfuncs(L, PdfEngineLuaImpl_meta, 0);

    lua_createtable(L, 0, 4);
    luaL_setfuncs(L, PdfEngineLuaImpl_methods, 0);
    lua_setfield(L, meta, "__index");

    // What getmetatable(pdfengine) answers; its presence also protects the metatable.
    lua_createtable(L, 0, 2);
    luaL_setfuncs(L, PdfEngineLuaImpl_meta, 0);
    lua_setfield(L, meta, "__metatable");

    lua_setmetatable(L, table);
    lua_setglobal(L, "pdfengine");
    return 1;
}

} // namespace

int PdfEngineLuaImpl::_gc(lua_State*)
{
    return 0;
}

int PdfEngineLuaImpl::_tostring(lua_State* L)
{
    lua_pushfstring(L, "PdfEngineLuaImpl: %p", lua_touserdata(L, 1));
    return 1;
}

extern "C" __attribute__((visibility("default"))) int register_in_engine(lua_State* L)
{
    lua_register(L, "ToPDF", l_ToPDF);
    lua_register(L, "SetPDFDocumentSize", l_SetPDFDocumentSize);
    lua_register(L, "ToCompactPDF", l_ToCompactPDF);
    lua_register(L, "SetAutoOrientationMode", l_SetAutoOrientationMode);
    lua_register(L, "FromPDF", l_FromPDF);
    PdfEngineLuaImpl_register(L);
    std::fputs("registered - PDF plug-in\n", stdout);
    std::fflush(stdout);
    return 0;
}
