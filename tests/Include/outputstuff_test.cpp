#include "OutputStuff.h"

#include "HostPlatform.h"

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

// The cancel semaphore is keyed by the working folder and the low 8 bits of the
// process id: these tests work in a folder of their own so that they never touch
// the semaphore of another test process running beside them.
class OwnWorkingFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/wyrcancel_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        host::removeCancelSemaphore();
        if (chdir("/") == 0) rmdir(dir_.c_str());
    }

private:
    std::string dir_;
};
const ::testing::Environment* const ownFolder = ::testing::AddGlobalTestEnvironment(new OwnWorkingFolder);

// A Lua state whose CallBack appends every message to the global table `got`.
class ScriptMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        ASSERT_EQ(
            luaL_dostring(L, "got = {} function CallBack(m) got[#got + 1] = m return function() end end"), 0);
        OutProgressState::old = -1;
        OutProgressState::started = false;
        host::removeCancelSemaphore();
    }
    void TearDown() override
    {
        lua_close(L);
        host::removeCancelSemaphore();
    }

    std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        lua_getglobal(L, "got");
        int n = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            size_t len = 0;
            const char* s = lua_tolstring(L, -1, &len);
            out.emplace_back(s, len);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        lua_newtable(L);
        lua_setglobal(L, "got");
        return out;
    }

    lua_State* L = nullptr;
};

// Everything written to standard error while it is alive.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    std::string text()
    {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::string out;
        std::rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            out.append(buf, n);
        std::fclose(file_);
        return out;
    }

private:
    FILE* file_;
    int saved_;
};

TEST_F(ScriptMessages, EveryByteReachesCallBackUnchanged)
{
    std::string all;
    for (int c = 1; c <= 255; ++c)
        all += static_cast<char>(c);
    // Digits right after bytes written as decimal escapes must stay digits.
    std::string tricky = std::string("\x01") + "23" + "'\\\n\r'" + "\x1f" + "9";
    LuaCallBack(L, all.c_str());
    LuaCallBack(L, tricky.c_str());
    std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], all);
    EXPECT_EQ(got[1], tricky);
    EXPECT_EQ(host::luaLockDepth(), 0);
}

TEST_F(ScriptMessages, TheLockIsHeldWhileCallBackRuns)
{
    lua_pushcfunction(L, [](lua_State* s) {
        lua_pushinteger(s, host::luaLockDepth());
        return 1;
    });
    lua_setglobal(L, "depth");
    ASSERT_EQ(luaL_dostring(L, "function CallBack(m) seen = depth() error('ignored') end"), 0);
    LuaCallBack(L, "x");
    lua_getglobal(L, "seen");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    EXPECT_EQ(host::luaLockDepth(), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

// The chunk that calls CallBack holds 1951 written characters of a message: a
// longer message arrives cut to fit, its start and its end kept whole around "...",
// with one error line; nothing is dropped.
TEST_F(ScriptMessages, MessagesTooLongForTheChunkAreCutToFit)
{
    std::string e1000;
    for (int i = 0; i < 1000; ++i)
        e1000 += "\xc3\xa9"; // é, two bytes
    struct Case {
        const char* what;
        std::string message;
        std::string delivered;
    } cases[] = {
        {"1951 characters fit", std::string(1951, 'm'), std::string(1951, 'm')},
        {"1952 characters", std::string(1952, 'm'), std::string(974, 'm') + "..." + std::string(974, 'm')},
        {"start and cause kept", "ToPDF:FAIL - " + std::string(3000, 'd') + ": File name too long",
            "ToPDF:FAIL - " + std::string(961, 'd') + "..." + std::string(954, 'd') + ": File name too long"},
        // An apostrophe is written as two characters, and never cut in half.
        {"escapes", std::string(976, '\''), std::string(487, '\'') + "..." + std::string(487, '\'')},
        // Two-byte characters are kept whole.
        {"UTF-8", e1000, e1000.substr(0, 2 * 487) + "..." + e1000.substr(0, 2 * 487)},
    };
    for (const Case& c : cases) {
        StderrCapture err;
        LuaCallBack(L, c.message.c_str());
        EXPECT_EQ(err.text(), c.message == c.delivered ? "" : "Error:String too long\n") << c.what;
        EXPECT_EQ(messages(), std::vector<std::string>{c.delivered}) << c.what;
    }
    // A message of many megabytes arrives cut as well.
    StderrCapture err;
    outFAIL(L, "FromPDF", (std::string(8 << 20, 'x') + "END").c_str());
    err.text();
    std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, 15), "FromPDF:FAIL - ");
    EXPECT_EQ(got[0].substr(got[0].size() - 3), "END");
    EXPECT_EQ(got[0].size(), 1951u);
}

TEST_F(ScriptMessages, ResultMessages)
{
    outFAIL(L, "ToPDF", "no sources");
    outOK(L, "FromPDF");
    outFAIL(L, "ClosePdfDoc");
    std::vector<std::string> expected{"ToPDF:FAIL - no sources", "FromPDF:OK", "ClosePdfDoc:FAIL"};
    EXPECT_EQ(messages(), expected);
}

TEST_F(ScriptMessages, MissingCallBackLosesTheMessageQuietly)
{
    ASSERT_EQ(luaL_dostring(L, "CallBack = nil"), 0);
    StderrCapture err;
    LuaCallBack(L, "ToPDF:OK");
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptMessages, ProgressSuppressesRepeatsForTenSeconds)
{
    EXPECT_TRUE(outProgress(L, "ToPDF", 50));
    EXPECT_TRUE(outProgress(L, "ToPDF", 50));
    EXPECT_EQ(messages(), std::vector<std::string>{"ToPDF:%50"});

    OutProgressState::timeout -= boost::posix_time::seconds(9);
    EXPECT_TRUE(outProgress(L, "ToPDF", 50));
    EXPECT_TRUE(messages().empty());
    OutProgressState::timeout -= boost::posix_time::seconds(1);
    EXPECT_TRUE(outProgress(L, "ToPDF", 50));
    EXPECT_EQ(messages(), std::vector<std::string>{"ToPDF:%50"});

    // The name plays no part: the same percentage from another operation is a repeat.
    EXPECT_TRUE(outProgress(L, "ToPDF", 100));
    EXPECT_TRUE(outProgress(L, "SetPDFDocumentSize", 100));
    EXPECT_EQ(messages(), std::vector<std::string>{"ToPDF:%100"});
}

TEST_F(ScriptMessages, CancelRequestStopsOneOperationOnce)
{
    ASSERT_TRUE(host::requestCancel(3));
    EXPECT_FALSE(outProgress(L, "ToPDF", 20));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(OutProgressState::old, -1);
    EXPECT_FALSE(Canceled());
    EXPECT_TRUE(outProgress(L, "ToPDF", 20));
    EXPECT_EQ(messages(), std::vector<std::string>{"ToPDF:%20"});
}

TEST(CancelSemaphore, CreatedOwnerOnly)
{
    host::removeCancelSemaphore();
    EXPECT_FALSE(Canceled());
    key_t key = ftok(".", static_cast<int>(getpid()));
    int id = semget(key, 1, 0);
    ASSERT_NE(id, -1);
    struct semid_ds ds;
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    host::removeCancelSemaphore();
}

// A semaphore set under our key that another user made (or that is open to others)
// carries no cancel request: a local user cannot cancel someone else's conversions.
// That holds also for a set its maker handed over to us: the creator keeps the
// owner's rights over it (IPC permissions count the creator as an owner).
TEST(CancelSemaphore, AnotherUsersSetIsIgnored)
{
    host::removeCancelSemaphore();
    const key_t key = ftok(".", static_cast<int>(getpid()));
    ASSERT_NE(key, static_cast<key_t>(-1));
    const uid_t me = geteuid();
    const gid_t myGroup = getegid();
    const struct {
        const char* what;
        int mode;
        bool handedOver; // the maker makes us its owner
    } cases[] = {{"open to others", 0666, false}, {"owner-only", 0600, false},
        {"owner-only, handed over to us", 0600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The set is made by a child running as "nobody" (the key is computed here,
        // where the folder can be read).
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(pipeFds[0]);
            char answer = 'n';
            if (setgid(65534) == 0 && setuid(65534) == 0) {
                const int id = semget(key, 1, IPC_CREAT | IPC_EXCL | c.mode);
                bool made = id != -1;
                if (made && c.handedOver) {
                    struct semid_ds ds;
                    made = semctl(id, 0, IPC_STAT, &ds) == 0;
                    ds.sem_perm.uid = me;
                    ds.sem_perm.gid = myGroup;
                    made = made && semctl(id, 0, IPC_SET, &ds) == 0;
                }
                // A set open to others, or one handed over by its creator, can be
                // raised by the other user.
                answer = made && ((c.mode == 0600 && !c.handedOver) || semctl(id, 0, SETVAL, 1) == 0) ? 'y'
                                                                                                      : 'f';
            }
            (void)!write(pipeFds[1], &answer, 1);
            _exit(0);
        }
        close(pipeFds[1]);
        char answer = 0;
        (void)!read(pipeFds[0], &answer, 1);
        close(pipeFds[0]);
        waitpid(child, nullptr, 0);
        if (answer == 'n') GTEST_SKIP() << "cannot switch to another user here (needs root)";
        ASSERT_EQ(answer, 'y');
        // Root can raise it whatever its mode; the library must still ignore it.
        const int id = semget(key, 1, 0);
        ASSERT_NE(id, -1);
        struct semid_ds ds;
        ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.sem_perm.cuid, 65534u);
        EXPECT_EQ(ds.sem_perm.uid, c.handedOver ? me : 65534u);
        ASSERT_EQ(semctl(id, 0, SETVAL, 1), 0);
        EXPECT_FALSE(Canceled());
        {
            // A conversion that starts on such a set ignores it all along.
            CancelWatch watch;
            EXPECT_FALSE(Canceled());
            EXPECT_FALSE(Canceled());
        }
        semctl(id, 0, IPC_RMID);
    }
    // Our own owner-only set still works.
    ASSERT_TRUE(host::requestCancel(1));
    EXPECT_TRUE(Canceled());
    host::removeCancelSemaphore();
}

// During one conversion (a watch) the set is looked up once, and the polls still see
// each request once; a set the host removed and made again is found anew.
TEST(CancelSemaphore, WatchSeesEachRequestOnce)
{
    host::removeCancelSemaphore();
    EXPECT_EQ(CancelWatch::current(), nullptr);
    {
        CancelWatch watch;
        EXPECT_EQ(CancelWatch::current(), &watch);
        EXPECT_FALSE(Canceled());
        ASSERT_TRUE(host::requestCancel(2));
        EXPECT_TRUE(Canceled());
        EXPECT_FALSE(Canceled());
        {
            CancelWatch inner;
            EXPECT_EQ(CancelWatch::current(), &inner);
            ASSERT_TRUE(host::requestCancel(1));
            EXPECT_TRUE(Canceled());
        }
        EXPECT_EQ(CancelWatch::current(), &watch);
        host::removeCancelSemaphore();
        ASSERT_TRUE(host::requestCancel(1));
        EXPECT_TRUE(Canceled());
        EXPECT_FALSE(Canceled());
        // The set the watch made again for itself is owner-only too.
        host::removeCancelSemaphore();
        EXPECT_FALSE(Canceled());
        const int id = semget(ftok(".", static_cast<int>(getpid())), 1, 0);
        ASSERT_NE(id, -1);
        struct semid_ds ds;
        ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    }
    EXPECT_EQ(CancelWatch::current(), nullptr);
    host::removeCancelSemaphore();
}

TEST(ErrorLines, StandardErrorAndHostLog)
{
    host::LogCapture log;
    StderrCapture err;
    wyrError("##err_write_file##", "  /tmp/out put.pdf \t");
    wyrError("String too long");
    wyrError("##err_open_file##", "say \"no\"");
    EXPECT_EQ(err.text(),
        "Error:##err_write_file## \"/tmp/out put.pdf\"\n"
        "Error:String too long\n"
        "Error:##err_open_file## \"say \"no\"\"\n");
    std::vector<host::LogRecord> records = log.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, 40000);
    EXPECT_EQ(records[0].text, "Error:##err_write_file## \"/tmp/out put.pdf\"");
    EXPECT_EQ(records[0].file, "Source/Include/OutputStuff");
    EXPECT_EQ(records[0].line, 69);
    EXPECT_EQ(records[1].text, "Error:String too long");
    EXPECT_EQ(records[1].line, 62);
}

} // namespace
