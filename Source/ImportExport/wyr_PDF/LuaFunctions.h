// The Lua C functions that the plug-in registers as globals.
#pragma once

extern "C" {
#include <lua.h>
}

int l_ToPDF(lua_State* L);
int l_SetPDFDocumentSize(lua_State* L);
int l_ToCompactPDF(lua_State* L);
int l_SetAutoOrientationMode(lua_State* L);
int l_FromPDF(lua_State* L);
