// Image-list conversions: ToPDF, ToCompactPDF, SetPDFDocumentSize, SetAutoOrientationMode.
#include "LuaFunctions.h"

int l_ToPDF(lua_State* L) { lua_pushboolean(L, 0); return 1; }
int l_SetPDFDocumentSize(lua_State* L) { lua_pushboolean(L, 0); return 1; }
int l_ToCompactPDF(lua_State* L) { lua_pushboolean(L, 0); return 1; }
int l_SetAutoOrientationMode(lua_State* L) { lua_pushboolean(L, 0); return 1; }
