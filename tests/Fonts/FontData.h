// Data files of the font tests, made at test time from Debian packages: the public
// glyph list (aglfn) as ".\glyphlist.txt" and the 14 standard fonts' metrics
// (matplotlib's pdfcorefonts) as "\standartfonts\<name>.afm", the names the library
// opens in its current directory (backslashes are part of the file names).
//
// The library reads the glyph list while it is loaded, before any test code runs,
// so a font test's main() prepares the folder, makes it the working directory and
// starts the test program again (once) there: include this header in exactly one
// file of the test program, which then gets this main() instead of gtest_main's.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace wyr_test {

inline const char* aglfnGlyphList()
{
    return "/usr/share/aglfn/glyphlist.txt";
}
inline const char* coreFontsDir()
{
    return "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts";
}
inline std::vector<std::string> coreFontNames()
{
    return {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Symbol", "Times-Roman", "Times-Bold",
        "Times-Italic", "Times-BoldItalic", "ZapfDingbats"};
}
inline std::string coreAfmPath(const std::string& font)
{
    return std::string(coreFontsDir()) + "/" + font + ".afm";
}
inline std::string fontDataDir()
{
    return binaryDir() + "/tests/fontdata";
}

// Copies from to dir/name through a temporary file and a rename, so that test
// programs preparing the folder at the same time never see half a file.
inline bool installDataFile(const std::string& from, const std::string& dir, const std::string& name)
{
    if (!fileExists(from)) return false;
    const std::string target = dir + "/" + name;
    const std::string temporary = target + ".tmp" + std::to_string(getpid());
    writeFile(temporary, readFile(from));
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    return !ec;
}

// Fills fontDataDir() with what the packages provide; missing packages leave their
// files out (the tests that need them skip).
inline void prepareFontData()
{
    const std::string dir = fontDataDir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    installDataFile(aglfnGlyphList(), dir, ".\\glyphlist.txt");
    for (const std::string& font : coreFontNames())
        installDataFile(coreAfmPath(font), dir, "\\standartfonts\\" + font + ".afm");
}

} // namespace wyr_test

#define WYR_REQUIRE_FILE(path, package)                                                                      \
    do {                                                                                                     \
        if (!wyr_test::fileExists(path))                                                                     \
            GTEST_SKIP() << (path) << " is missing: Debian package " << (package) << " is not installed";    \
    } while (0)

int main(int argc, char** argv)
{
    if (std::getenv("WYR_FONT_DATA_READY") == nullptr) {
        wyr_test::prepareFontData();
        if (chdir(wyr_test::fontDataDir().c_str()) == 0) {
            setenv("WYR_FONT_DATA_READY", "1", 1);
            execv("/proc/self/exe", argv);
        }
        // Without the folder the tests run where they are and skip what needs data.
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
