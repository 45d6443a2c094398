// What the host stand-in offers besides the services the plug-in declares
// (PixelSlab.h, qalog.h): ways for tests and scripts to look at them.
#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace host {

// How many times the host's Lua lock is held right now.
int luaLockDepth();

// One record written to the host's shared logger.
struct LogRecord {
    int level;
    std::string text;
    std::string file;
    int line;
};

// Collects every record of the shared logger while it exists.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<LogRecord> records() const;
    void clear();

private:
    class Sink;
    log4cplus::SharedAppenderPtr appender_;
    Sink* sink_;
};

// Sets the cancellation semaphore of this process (ftok(".", pid)) to value,
// creating it owner-only when absent. Returns false when it cannot.
bool requestCancel(int value);
// Removes this process's cancellation semaphore, if there is one.
void removeCancelSemaphore();

// Registers the host's own Lua functions (table `host`) and the "LBitmap" metatable.
void openHostLibrary(lua_State* L);

} // namespace host
