// Standard exceptions inside ToPDF, and how often it opens its sources. This
// executable defines open and pread itself (calls from the linked library resolve to
// them): they work as the C library's do, count the opens of one chosen path, and
// throw std::runtime_error for the n-th open of one chosen path, or the n-th read of
// the file it names. Both may be cancellation points, so the C library does
// not declare them as non-throwing and the callers' exception handling covers them.
#include "../Engine/ImageFixtures.h"
#include "HostPlatform.h"
#include "OutputStuff.h"
#include "TestSupport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
int register_in_engine(lua_State* L);
}

namespace {

// Plain values, so that an open made before the test's statics are built sees them.
const char* failingPath = nullptr;
int opensUntilFailure = 0;
const char* failingReadPath = nullptr;
int readsUntilFailure = 0;
const char* countedPath = nullptr;
int countedOpens = 0;

} // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static const Pread realPread = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
    if (failingReadPath != nullptr) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[4096];
        const ssize_t n = ::readlink(link, target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == failingReadPath
            && --readsUntilFailure == 0) {
            const std::string path = failingReadPath;
            failingReadPath = nullptr;
            throw std::runtime_error("cannot read " + path + " now");
        }
    }
    return realPread(fd, buffer, size, offset);
}

extern "C" int open(const char* path, int flags, ...)
{
    using Open = int (*)(const char*, int, ...);
    static const Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (countedPath != nullptr && std::string(path) == countedPath) ++countedOpens;
    if (failingPath != nullptr && std::string(path) == failingPath && --opensUntilFailure == 0) {
        failingPath = nullptr;
        throw std::runtime_error(std::string("cannot open ") + path + " now");
    }
    return realOpen(path, flags, mode);
}

namespace {

using wyr_test::TempDir;

// The n-th open of path throws.
void failOpen(const std::string& path, int n)
{
    static std::string armed;
    armed = path;
    failingPath = armed.c_str();
    opensUntilFailure = n;
}

// From now on the opens of path are counted in countedOpens.
void countOpens(const std::string& path)
{
    static std::string armed;
    armed = path;
    countedPath = armed.c_str();
    countedOpens = 0;
}

// The n-th read of the file at path throws.
void failRead(const std::string& path, int n)
{
    static std::string armed;
    armed = path;
    failingReadPath = armed.c_str();
    readsUntilFailure = n;
}

// A Lua state with the plug-in registered and a CallBack that collects messages,
// working in a folder of its own (the cancel semaphore is keyed by the folder).
class ToPdfExceptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        L = luaL_newstate();
        luaL_openlibs(L);
        testing::internal::CaptureStdout();
        register_in_engine(L);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(
            luaL_dostring(L, "got = {} function CallBack(m) got[#got + 1] = m return function() end end"), 0);
        OutProgressState::old = -1;
        OutProgressState::started = false;
    }
    void TearDown() override
    {
        failingPath = nullptr;
        failingReadPath = nullptr;
        countedPath = nullptr;
        lua_close(L);
        host::removeCancelSemaphore();
        ASSERT_EQ(::chdir("/"), 0);
    }

    // ToPDF(destination, {sources}, {"pdfa", icc}, no security): its result, the
    // messages and what went to standard error.
    bool toPdf(const std::string& destination, const std::vector<std::string>& sources,
        const std::string& icc, std::vector<std::string>* messages, std::string* errors)
    {
        lua_getglobal(L, "ToPDF");
        lua_pushstring(L, destination.c_str());
        lua_newtable(L);
        for (size_t i = 0; i < sources.size(); ++i) {
            lua_pushstring(L, sources[i].c_str());
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        lua_newtable(L);
        lua_pushstring(L, "pdfa");
        lua_rawseti(L, -2, 1);
        lua_pushstring(L, icc.c_str());
        lua_rawseti(L, -2, 2);
        lua_newtable(L);
        lua_pushstring(L, "secure");
        lua_rawseti(L, -2, 1);
        for (int i = 2; i <= 8; ++i) {
            lua_pushstring(L, "");
            lua_rawseti(L, -2, i);
        }
        testing::internal::CaptureStderr();
        const int status = lua_pcall(L, 4, 1, 0);
        *errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << lua_tostring(L, -1);
        const bool result = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        messages->clear();
        lua_getglobal(L, "got");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            messages->push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        EXPECT_EQ(luaL_dostring(L, "got = {}"), 0);
        return result;
    }

    TempDir dir;
    lua_State* L = nullptr;
};

// A standard exception that is not memory exhaustion, raised while the arguments are
// checked (opening the ICC profile): "##err_unknown##" with its text, ":FAIL" with
// the text as detail, false.
TEST_F(ToPdfExceptions, OtherStandardExceptionIsReportedAsUnknownError)
{
    const std::string jpeg = dir.file("p.jpg");
    fixtures::writeJpeg(jpeg, fixtures::JpegSpec());
    const std::string icc = dir.file("profile.icc");
    wyr_test::writeFile(icc, "any bytes");
    const std::string pdf = dir.file("out.pdf");
    failOpen(icc, 1);
    std::vector<std::string> messages;
    std::string errors;
    EXPECT_FALSE(toPdf(pdf, {jpeg}, icc, &messages, &errors));
    const std::string text = "cannot open " + icc + " now";
    EXPECT_EQ(messages, std::vector<std::string>{"ToPDF:FAIL - " + text});
    EXPECT_EQ(errors, "Error:##err_unknown## \"" + text + "\"\n");
    EXPECT_FALSE(wyr_test::fileExists(pdf));
}

// A standard exception inside a document step (the page's image, opened by the
// argument check, cannot be read): the document interface writes its text to
// standard error without a line end and gives 3; the conversion fails with an error
// line and a detail naming the page, the source and the reason, and removes the
// destination.
TEST_F(ToPdfExceptions, StandardExceptionInADocumentStepFailsAndRemovesTheFile)
{
    const std::string first = dir.file("first.jpg");
    const std::string second = dir.file("second.jpg");
    fixtures::writeJpeg(first, fixtures::JpegSpec());
    fixtures::writeJpeg(second, fixtures::JpegSpec());
    const std::string pdf = dir.file("out.pdf");
    failRead(second, 1);
    std::vector<std::string> messages;
    std::string errors;
    EXPECT_FALSE(toPdf(pdf, {first, second}, "", &messages, &errors));
    EXPECT_EQ(messages,
        (std::vector<std::string>{
            "ToPDF:%50", "ToPDF:FAIL - page 2 of 2: " + second + ": cannot read " + second + " now"}));
    EXPECT_EQ(errors,
        "cannot read " + second + " now" + "Error:##err_open_file## \"" + second + ": cannot read " + second
            + " now\"\n");
    EXPECT_FALSE(wyr_test::fileExists(pdf));
}

// Each source is opened once, by the argument check, and its page is read through
// that descriptor; a file listed twice is opened once for each of its pages.
TEST_F(ToPdfExceptions, EachSourceIsOpenedOnce)
{
    const std::string a = dir.file("a.jpg");
    const std::string b = dir.file("b.jpg");
    fixtures::writeJpeg(a, fixtures::JpegSpec());
    fixtures::writeJpeg(b, fixtures::JpegSpec());
    std::vector<std::string> messages;
    std::string errors;
    for (const std::string& counted : {a, b}) {
        countOpens(counted);
        EXPECT_TRUE(toPdf(dir.file("out.pdf"), {a, b, a}, "", &messages, &errors)) << errors;
        EXPECT_EQ(countedOpens, counted == a ? 2 : 1) << counted;
    }
}

// The sources kept open from the check to their page are bounded by the descriptors
// the process may hold: with few allowed, the later pages open their file again.
TEST_F(ToPdfExceptions, LongListKeepsOnlyTheFirstSourcesOpen)
{
    std::vector<std::string> sources;
    for (int i = 0; i < 8; ++i) {
        sources.push_back(dir.file("p" + std::to_string(i) + ".jpg"));
        fixtures::writeJpeg(sources.back(), fixtures::JpegSpec());
    }
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit few = saved;
    few.rlim_cur = 24; // a quarter is kept open: the first 6 sources
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    std::vector<std::string> messages;
    std::string errors;
    countOpens(sources[7]);
    const bool written = toPdf(dir.file("out.pdf"), sources, "", &messages, &errors);
    const int lastOpens = countedOpens;
    countOpens(sources[0]);
    const bool again = toPdf(dir.file("out.pdf"), sources, "", &messages, &errors);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(written) << errors;
    EXPECT_TRUE(again) << errors;
    EXPECT_EQ(lastOpens, 2);
    EXPECT_EQ(countedOpens, 1);
    EXPECT_EQ(messages.back(), "ToPDF:OK");
}

} // namespace
