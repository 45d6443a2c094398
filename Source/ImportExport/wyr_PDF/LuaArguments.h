// Readers of the Lua arguments of the script functions. Arguments are taken from the
// top of the stack down (the last argument first); each reader pops what it took.
#pragma once

#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

// The top value is a string or a number.
bool topIsString(lua_State* L);
// The top value as text (a number is converted in place), not popped; "" when it is
// neither a string nor a number.
std::string topText(lua_State* L);
// The top value as text (strings and numbers), popped; "" for a missing value or one
// that is not a string.
std::string popText(lua_State* L);
// A number argument (numbers and numeric strings) taken from the top and popped;
// false, popping nothing, when the top is not a number.
bool popNumber(lua_State* L, int* value);
// The largest page side a PDF can hold: 14 400 points (200 inches), the limit of
// PDF 1.4 (PDF Reference, third edition, appendix C.1).
const int MAX_PAGE_POINTS = 14400;
// A size argument taken from the top and popped: floor(value + 0.5) of the number.
// A missing value (or nil) counts as 0, and so does a value of 0 or less (0 switches the page
// size off). A value that is no number (a table, a text such as "abc", an infinite
// or undefined value) or above MAX_PAGE_POINTS is no side of a page: 0, with the
// reason in *refusal (what names the side, "width" or "height").
int popSize(lua_State* L, const char* what, std::string* refusal);
// A page side of a document (CreatePdfDoc) taken from the top and popped as popNumber
// takes it; false, popping nothing, when the top is not a number. A side above
// MAX_PAGE_POINTS sets *refusal to the reason (what names the side).
bool popPageSide(lua_State* L, const char* what, int* side, std::string* refusal);

// A path text the library can use: UTF-8 (as the host passes paths) with no zero
// byte, which would cut the path short where it is handed to the system.
bool isUtf8Path(const std::string& path);

// Reads the table at the top of the stack into list (values that pass the string
// test, up to the first that does not) and pops it. False, popping the value, when
// the top is not a table (nothing is popped when the function has no argument left).
bool toDequeOfStrings(lua_State* L, std::deque<std::string>* list);
// Takes and pops up to three strings from the top of the stack; the first taken is
// the first element of the result.
std::vector<std::string> takeStringRun(lua_State* L);

// The shared checks of the pdfa and secure tables.
bool isValidPdfa(const std::deque<std::string>& pdfa);
bool isValidSecure(const std::deque<std::string>& secure);
// A print or change level of the secure list: the text of a whole decimal number
// (blanks around it and a sign allowed) within the int range. Any other text (empty,
// not a number, a number with more after it, one beyond the int range) is 0, which
// grants nothing, as does a number that is no level.
int permissionLevel(const std::string& text);
// The detail of a pdfa and a secure list that ask for PDF/A and for encryption
// together (ISO 19005-1 forbids encrypted PDF/A files), or null.
const char* pdfaEncryptionConflict(
    const std::deque<std::string>& pdfa, const std::deque<std::string>& secure);
