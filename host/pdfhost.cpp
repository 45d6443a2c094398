// The host stand-in: runs a Lua 5.1 script with the PDF plug-in loaded the way the
// image-processing host loads it (dlopen, then register_in_engine with the state).
//   pdfhost SCRIPT.lua [ARGS...]     the script's arguments are in `arg`
// The plug-in is WYR_PLUGIN, or libwyr_PDF.so of this build, or, for a pdfhost that
// `cmake --install` put into <prefix>/bin, the plug-in it put into WYR_PLUGIN_DIR.
#include "HostPlatform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

std::string defaultPluginPath()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "libwyr_PDF.so";
    exe[n] = '\0';
    std::string dir(exe);
    dir.erase(dir.rfind('/'));
    const std::string built = dir + "/../Source/libwyr_PDF.so";
    if (access(built.c_str(), F_OK) == 0) return built;
    // Installed: bin/ and the plug-in folder lie below one prefix.
    const std::string pluginDir = WYR_PLUGIN_DIR;
    if (!pluginDir.empty() && pluginDir[0] == '/') return pluginDir + "/libwyr_PDF.so";
    std::string prefix = dir;
    for (const char* p = WYR_BINDIR; *p != '\0'; ++p)
        if (*p == '/' || p[1] == '\0') prefix += "/..";
    return prefix + "/" + pluginDir + "/libwyr_PDF.so";
}

int traceback(lua_State* L)
{
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

const char USAGE[] = "usage: pdfhost SCRIPT.lua [ARGS...]\n"
                     "  runs the Lua 5.1 script with the PDF plug-in registered (its globals ToPDF,\n"
                     "  ToCompactPDF, FromPDF, ... and the table pdfengine), the arguments in arg[1]...\n"
                     "  WYR_PLUGIN names the plug-in (default: libwyr_PDF.so of this build);\n"
                     "  PDFHOST_LOG=FILE sends the host's log to FILE.\n"
                     "exit status: 0 the script ran to its end; 1 it raised an error; 2 bad arguments\n"
                     "or a plug-in that cannot be loaded\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf("%s", USAGE);
        return 0;
    }
    const char* env = std::getenv("WYR_PLUGIN");
    std::string pluginPath = env && *env ? env : defaultPluginPath();
    void* plugin = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "pdfhost: cannot load %s: %s\n", pluginPath.c_str(), dlerror());
        return 2;
    }
    using RegisterFn = int (*)(lua_State*);
    auto registerInEngine = reinterpret_cast<RegisterFn>(dlsym(plugin, "register_in_engine"));
    if (!registerInEngine) {
        std::fprintf(stderr, "pdfhost: %s has no register_in_engine\n", pluginPath.c_str());
        return 2;
    }

    // The process's cancel semaphore set goes with it, also when the script ends
    // through os.exit, which leaves by exit() and not through the end of main.
    std::atexit(host::removeCancelSemaphore);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    host::openHostLibrary(L);

    lua_createtable(L, argc - 2, 1);
    for (int i = 1; i < argc; ++i) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - 1);
    }
    lua_setglobal(L, "arg");

    registerInEngine(L);

    int status = 0;
    lua_pushcfunction(L, traceback);
    if (luaL_loadfile(L, argv[1]) != 0 || lua_pcall(L, 0, 0, -2) != 0) {
        std::fprintf(stderr, "pdfhost: %s\n", lua_tostring(L, -1));
        status = 1;
    }
    std::fflush(stdout);
    lua_close(L);
    return status;
}
