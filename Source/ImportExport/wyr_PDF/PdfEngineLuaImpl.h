// The operations behind the script's `pdfengine` table.
#pragma once

#include <map>
#include <memory>
#include <string>

extern "C" {
#include <lua.h>
}

class KymPdfEngine;

// The page size given when a document was opened; used when both are > 0.
struct PdfDocMiscParams {
    int width = 0;
    int height = 0;
};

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
    // The open documents and their page sizes, keyed by the destination argument
    // (FromUtf8 of its UTF-8 text), compared exactly.
    static std::map<std::wstring, std::shared_ptr<KymPdfEngine>> FdPdfEngineTable;
    static std::map<std::wstring, PdfDocMiscParams> params;

private:
    // AddImage and AddCompactImage: one page for an open document.
    static int addPage(lua_State* L, bool compact);
};
