// Image extraction: FromPDF(pdfPath, folder) writes the page images of an image-only
// PDF into folder and returns the table of the paths written.
#include "LuaAnswer.h"
#include "LuaFunctions.h"
#include "OutputStuff.h"

#include "Engine/CPdfImageUnpacker.h"
#include "ObjectModel/UtfConverter.h"

#include <exception>
#include <list>
#include <string>

namespace {

const char* const NAME = "FromPDF";

// Argument i as a wide string, cut at the first zero character.
std::wstring wideArgument(lua_State* L, int i)
{
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return UtfConverter::WideText(std::string(s != nullptr ? s : "", n));
}

} // namespace

int l_FromPDF(lua_State* L)
{
    if (lua_gettop(L) != 2 || !lua_isstring(L, 1) || !lua_isstring(L, 2)) {
        outFAIL(L, NAME, "invalid arguments");
        return 0;
    }
    const std::wstring pdfPath = wideArgument(L, 1);
    const std::wstring folder = wideArgument(L, 2);
    if (folder.empty()) {
        // No folder (or one that is not UTF-8, of which nothing is left): the images
        // would land in "/".
        outFAIL(L, NAME, "invalid arguments");
        return 0;
    }
    return answerFailures(
        L, NAME,
        [&] {
            CPdfImageUnpacker unpacker(pdfPath);
            if (!unpacker.IsImageOnlyPdf()) {
                outFAIL(L, NAME, "Not image only PDF");
                return 0;
            }
            std::list<std::wstring> files;
            if (unpacker.UnpackImages(folder, &files) && !files.empty()) {
                lua_createtable(L, static_cast<int>(files.size()), 0);
                const int table = lua_gettop(L);
                int i = 1;
                for (const std::wstring& f : files) {
                    const std::string path = UtfConverter::Utf8Text(f);
                    lua_pushlstring(L, path.data(), path.size());
                    lua_rawseti(L, table, i++);
                }
                outOK(L, NAME);
                lua_settop(L, table);
                return 1;
            }
            outFAIL(L, NAME, "Can't unpack images");
            return 0;
        },
        "Can't unpack images");
}
