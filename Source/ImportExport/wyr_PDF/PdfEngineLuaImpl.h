// The operations behind the script's `pdfengine` table.
#pragma once

extern "C" {
#include <lua.h>
}

class PdfEngineLuaImpl {
public:
    virtual ~PdfEngineLuaImpl() {}

    static int CreatePdfDoc(lua_State* L);
    static int ClosePdfDoc(lua_State* L);
    static int AddImage(lua_State* L);
    static int AddCompactImage(lua_State* L);
    static int _gc(lua_State* L);
    static int _tostring(lua_State* L);

    // Documents across calls: the process-wide tables.
};
