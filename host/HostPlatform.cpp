#include "HostPlatform.h"

#include "LBitmap.h"
#include "PixelSlab.h"
#include "qalog.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/nullappender.h>

#include <cstdlib>
#include <new>

extern "C" {
#include <lauxlib.h>
}

namespace {

std::recursive_mutex& luaMutex()
{
    static std::recursive_mutex m;
    return m;
}
int lockDepth = 0;

int cancelSemaphore(bool create)
{
    key_t key = ftok(".", static_cast<int>(getpid()));
    if (key == static_cast<key_t>(-1)) return -1;
    return semget(key, 1, create ? (IPC_CREAT | 0600) : 0);
}

// host.cancel([value]): raise a cancel request (default value 1).
int l_cancel(lua_State* L)
{
    int value = static_cast<int>(luaL_optinteger(L, 1, 1));
    lua_pushboolean(L, host::requestCancel(value));
    return 1;
}

int l_lockDepth(lua_State* L)
{
    lua_pushinteger(L, host::luaLockDepth());
    return 1;
}

// host.bitmap(width, height): a host bitmap as the plug-in's Lua functions see it.
int l_bitmapGc(lua_State* L)
{
    LBitmap* b = static_cast<LBitmap*>(luaL_checkudata(L, 1, "LBitmap"));
    delete b->image;
    b->image = nullptr;
    return 0;
}

int l_bitmap(lua_State* L)
{
    unsigned w = static_cast<unsigned>(luaL_checkinteger(L, 1));
    unsigned h = static_cast<unsigned>(luaL_checkinteger(L, 2));
    void* mem = lua_newuserdata(L, sizeof(LBitmap));
    LBitmap* record = new (mem) LBitmap(new PixelSlab(w, h));
    record->self = reinterpret_cast<intptr_t>(record);
    luaL_getmetatable(L, "LBitmap");
    lua_setmetatable(L, -2);
    return 1;
}

int l_bitmapSize(lua_State* L)
{
    LBitmap* b = static_cast<LBitmap*>(luaL_checkudata(L, 1, "LBitmap"));
    lua_pushinteger(L, b->image ? b->image->Width() : 0);
    lua_pushinteger(L, b->image ? b->image->Height() : 0);
    return 2;
}

} // namespace

void lock_for_Lua()
{
    luaMutex().lock();
    ++lockDepth;
}

void lock_for_Lua_release()
{
    --lockDepth;
    luaMutex().unlock();
}

// The shared logger writes to the file named by PDFHOST_LOG, or nowhere.
log4cplus::Logger CommonLogger()
{
    static bool configured = [] {
        log4cplus::initialize();
        log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("qalog"));
        const char* path = std::getenv("PDFHOST_LOG");
        log4cplus::SharedAppenderPtr appender;
        if (path && *path) {
            appender = log4cplus::SharedAppenderPtr(new log4cplus::FileAppender(path, std::ios::app));
            appender->setLayout(std::unique_ptr<log4cplus::Layout>(
                new log4cplus::PatternLayout("%D{%Y-%m-%d %H:%M:%S} %-5p %m (%F:%L)%n")));
        } else {
            appender = log4cplus::SharedAppenderPtr(new log4cplus::NullAppender);
        }
        logger.addAppender(appender);
        logger.setAdditivity(false);
        logger.setLogLevel(log4cplus::ALL_LOG_LEVEL);
        return true;
    }();
    (void)configured;
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("qalog"));
}

namespace host {

int luaLockDepth()
{
    return lockDepth;
}

class LogCapture::Sink : public log4cplus::Appender {
public:
    ~Sink() override { destructorImpl(); }
    void close() override {}
    std::vector<LogRecord> records() const
    {
        std::lock_guard<std::mutex> g(m_);
        return records_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(m_);
        records_.clear();
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        std::lock_guard<std::mutex> g(m_);
        records_.push_back({event.getLogLevel(), event.getMessage(), event.getFile(), event.getLine()});
    }

private:
    mutable std::mutex m_;
    std::vector<LogRecord> records_;
};

LogCapture::LogCapture() : sink_(new Sink)
{
    appender_ = log4cplus::SharedAppenderPtr(sink_);
    log4cplus::Logger logger = CommonLogger();
    logger.setLogLevel(log4cplus::ALL_LOG_LEVEL);
    logger.addAppender(appender_);
}

LogCapture::~LogCapture()
{
    CommonLogger().removeAppender(appender_);
}

std::vector<LogRecord> LogCapture::records() const
{
    return sink_->records();
}

void LogCapture::clear()
{
    sink_->clear();
}

bool requestCancel(int value)
{
    int id = cancelSemaphore(true);
    return id != -1 && semctl(id, 0, SETVAL, value) == 0;
}

void removeCancelSemaphore()
{
    int id = cancelSemaphore(false);
    if (id != -1) semctl(id, 0, IPC_RMID);
}

void openHostLibrary(lua_State* L)
{
    luaL_newmetatable(L, "LBitmap");
    lua_pushcfunction(L, l_bitmapGc);
    lua_setfield(L, -2, "__gc");
    lua_newtable(L);
    lua_pushcfunction(L, l_bitmapSize);
    lua_setfield(L, -2, "size");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);

    static const luaL_Reg functions[] = {
        {"cancel", l_cancel},
        {"lock_depth", l_lockDepth},
        {"bitmap", l_bitmap},
        {nullptr, nullptr},
    };
    luaL_register(L, "host", functions);
    lua_pop(L, 1);
}

} // namespace host
