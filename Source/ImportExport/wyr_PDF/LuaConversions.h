// Image-list conversions behind ToPDF and ToCompactPDF, the process-wide page size
// and auto-orientation settings, and what the document functions share with them.
#pragma once

#include "LuaArguments.h"

#include <deque>
#include <string>
#include <vector>

class SourceFile;

extern "C" {
#include <lua.h>
}

// Page size of the conversions (used when both are > 0) and the auto-orientation
// flag; process-wide, set by SetPDFDocumentSize and SetAutoOrientationMode.
extern int W;
extern int H;
extern bool pdfAutoOrientation;

// detail, when given, receives why a conversion that answers false failed (the page,
// the file and the reason, or "cancelled").
bool WriteToPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
    const std::string& keywords, const std::string& subject, std::string* detail = nullptr);
// The same, the sources already opened by the argument check (opened[i] is
// sources[i]; a closed one is opened at its page), each page taking its descriptor.
bool WriteToPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    std::vector<SourceFile>& opened, const std::deque<std::string>& pdfa,
    const std::deque<std::string>& secure, const std::string& author, const std::string& keywords,
    const std::string& subject, std::string* detail = nullptr);
bool WriteToCompactPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
    const std::string& keywords, const std::string& subject, std::string* detail = nullptr);
// The same, the scans already opened by the argument check, as WriteToPDF takes them.
bool WriteToCompactPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    std::vector<SourceFile>& opened, const std::deque<std::string>& pdfa,
    const std::deque<std::string>& secure, const std::string& author, const std::string& keywords,
    const std::string& subject, std::string* detail = nullptr);
// Store the setting, then report progress 100; false when the host cancelled then.
bool SetPDFDocumentSize(lua_State* L, int width, int height);
bool SetAutoOrientationMode(lua_State* L, bool flag);

class FolioDeskPdfEngine;

// PDF/A of a valid pdfa list with a non-empty profile path: PreparePDFA1, then
// InsertIccProfile. 0, or the first non-zero result.
int applyPdfa(FolioDeskPdfEngine* doc, const std::deque<std::string>& pdfa);
// Security of a valid secure list with a non-empty mode: SetPermissions, then
// SetEncryption. 0, or the first non-zero result.
int applySecurity(FolioDeskPdfEngine* doc, const std::deque<std::string>& secure);

// Why destination cannot take a document made from inputs (sources, profile):
// "invalid destination: <path>: " and why (it exists and is not a regular file, it
// cannot be looked up, or it is one of the inputs, which finishing the document
// would replace). "" when it can.
std::string destinationConflict(const std::string& destination, const std::vector<std::string>& inputs);

// The error line of a failed document step: code "##err_open_file##" when file is a
// source or profile the document could not use, "##err_unknown##" otherwise; the
// detail names file and the reason the document gave (its LastFailure without the
// "Class::operation ::: " of the exception text).
void reportDocumentFailure(const char* code, const std::string& file, const std::string& failure);
// The detail of a document step that gave result with failure (its LastFailure):
// "<file>: <reason>"; for the write failure 0 the destination instead of file, or
// the reason alone when it names the destination already.
std::string documentFailureDetail(
    int result, const std::string& file, const std::string& destination, const std::string& failure);
