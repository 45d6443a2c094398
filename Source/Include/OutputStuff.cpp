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
#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
}

namespace {

const int CHUNK_SIZE = 2000;
const int ERROR_LOG_LEVEL = 40000;
// Where the host's log says the records come from.
const char* const OUTPUT_STUFF_SOURCE = "Source/Include/OutputStuff";

// The message as the body of a single-quoted Lua string literal.
std::string luaQuoted(const char* message)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(message); *p; ++p) {
        unsigned char c = *p;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 32) {
                // Three digits, so that a digit after it is not read as part of it.
                char esc[5];
                std::snprintf(esc, sizeof esc, "\\%03u", static_cast<unsigned>(c));
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// Releases the host's Lua lock on every path out of LuaCallBack.
struct LuaLockGuard {
    LuaLockGuard() { lock_for_Lua(); }
    ~LuaLockGuard() { lock_for_Lua_release(); }
};

void sendResult(lua_State* L, const char* name, const char* suffix, const char* detail)
{
    char text[CHUNK_SIZE];
    wyr::strlcpy(text, name, sizeof text);
    wyr::strlcat(text, suffix, sizeof text);
    if (detail) {
        wyr::strlcat(text, " - ", sizeof text);
        wyr::strlcat(text, detail, sizeof text);
    }
    LuaCallBack(L, text);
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
    char chunk[CHUNK_SIZE];
    wyr::strlcpy(chunk, OPEN, sizeof chunk);
    bool fits = true;
    std::string quoted = luaQuoted(message);
    if (wyr::strlcat(chunk, quoted.c_str(), sizeof chunk) >= sizeof chunk) {
        wyrError("String too long");
        fits = false;
    }
    if (wyr::strlcat(chunk, CLOSE, sizeof chunk) >= sizeof chunk) {
        wyrError("String too long");
        fits = false;
    }
    if (!fits) return;
    int top = lua_gettop(L);
    if (luaL_loadstring(L, chunk) == 0) lua_pcall(L, 0, LUA_MULTRET, 0);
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
    return true;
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
