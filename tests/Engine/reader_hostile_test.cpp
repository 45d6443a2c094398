// Hand-made hostile files through the Lua call FromPDF (l_FromPDF, in a Lua state
// of its own): each ends in FromPDF's failure message and returns no value; none
// crashes, hangs or allocates without bound (the suite also runs under the
// sanitizers).
#include "ImportExport/wyr_PDF/LuaFunctions.h"

#include "HostPlatform.h"
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

using reader_fixture::PdfText;

class FromPdfCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        ASSERT_EQ(luaL_dostring(L,
                      "messages = {} function CallBack(m) messages[#messages + 1] = m "
                      "return function() end end"),
            0);
    }
    void TearDown() override { lua_close(L); }

    // Calls l_FromPDF(pdf, folder); returns the messages sent, and the paths when a
    // table came back.
    std::string call(
        const std::string& pdf, const std::string& folder, std::vector<std::string>* paths = nullptr)
    {
        lua_settop(L, 0);
        luaL_dostring(L, "messages = {}");
        lua_pushstring(L, pdf.c_str());
        lua_pushstring(L, folder.c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int n = l_FromPDF(L);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        if (n == 1 && paths != nullptr) {
            EXPECT_TRUE(lua_istable(L, -1));
            for (int i = 1;; ++i) {
                lua_rawgeti(L, -1, i);
                if (lua_isnil(L, -1)) {
                    lua_pop(L, 1);
                    break;
                }
                paths->push_back(lua_tostring(L, -1));
                lua_pop(L, 1);
            }
        }
        EXPECT_EQ(lua_gettop(L), 2 + n);    // the arguments stay; the table above them
        EXPECT_EQ(host::luaLockDepth(), 0); // the host's Lua lock is released after CallBack
        returned = n;
        luaL_dostring(L, "return table.concat(messages, '|')");
        std::string m = lua_tostring(L, -1);
        lua_settop(L, 0);
        return m;
    }

    lua_State* L = nullptr;
    int returned = -1;
};

std::string catalogAndPages(const std::string& pagesBody)
{
    PdfText p;
    p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    p.obj(2, pagesBody);
    p.xref("/Size 3 /Root 1 0 R");
    return p.text;
}

TEST_F(FromPdfCall, HostileFilesEndInFailure)
{
    wyr_test::TempDir dir;
    std::vector<std::pair<std::string, std::string>> files; // name, bytes

    files.push_back({"only-header", "%PDF-"});
    files.push_back({"truncated", catalogAndPages("<< /Type /Pages /Kids [3 0 R] >>").substr(0, 60)});
    files.push_back({"huge-subsection",
        "%PDF-1.4\nxref\n0 1000000000\n0000000000 65535 f \ntrailer\n<< /Size 1000000000 >>\n"
        "startxref\n9\n%%EOF\n"});
    files.push_back({"sparse-subsection",
        "%PDF-1.4\nxref\n2000000000 1\n0000000009 00000 n \ntrailer\n<< /Size 3 >>\n"
        "startxref\n9\n%%EOF\n"});
    {
        // /Prev pointing to its own section, in a file without pages.
        PdfText p;
        p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.obj(2, "<< /Type /Pages /Kids [] >>");
        long at = static_cast<long>(p.text.size());
        p.xref("/Size 3 /Root 1 0 R /Prev " + std::to_string(at));
        files.push_back({"prev-self", p.text});
    }
    {
        // Two sections whose /Prev name each other.
        PdfText p;
        p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
        std::string t = p.text;
        long a = static_cast<long>(t.size());
        std::string secA = "xref\n0 3\n0000000000 65535 f \n" + PdfText::entry(p.offsets[1], 'n')
            + PdfText::entry(p.offsets[2], 'n');
        long b = a + static_cast<long>(secA.size()) + 60;
        std::string trA = "trailer\n<< /Size 3 /Root 1 0 R /Prev " + std::to_string(b) + " >>\n";
        t += secA + trA;
        t += std::string(static_cast<size_t>(b) - t.size(), ' ');
        t += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Prev " + std::to_string(a) + " >>\n";
        t += "startxref\n" + std::to_string(a) + "\n%%EOF\n";
        files.push_back({"prev-loop", t});
    }
    files.push_back({"nested-arrays", catalogAndPages("<< /Kids " + std::string(100000, '[') + " >>")});
    {
        std::string deep;
        for (int i = 0; i < 50000; ++i)
            deep += "<< /A ";
        files.push_back({"nested-dictionaries", catalogAndPages(deep)});
    }
    {
        PdfText p;
        p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
        p.obj(3, "<< /Type /Page /Parent 2 0 R >>");
        p.obj(4, "<< /Type /XObject /Filter /DCTDecode /Length -5 >>\nstream\n\xff\xd8\xff\xd9\nendstream");
        p.obj(5, "<< /Length 2000000000 >>\nstream\nBT ET\nendstream");
        p.obj(6,
            "<< /Type /XObject /Filter /CCITTFaxDecode /DecodeParms << /K -1 >> /Width 8 /Height 1 /Length "
            "-2000000000 >>\nstream\nab\nendstream");
        p.xref("/Size 7 /Root 1 0 R");
        files.push_back({"lengths", p.text});
    }
    {
        // A dictionary of 100000 keys (reading it must not cost the square of that).
        std::string keys = "<< /Type /Pages /Kids []";
        for (int i = 0; i < 100000; ++i)
            keys += " /k" + std::to_string(i) + " 1";
        files.push_back({"100000-keys", catalogAndPages(keys + " >>")});
    }
    files.push_back({"kid-own-parent", catalogAndPages("<< /Type /Pages /Kids [2 0 R] /Count 1 >>")});
    {
        PdfText p;
        p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
        p.obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] >>");
        p.xref("/Size 4 /Root 1 0 R");
        files.push_back({"kids-loop", p.text});
    }
    files.push_back({"kid-not-read", catalogAndPages("<< /Type /Pages /Kids [9 0 R] >>")});
    files.push_back({"startxref-beyond-end", "%PDF-1.4\nstartxref\n99999999\n%%EOF\n"});
    files.push_back({"startxref-negative", "%PDF-1.4\nstartxref\n-5\n%%EOF\n"});
    files.push_back({"unbalanced-parentheses", catalogAndPages("<< /Type /Pages /Kids [3 0 R] /T (a(b) >>")});
    files.push_back({"xref-stream-huge-w", [] {
                         PdfText p;
                         p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
                         p.obj(2, "<< /Type /Pages /Kids [] >>");
                         long stm = static_cast<long>(p.text.size());
                         p.text += "3 0 obj\n<< /Type /XRef /Size 1000000000 /W [1 2000000000 -1] /Index [0 "
                                   "1000000000 5 -1] /Length 4 >>\n"
                                   "stream\nabcd\nendstream\nendobj\n";
                         p.xref("/Size 3 /Root 1 0 R /XRefStm " + std::to_string(stm));
                         return p.text;
                     }()});

    // Cross-reference streams whose parameters or data would ask for huge buffers:
    // rows of a gigabyte each, and a "zip bomb" of 64 MiB of zeros in 64 KiB.
    auto xrefStreamFile = [](const std::string& dict, const std::string& data) {
        PdfText p;
        p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.obj(2, "<< /Type /Pages /Kids [] >>");
        long stm = p.xrefStreamObject(3, "/Type /XRef " + dict, data);
        p.table(3, "/Size 3 /Root 1 0 R /XRefStm " + std::to_string(stm));
        return p.text;
    };
    files.push_back({"xref-stream-huge-rows",
        xrefStreamFile("/Size 8000000 /W [8 8 8] /Filter /FlateDecode /DecodeParms << /Predictor 12 "
                       "/Columns 16777216 /Colors 32 /BitsPerComponent 16 >>",
            reader_fixture::zlibCompress(std::string(4096, '\0')))});
    files.push_back({"xref-stream-zip-bomb",
        xrefStreamFile("/Size 8000000 /W [8 8 8] /Filter /FlateDecode",
            reader_fixture::zlibCompress(std::string(64 << 20, '\0')))});

    for (const auto& f : files) {
        const std::string path = dir.file(f.first + ".pdf");
        wyr_test::writeFile(path, f.second);
        auto start = std::chrono::steady_clock::now();
        std::string messages = call(path, dir.path());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(returned, 0) << f.first;
        EXPECT_EQ(messages.rfind("FromPDF:FAIL - ", 0), 0u) << f.first << ": " << messages;
        RecordProperty(f.first, std::to_string(seconds));
        std::cerr << f.first << ": " << messages << " (" << seconds << " s)\n";
    }
}

TEST_F(FromPdfCall, LengthBeyondTheDataIsClampedToIt)
{
    // The image is the last object of the file and claims 2 000 000 000 bytes: it
    // gets the bytes up to the end of the file, and nothing more is allocated.
    PdfText p;
    p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    p.obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
    p.obj(3, "<< /Type /Page /Parent 2 0 R >>");
    const long xref = static_cast<long>(p.text.size());
    auto section = [&](long image) {
        return "xref\n0 5\n0000000000 65535 f \n" + PdfText::entry(p.offsets[1], 'n')
            + PdfText::entry(p.offsets[2], 'n') + PdfText::entry(p.offsets[3], 'n')
            + PdfText::entry(image, 'n') + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n"
            + std::to_string(xref) + "\n%%EOF\n";
    };
    const long image = xref + static_cast<long>(section(0).size());
    const std::string tail = "\xff\xd8 data \xff\xd9";
    std::string t = p.text + section(image)
        + "4 0 obj\n<< /Type /XObject /Filter /DCTDecode /Length 2000000000 >>\nstream\n" + tail;
    wyr_test::TempDir dir;
    wyr_test::writeFile(dir.file("c.pdf"), t);
    std::vector<std::string> paths;
    ASSERT_EQ(call(dir.file("c.pdf"), dir.path(), &paths), "FromPDF:OK");
    ASSERT_EQ(returned, 1);
    ASSERT_EQ(paths, std::vector<std::string>{dir.path() + "/img_0.jpg"});
    EXPECT_EQ(wyr_test::readFile(paths[0]), tail);
}

TEST_F(FromPdfCall, ArgumentsAndMessages)
{
    // Not exactly two strings.
    lua_settop(L, 0);
    lua_pushstring(L, "a.pdf");
    testing::internal::CaptureStdout();
    EXPECT_EQ(l_FromPDF(L), 0);
    lua_settop(L, 0);
    lua_newtable(L);
    lua_pushstring(L, "folder");
    EXPECT_EQ(l_FromPDF(L), 0);
    lua_settop(L, 0);
    testing::internal::GetCapturedStdout();
    luaL_dostring(L, "return table.concat(messages, '|')");
    EXPECT_STREQ(lua_tostring(L, -1), "FromPDF:FAIL - invalid arguments|FromPDF:FAIL - invalid arguments");
    lua_settop(L, 0);

    // A folder that is not UTF-8 is refused before anything is read.
    EXPECT_EQ(call("x.pdf", "\xff\xfe"), "FromPDF:FAIL - invalid arguments: \\xff\\xfe: not a UTF-8 path");
    // A file that is not there.
    EXPECT_EQ(call("/no/such/file.pdf", "/tmp"),
        "FromPDF:FAIL - cannot read /no/such/file.pdf: No such file or directory");
}

} // namespace
