// Documents across calls: pdfengine.CreatePdfDoc, AddImage, AddCompactImage, ClosePdfDoc.
#include "PdfEngineLuaImpl.h"

int PdfEngineLuaImpl::CreatePdfDoc(lua_State* L) { return 0; }
int PdfEngineLuaImpl::ClosePdfDoc(lua_State* L) { return 0; }
int PdfEngineLuaImpl::AddImage(lua_State* L) { return 0; }
int PdfEngineLuaImpl::AddCompactImage(lua_State* L) { return 0; }
