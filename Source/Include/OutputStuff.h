// How the plug-in reports to the running script and to the host: CallBack messages,
// progress with repeat suppression, the host's cancel request and error lines.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

extern "C" {
#include <lua.h>
}

// Hands one message to the script's global CallBack, under the host's Lua lock. A
// message too long for the chunk that calls CallBack is cut to fit: its start and
// its end stay (whole characters), "..." stands for the middle, and the error line
// says "String too long".
void LuaCallBack(lua_State* L, const char* message);

// name ":OK"
void outOK(lua_State* L, const char* name);
// name ":FAIL"
void outFAIL(lua_State* L, const char* name);
// name ":FAIL - " detail
void outFAIL(lua_State* L, const char* name, const char* detail);

// Sends name ":%" percent unless it repeats the last percentage sent within 10 s.
// Returns false, sending nothing, when the host asked to cancel.
bool outProgress(lua_State* L, const char* name, int percent);
// The same without asking for a cancel request: the report after a conversion's
// last decision on cancelling.
void sendProgress(lua_State* L, const char* name, int percent);

// The progress state shared by every operation of the process.
struct OutProgressState {
    static int old;                          // last percentage sent, -1 at load
    static bool started;                     // timeout has been set once
    static boost::posix_time::ptime timeout; // when the last message was sent (UTC)
};

// True once for each cancel request of the host: reads and clears the value of the
// System V semaphore keyed by ftok(".", pid). The set is created (owner-only) when it
// is missing; one that is not ours and owner-only carries no request.
bool Canceled();

// For the length of one conversion, the semaphore is looked up (and checked) once,
// when the watch starts: each poll then only reads its value, and clears it when a
// request was seen. A set the host removed and made again is looked up anew; when
// the watch found none it may read (not ours, or not owner-only), no request comes
// during it. Watches may nest; the innermost is the one polled.
class CancelWatch {
public:
    CancelWatch();
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    // The watch polled by Canceled(); null outside every watch.
    static CancelWatch* current();
    // As Canceled(), through the set looked up when the watch started.
    bool poll();
    // Drops a request made before the watch started (during a call that does not
    // poll, or between calls): a conversion starts from a clear request state.
    void discardPendingRequest();

private:
    int id; // the set, -1 when there is none we may read
    CancelWatch* outer;
};

// "Error:" code [" \"" trimmed detail "\""] on standard error and in the host's log.
void wyrError(const char* code, const char* detail = nullptr);
