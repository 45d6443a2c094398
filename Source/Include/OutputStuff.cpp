#include "OutputStuff.h"

#include "ObjectModel/StringFunctions.h"
#include "PixelSlab.h"
#include "qalog.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

namespace {

const int CHUNK_SIZE = 2000;
const int ERROR_LOG_LEVEL = 40000;
// Where the host's log says the records come from.
const char* const OUTPUT_STUFF_SOURCE = "Source/Include/OutputStuff";

// One character of the message (a UTF-8 sequence, or a single byte that starts
// none) as it is written in the body of a single-quoted Lua string literal.
std::string quotedCharacter(const unsigned char* p, size_t* length)
{
    *length = 1;
    const unsigned char c = *p;
    switch (c) {
    case '\\': return "\\\\";
    case '\'': return "\\'";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: break;
    }
    if (c < 32) {
        // Three digits, so that a digit after it is not read as part of it.
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\%03u", static_cast<unsigned>(c));
        return esc;
    }
    // A lead byte takes its continuation bytes (10xxxxxx) along, so that a cut
    // never falls inside a character.
    if (c >= 0xC0)
        while (*length < 4 && (p[*length] & 0xC0) == 0x80)
            ++*length;
    return std::string(reinterpret_cast<const char*>(p), *length);
}

// The message as the body of a single-quoted Lua string literal, of at most room
// characters. A message whose written form is longer keeps its start (the
// operation, what failed) and its end (the cause), whole characters each, with
// CUT_MARK between them in place of the middle; *cut tells whether it was cut.
std::string luaQuoted(const char* message, size_t room, bool* cut)
{
    static const char CUT_MARK[] = "...";
    const unsigned char* text = reinterpret_cast<const unsigned char*>(message);
    const size_t size = std::strlen(message);
    size_t length = 0;
    size_t total = 0;
    for (size_t at = 0; at < size; at += length)
        total += quotedCharacter(text + at, &length).size();
    std::string out;
    *cut = total > room;
    if (!*cut) {
        out.reserve(total);
        for (size_t at = 0; at < size; at += length)
            out += quotedCharacter(text + at, &length);
        return out;
    }
    const size_t budget = room - (sizeof CUT_MARK - 1);
    size_t headEnd = 0;
    for (std::string piece; headEnd < size; headEnd += length) {
        piece = quotedCharacter(text + headEnd, &length);
        if (out.size() + piece.size() > budget / 2) break;
        out += piece;
    }
    // Every byte is written as one character at least, so the end that fits lies
    // within the last budget bytes; the scan starts at a character's first byte.
    size_t start = size > budget ? std::max(headEnd, size - budget) : headEnd;
    for (int i = 0; i < 3 && start < size && (text[start] & 0xC0) == 0x80; ++i)
        ++start;
    std::vector<std::pair<size_t, std::string>> tail;
    for (size_t at = start; at < size; at += length)
        tail.emplace_back(at, quotedCharacter(text + at, &length));
    size_t first = tail.size(), tailSize = 0;
    while (first > 0 && out.size() + tailSize + tail[first - 1].second.size() <= budget)
        tailSize += tail[--first].second.size();
    out += CUT_MARK;
    for (size_t i = first; i < tail.size(); ++i)
        out += tail[i].second;
    return out;
}

// Releases the host's Lua lock on every path out of LuaCallBack.
struct LuaLockGuard {
    LuaLockGuard() { lock_for_Lua(); }
    ~LuaLockGuard() { lock_for_Lua_release(); }
};

void sendResult(lua_State* L, const char* name, const char* suffix, const char* detail)
{
    // The whole text goes to LuaCallBack, which cuts what does not fit its chunk.
    std::string text = std::string(name) + suffix;
    if (detail) text += std::string(" - ") + detail;
    LuaCallBack(L, text.c_str());
}

} // namespace

int OutProgressState::old = -1;
bool OutProgressState::started = false;
boost::posix_time::ptime OutProgressState::timeout;

void LuaCallBack(lua_State* L, const char* message)
{
    LuaLockGuard lock;
    static const char OPEN[] = "coroutine.resume(coroutine.create(CallBack('";
    static const char CLOSE[] = "')))";
    // The chunk holds at most CHUNK_SIZE - 1 characters: a message whose written form
    // does not fit is cut to fit (and the cut noted on the error line), never dropped.
    const size_t room = CHUNK_SIZE - 1 - (sizeof OPEN - 1) - (sizeof CLOSE - 1);
    bool cut = false;
    const std::string chunk = OPEN + luaQuoted(message, room, &cut) + CLOSE;
    if (cut) wyrError("String too long");
    int top = lua_gettop(L);
    if (luaL_loadstring(L, chunk.c_str()) == 0) lua_pcall(L, 0, LUA_MULTRET, 0);
    lua_settop(L, top);
}

void outOK(lua_State* L, const char* name)
{
    sendResult(L, name, ":OK", nullptr);
}

void outFAIL(lua_State* L, const char* name)
{
    sendResult(L, name, ":FAIL", nullptr);
}

void outFAIL(lua_State* L, const char* name, const char* detail)
{
    sendResult(L, name, ":FAIL", detail);
}

bool outProgress(lua_State* L, const char* name, int percent)
{
    if (Canceled()) return false;
    sendProgress(L, name, percent);
    return true;
}

void sendProgress(lua_State* L, const char* name, int percent)
{
    using namespace boost::posix_time;
    ptime now = microsec_clock::universal_time();
    if (!OutProgressState::started) {
        OutProgressState::started = true;
        OutProgressState::timeout = now;
    }
    bool send = percent != OutProgressState::old || (now - OutProgressState::timeout).total_seconds() > 9;
    if (send) {
        std::string text = std::string(name) + ":%" + i2s(percent);
        LuaCallBack(L, text.c_str());
        OutProgressState::old = percent;
        OutProgressState::timeout = microsec_clock::universal_time();
    }
}

namespace {

CancelWatch* innermostWatch = nullptr;

// The host's cancel semaphore set of this process, created owner-only when it is
// missing; -1 when there is none, or when the one there may not be trusted.
int cancelSemaphore()
{
    key_t key = ftok(".", static_cast<int>(getpid()));
    if (key == static_cast<key_t>(-1)) return -1;
    // Owner-only: another local user must not be able to cancel our conversions.
    int id = semget(key, 1, IPC_CREAT | 0600);
    if (id == -1) return -1;
    // A set that is there already counts only when it is ours and owner-only: one
    // made (or handed over) by another user, or left open to others, is ignored.
    struct semid_ds ds;
    if (semctl(id, 0, IPC_STAT, &ds) != 0) return -1;
    const uid_t me = geteuid();
    if (ds.sem_perm.uid != me || ds.sem_perm.cuid != me || (ds.sem_perm.mode & 0777) != 0600) return -1;
    return id;
}

// Reads the value of semaphore 0 of set id and clears it when it is not 0. False
// in *gone when the set no longer exists.
bool takeRequest(int id, bool* gone)
{
    *gone = false;
    const int value = semctl(id, 0, GETVAL);
    if (value == -1) {
        *gone = errno == EINVAL || errno == EIDRM;
        return false;
    }
    if (value == 0) return false;
    semctl(id, 0, SETVAL, 0);
    return true;
}

} // namespace

bool Canceled()
{
    if (CancelWatch* watch = CancelWatch::current()) return watch->poll();
    const int id = cancelSemaphore();
    bool gone = false;
    return id != -1 && takeRequest(id, &gone);
}

CancelWatch::CancelWatch() : id(cancelSemaphore()), outer(innermostWatch)
{
    innermostWatch = this;
}

CancelWatch::~CancelWatch()
{
    innermostWatch = outer;
}

CancelWatch* CancelWatch::current()
{
    return innermostWatch;
}

void CancelWatch::discardPendingRequest()
{
    (void)poll();
}

bool CancelWatch::poll()
{
    if (id == -1) return false; // none we may read: no request can come this time
    bool gone = false;
    if (takeRequest(id, &gone)) return true;
    if (!gone) return false;
    // The host removed the set (and may have made a new one): look it up again.
    id = cancelSemaphore();
    return id != -1 && takeRequest(id, &gone);
}

void wyrError(const char* code, const char* detail)
{
    std::string text = std::string("Error:") + code;
    int line = 62;
    if (detail) {
        text += " \"" + boost::algorithm::trim_copy(std::string(detail)) + "\"";
        line = 69;
    }
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    log4cplus::Logger logger = CommonLogger();
    if (logger.isEnabledFor(ERROR_LOG_LEVEL))
        logger.forcedLog(ERROR_LOG_LEVEL, text, OUTPUT_STUFF_SOURCE, line);
    std::fflush(stderr);
}
