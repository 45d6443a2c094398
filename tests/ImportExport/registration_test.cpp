#include "LBitmap.h"
#include "TestSupport.h"

#include "HostPlatform.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
int register_in_engine(lua_State* L);
}

namespace {

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // Runs code that must end with `return <string>`.
    std::string eval(const std::string& code)
    {
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        std::string r = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
        lua_settop(L, 0);
        return r;
    }

    lua_State* L = nullptr;
};

TEST_F(Registration, InstallsGlobalsAndPrintsOneLine)
{
    lua_pushinteger(L, 7); // something of the host's on the stack
    testing::internal::CaptureStdout();
    EXPECT_EQ(register_in_engine(L), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "registered - PDF plug-in\n");
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    EXPECT_EQ(eval("local t = {} for _, n in ipairs{'ToPDF','SetPDFDocumentSize','ToCompactPDF',"
                   "'SetAutoOrientationMode','FromPDF'} do t[#t+1] = type(_G[n]) end "
                   "return table.concat(t, ',')"),
        "function,function,function,function,function");
    EXPECT_EQ(eval("return type(pdfengine) .. ',' .. type(pdfengine.CreatePdfDoc) .. ',' .. "
                   "type(pdfengine.ClosePdfDoc) .. ',' .. type(pdfengine.AddImage) .. ',' .. "
                   "type(pdfengine.AddCompactImage)"),
        "table,function,function,function,function");
}

TEST_F(Registration, PdfengineMetatableIsProtected)
{
    testing::internal::CaptureStdout();
    register_in_engine(L);
    testing::internal::GetCapturedStdout();

    // Lua writes a null %p as the C library does.
    char nullText[32];
    std::snprintf(nullText, sizeof nullText, "%p", static_cast<void*>(nullptr));
    EXPECT_EQ(eval("return tostring(pdfengine)"), std::string("PdfEngineLuaImpl: ") + nullText);
    EXPECT_EQ(eval("local keys = {} for k in pairs(getmetatable(pdfengine)) do keys[#keys+1] = k end "
                   "table.sort(keys) return table.concat(keys, ',')"),
        "__gc,__tostring");
    EXPECT_EQ(eval("local ok, err = pcall(setmetatable, pdfengine, {}) return tostring(ok) .. ':' .. err"),
        "false:cannot change a protected metatable");
}

TEST_F(Registration, SecondRegistrationReusesTheMetatable)
{
    testing::internal::CaptureStdout();
    register_in_engine(L);
    luaL_dostring(L, "first = pdfengine");
    luaL_getmetatable(L, "pdfengine");
    const void* meta = lua_topointer(L, -1);
    lua_settop(L, 0);
    register_in_engine(L);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "registered - PDF plug-in\nregistered - PDF plug-in\n");
    luaL_getmetatable(L, "pdfengine");
    EXPECT_EQ(lua_topointer(L, -1), meta);
    lua_settop(L, 0);
    EXPECT_EQ(eval("return tostring(first ~= pdfengine)"), "true");
}

TEST_F(Registration, BitmapWrappers)
{
    host::openHostLibrary(L); // the host's "LBitmap" metatable
    host::LogCapture log;
    EXPECT_EQ(pushBitmap(L, nullptr), nullptr);
    EXPECT_EQ(lua_gettop(L), 0);

    // The host's metatable frees the bitmap with the userdata.
    PixelSlab* slab = new PixelSlab(640, 480);
    LBitmap* b = pushBitmap(L, slab);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(b->image, slab);
    EXPECT_EQ(b->self, reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(checkBitmap(L, 1), b);
    EXPECT_EQ(toBitmap(L, 1), b);
    ASSERT_TRUE(lua_getmetatable(L, 1));
    luaL_getmetatable(L, "LBitmap");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);

    std::vector<host::LogRecord> records = log.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].text, "pushBitmap image w,h: 640 480");
    EXPECT_EQ(records[2].level, 10000);
    EXPECT_EQ(records[2].file, "Source/Include/LBitmap");
    EXPECT_EQ(records[0].line, 430);
    EXPECT_EQ(records[2].line, 432);
}

namespace {

// The entry point, a member of a document interface class or its virtual table and
// type information, or the font merge the linking hosts call.
bool isInterfaceSymbol(const std::string& symbol)
{
    if (symbol == "register_in_engine" || symbol.rfind("MergeDeltaFont", 0) == 0) return true;
    for (const char* cls : {"FolioDeskPdfEngine", "KymPdfEngine"}) {
        const std::string c = cls;
        for (const std::string& prefix :
            {c + "::", "vtable for " + c, "typeinfo for " + c, "typeinfo name for " + c, "VTT for " + c})
            if (symbol.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

} // namespace

TEST(PluginLibrary, ExportsTheEntryPointAndTheDocumentInterfaceOnly)
{
    WYR_REQUIRE_TOOL("nm");
    std::string out;
    ASSERT_EQ(wyr_test::run("nm -DC --defined-only " + wyr_test::shellQuote(wyr_test::pluginPath()), &out), 0)
        << out;
    EXPECT_NE(out.find(" T register_in_engine\n"), std::string::npos);
    EXPECT_NE(out.find("FolioDeskPdfEngine::CreatePdfDoc("), std::string::npos) << out;
    EXPECT_NE(out.find("vtable for KymPdfEngine"), std::string::npos) << out;
    EXPECT_NE(out.find(" T MergeDeltaFont(PdfBaseFont*, PdfBaseFont*)\n"), std::string::npos) << out;
    // Every other defined symbol belongs to the two document interface classes (or
    // the font merge the linking hosts call).
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        const size_t name = line.find(' ', line.find(' ') + 1);
        ASSERT_NE(name, std::string::npos) << line;
        const std::string symbol = line.substr(name + 1);
        EXPECT_TRUE(isInterfaceSymbol(symbol)) << "exported: " << symbol;
    }
    ASSERT_EQ(
        wyr_test::run("nm -D --undefined-only " + wyr_test::shellQuote(wyr_test::pluginPath()), &out), 0);
    EXPECT_NE(out.find(" U lua_pushcclosure"), std::string::npos);
}

TEST(PluginLibrary, HostStandInLoadsAndRegistersOnce)
{
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("t.lua"),
        "assert(type(ToPDF) == 'function' and type(FromPDF) == 'function')\n"
        "print(tostring(pdfengine))\n"
        "print(arg[0] ~= nil, arg[1], arg[2])\n");
    std::string out;
    ASSERT_EQ(wyr_test::run(wyr_test::shellQuote(wyr_test::hostPath()) + " "
                      + wyr_test::shellQuote(dir.file("t.lua")) + " one two",
                  &out),
        0)
        << out;
    char nullText[32];
    std::snprintf(nullText, sizeof nullText, "%p", static_cast<void*>(nullptr));
    EXPECT_EQ(
        out, std::string("registered - PDF plug-in\nPdfEngineLuaImpl: ") + nullText + "\ntrue\tone\ttwo\n");

    // A failing script makes the host exit non-zero with Lua's message.
    wyr_test::writeFile(dir.file("bad.lua"), "error('stop here')\n");
    EXPECT_EQ(wyr_test::run(wyr_test::shellQuote(wyr_test::hostPath()) + " "
                      + wyr_test::shellQuote(dir.file("bad.lua")),
                  &out),
        1);
    EXPECT_NE(out.find("stop here"), std::string::npos);
}

} // namespace
