// Image extraction: FromPDF.
#include "LuaFunctions.h"

int l_FromPDF(lua_State* L) { return 0; }
