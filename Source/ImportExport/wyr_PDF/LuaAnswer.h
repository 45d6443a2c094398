// How the script functions answer: every call reports to the script's CallBack as
// "<name>:OK" or "<name>:FAIL[ - detail]", and no exception leaves a Lua call.
#pragma once

#include "OutputStuff.h"

#include <exception>

extern "C" {
#include <lua.h>
}

// Pushes ok as the call's one result, then reports name as done or failed.
int answer(lua_State* L, const char* name, bool ok);
// Reports name as failed with detail and pushes false as the call's one result.
int fail(lua_State* L, const char* name, const char* detail);

// Runs body (which answers for itself and returns its count of results). An
// exception that escapes it reports name as failed, with the text of a standard
// exception or otherwise with otherDetail (none when null), and the call has no
// results.
template <typename Body>
int answerFailures(lua_State* L, const char* name, Body body, const char* otherDetail = nullptr)
{
    try {
        return body();
    } catch (const std::exception& e) {
        outFAIL(L, name, e.what());
    } catch (...) {
        if (otherDetail != nullptr)
            outFAIL(L, name, otherDetail);
        else
            outFAIL(L, name);
    }
    return 0;
}
