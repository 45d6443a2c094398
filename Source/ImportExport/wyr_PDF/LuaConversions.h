// Image-list conversions behind ToPDF and ToCompactPDF, the process-wide page size
// and auto-orientation settings, and the argument readers the Lua functions share.
#pragma once

#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

// Page size of the conversions (used when both are > 0) and the auto-orientation
// flag; process-wide, set by SetPDFDocumentSize and SetAutoOrientationMode.
extern int W;
extern int H;
extern bool pdfAutoOrientation;

// Reads the table at the top of the stack into list (values that pass the string
// test, up to the first that does not) and pops it. False, popping the value, when
// the top is not a table (nothing is popped when the function has no argument left).
bool toDequeOfStrings(lua_State* L, std::deque<std::string>* list);

// Takes and pops up to three strings from the top of the stack; the first taken is
// the first element of the result.
std::vector<std::string> takeStringRun(lua_State* L);

// The top value as text (strings and numbers), popped; "" for a missing value or one
// that is not a string.
std::string popText(lua_State* L);

// FromUtf8 up to its first zero: the wide text of a UTF-8 argument.
std::wstring wideFromUtf8(const std::string& text);
// ToUtf8 up to its first zero.
std::string utf8FromWide(const std::wstring& text);

bool WriteToPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
    const std::string& keywords, const std::string& subject);
bool WriteToCompactPDF(lua_State* L, const std::wstring& destination, const std::deque<std::string>& sources,
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure, const std::string& author,
    const std::string& keywords, const std::string& subject);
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

// The shared checks of the pdfa and secure tables.
bool isValidPdfa(const std::deque<std::string>& pdfa);
bool isValidSecure(const std::deque<std::string>& secure);

// The detail of a pdfa and a secure list that ask for PDF/A and for encryption
// together (ISO 19005-1 forbids encrypted PDF/A files), or null.
const char* pdfaEncryptionConflict(
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure);

// The error line of a failed document step: code "##err_open_file##" when file is a
// source or profile the document could not use, "##err_unknown##" otherwise; the
// detail names file and the reason the document gave (its LastFailure without the
// "Class::operation ::: " of the exception text).
void reportDocumentFailure(const char* code, const std::string& file, const std::string& failure);
