// Fixture fonts of the font tests: the Debian font packages the tests use
// (fonts-dejavu-core, fonts-liberation2, fonts-wqy-zenhei, fonts-urw-base35), and
// helpers that run fontTools with Debian's interpreter.
#pragma once

#include "TestSupport.h"

#include <string>
#include <vector>

namespace wyr_fonts {

inline const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const std::string ZENHEI = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// An OpenType face with CFF outlines and a format-4 character map only.
inline const std::string NIMBUS = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

inline std::vector<unsigned char> bytesOf(const std::string& path)
{
    const std::string s = wyr_test::readFile(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

// Runs a Python script with Debian's interpreter (fontTools belongs to it); its
// output goes to *output. Returns the exit status.
inline int python(const std::string& script, const std::string& args, std::string* output)
{
    return wyr_test::run(
        std::string(wyr_test::debianPython()) + " -c " + wyr_test::shellQuote(script) + " " + args, output);
}

} // namespace wyr_fonts

// Skips the running test when a fixture font file is not installed.
#define WYR_REQUIRE_FONT(path)                                                                               \
    do {                                                                                                     \
        if (!wyr_test::fileExists(path)) GTEST_SKIP() << path << " is not installed (scripts/deps.sh)";      \
    } while (0)

// Skips the running test (fails it when CI=true) when fontTools cannot be imported.
#define WYR_REQUIRE_FONTTOOLS()                                                                              \
    do {                                                                                                     \
        if (!wyr_test::pythonModuleAvailable("fontTools", "python3-fonttools")) return;                      \
    } while (0)
