// The layering of the source folders: each library uses only the ones below it, so
// that the static libraries link in one pass, in dependency order. The object
// model is the floor of the engine: it includes nothing from the folders built on
// it (it reaches the document and its cipher through PdfDocumentContext and
// ObjectCipher).
#include "TestSupport.h"

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The .h/.cpp files directly in folder.
std::vector<std::string> sourceFiles(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string ext = name.substr(dot);
        if (ext == ".h" || ext == ".cpp" || ext == ".c") files.push_back(folder + "/" + name);
    }
    closedir(dir);
    return files;
}

// "file:line: text" for every #include "Folder/..." naming one of folders.
std::vector<std::string> includesOf(const std::string& folder, const std::vector<std::string>& folders)
{
    std::vector<std::string> found;
    for (const std::string& file : sourceFiles(folder)) {
        std::ifstream in(file);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            const size_t hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line[hash] != '#'
                || line.find("include", hash) == std::string::npos)
                continue;
            const size_t quote = line.find('"', hash);
            const size_t slash = quote == std::string::npos ? quote : line.find('/', quote);
            if (slash == std::string::npos) continue;
            const std::string top = line.substr(quote + 1, slash - quote - 1);
            for (const std::string& f : folders)
                if (top == f) found.push_back(file + ":" + std::to_string(n) + ": " + line);
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

} // namespace

TEST(Layering, EachFolderIncludesOnlyWhatLiesBelowIt)
{
    const std::string engine = wyr_test::sourceDir() + "/Source/PdfEngine";
    ASSERT_FALSE(sourceFiles(engine + "/ObjectModel").empty()) << "no sources under " << engine;
    struct Rule {
        const char* folder;
        std::vector<std::string> above; // folders it must not include
    };
    const Rule rules[] = {
        {"ObjectModel", {"Engine", "Security", "Interface", "ImportExport", "Metadata", "Fonts"}},
        {"Security", {"Engine", "Interface", "ImportExport", "Metadata", "Fonts"}},
        {"Security/Crypto", {"Engine", "Interface", "ImportExport", "Metadata", "Fonts", "ObjectModel"}},
        {"Metadata", {"Engine", "Security", "Interface", "ImportExport"}},
        {"Fonts", {"Engine", "Security", "Metadata", "Interface", "ImportExport"}},
        {"Engine", {"Interface", "ImportExport"}},
        {"Interface", {"ImportExport"}},
    };
    for (const Rule& r : rules) {
        const std::vector<std::string> wrong = includesOf(engine + "/" + r.folder, r.above);
        EXPECT_TRUE(wrong.empty()) << r.folder << " includes what is built on it:\n" << joined(wrong);
    }
}

TEST(Layering, LibrariesLinkWithoutARescannedGroup)
{
    for (const char* file : {"/Source/CMakeLists.txt", "/cmake/WyrTargets.cmake", "/fuzz/CMakeLists.txt"}) {
        const std::string text = wyr_test::readFile(wyr_test::sourceDir() + file);
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_EQ(text.find("LINK_GROUP"), std::string::npos) << file;
        EXPECT_EQ(text.find("--start-group"), std::string::npos) << file;
        EXPECT_EQ(text.find("LINK_INTERFACE_MULTIPLICITY"), std::string::npos) << file;
    }
}
