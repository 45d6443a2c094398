// Image extraction: FromPDF(pdfPath, folder) writes the page images of an image-only
// PDF into folder and returns the table of the paths written.
#include "LuaAnswer.h"
#include "LuaArguments.h"
#include "LuaFunctions.h"
#include "OutputStuff.h"

#include "Engine/CPdfImageUnpacker.h"
#include "ObjectModel/UtfConverter.h"

#include <exception>
#include <list>
#include <map>
#include <string>

namespace {

const char* const NAME = "FromPDF";

// Argument i as text.
std::string textArgument(lua_State* L, int i)
{
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s != nullptr ? s : "", n);
}

int failed(lua_State* L, const std::string& detail)
{
    outFAIL(L, NAME, detail.c_str());
    return 0;
}

// "Can't unpack images: ..." for images left out: how many of how many, why (the
// count of each reason), and how many files were written into folder.
std::string leftOut(const std::map<std::string, int>& skipped, size_t written, const std::string& folder)
{
    int count = 0;
    std::string why;
    for (const auto& reason : skipped) {
        count += reason.second;
        why += (why.empty() ? "" : ", ") + reason.first + ": " + std::to_string(reason.second);
    }
    const size_t all = written + static_cast<size_t>(count);
    return "Can't unpack images: " + std::to_string(count) + " of " + std::to_string(all)
        + (all == 1 ? " image" : " images") + " not written (" + why + "); " + std::to_string(written)
        + (written == 1 ? " file" : " files") + " written to " + shownPath(folder);
}

} // namespace

int l_FromPDF(lua_State* L)
{
    if (lua_gettop(L) != 2 || !lua_isstring(L, 1) || !lua_isstring(L, 2))
        return failed(L, "invalid arguments");
    const std::string pdfText = textArgument(L, 1);
    const std::string folderText = textArgument(L, 2);
    // Paths that are no UTF-8 text (or hold a zero byte) would name other files.
    for (const std::string* path : {&pdfText, &folderText})
        if (!isUtf8Path(*path))
            return failed(L, "invalid arguments: " + shownPath(*path) + ": not a UTF-8 path");
    // No folder: the images would land in "/".
    if (folderText.empty()) return failed(L, "invalid arguments: no folder");
    const std::wstring pdfPath = UtfConverter::WideText(pdfText);
    const std::wstring folder = UtfConverter::WideText(folderText);
    return answerFailures(
        L, NAME,
        [&] {
            CPdfImageUnpacker unpacker(pdfPath);
            if (!unpacker.IsImageOnlyPdf())
                return failed(L, "Not image only PDF: " + shownPath(pdfText) + " holds fonts");
            std::list<std::wstring> files;
            std::map<std::string, int> skipped;
            unpacker.UnpackImages(folder, &files, &skipped);
            // A set with images left out is incomplete: the call fails, and the files
            // written stay in the folder.
            if (!skipped.empty()) return failed(L, leftOut(skipped, files.size(), folderText));
            if (files.empty())
                return failed(L, "Can't unpack images: " + shownPath(pdfText) + " holds no image");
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
        },
        "Can't unpack images");
}
