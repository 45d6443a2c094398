// How the script functions answer: every call reports to the script's CallBack as
// "<name>:OK" or "<name>:FAIL - <detail>", and no exception leaves a Lua call. A
// failure always carries a detail: the check's own text first, then the file
// concerned and the cause ("invalid source file path: a.jpg (source 2 of 3): No such
// file or directory").
#pragma once

#include "OutputStuff.h"

#include <exception>
#include <string>

extern "C" {
#include <lua.h>
}

// The detail of a call the host cancelled.
extern const char* const CANCELLED;
// The detail of a failure nothing tells more about.
extern const char* const UNKNOWN_FAILURE;

// Pushes ok as the call's one result, then reports name as done, or as failed with
// detail (UNKNOWN_FAILURE when it is empty).
int answer(lua_State* L, const char* name, bool ok, const std::string& detail = std::string());
// Reports name as failed with detail and pushes false as the call's one result.
int fail(lua_State* L, const char* name, const std::string& detail);

// The reason in a failure text of the document interface: the text without the
// "Class::operation ::: " its exceptions start with; UNKNOWN_FAILURE for "".
std::string reasonOf(const std::string& failure);
// What the system's error number says about a file that could not be opened or
// made; EINVAL from the regular-file checks is "not a regular file".
std::string systemReason(int error);
// A path as a message shows it: its UTF-8 characters as they are, every byte that
// is no part of one as \xNN, a zero byte as \x00; "" (two quotation marks) for the
// empty path.
std::string shownPath(const std::string& path);

// Runs body (which answers for itself and returns its count of results). An
// exception that escapes it reports name as failed, with the text of a standard
// exception or otherwise with otherDetail (UNKNOWN_FAILURE when null), and the call
// has no results.
template <typename Body>
int answerFailures(lua_State* L, const char* name, Body body, const char* otherDetail = nullptr)
{
    try {
        return body();
    } catch (const std::exception& e) {
        outFAIL(L, name, e.what());
    } catch (...) {
        outFAIL(L, name, otherDetail != nullptr ? otherDetail : UNKNOWN_FAILURE);
    }
    return 0;
}
