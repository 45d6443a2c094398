// The layering of the source folders. Every folder of Source/ and host/ that holds
// sources has a rule: the folders it may include from (its own always). An include
// is judged by the file it names, found as the compiler finds it (the including
// file's folder first for "...", then the include folders of the build), with "."
// and ".." taken out: a relative include, or one written through another folder,
// counts as an include of the folder it lands in. The folders then build as
// libraries that link in one pass, in dependency order, and nothing of the plug-in
// reaches the host.
#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string CRYPTO = "Source/PdfEngine/Security/Crypto";
const std::string MODEL = "Source/PdfEngine/ObjectModel";
const std::string SECURITY = "Source/PdfEngine/Security";
const std::string METADATA = "Source/PdfEngine/Metadata";
const std::string FONTS = "Source/PdfEngine/Fonts";
const std::string ENGINE = "Source/PdfEngine/Engine";
const std::string INTERFACE = "Source/PdfEngine/Interface";
const std::string MRC = "Source/Enhancements/MRC";
const std::string JBIG2 = "Source/Enhancements/JBIG2";
const std::string JPEG = "Source/Enhancements/JPEG";
const std::string INCLUDE = "Source/Include";
const std::string BINDING = "Source/ImportExport/wyr_PDF";
const std::string HOST = "host";
const std::string WYRTOOL = "host/wyrtool";

// Each source folder and the folders it may include from, besides its own.
const std::map<std::string, std::vector<std::string>>& rules()
{
    // The coders and the ciphers stand on nothing of ours (the JBIG2 encoder codes
    // its MMR symbol bitmaps with the T.6 coder of MRC); the object model is the
    // floor of the engine; fonts, security and metadata stand on the model; the
    // engine on all of these; the document interface on the engine and on what is
    // shared with the host; the binding on everything. The host services (host/)
    // implement what Include/ declares; wyrtool is a host that links the libraries.
    static const std::vector<std::string> engine
        = {MODEL, CRYPTO, SECURITY, METADATA, FONTS, MRC, JBIG2, JPEG};
    static const std::vector<std::string> interface = [] {
        std::vector<std::string> v = engine;
        v.insert(v.end(), {ENGINE, INCLUDE});
        return v;
    }();
    static const std::vector<std::string> binding = [] {
        std::vector<std::string> v = interface;
        v.push_back(INTERFACE);
        return v;
    }();
    static const std::vector<std::string> wyrtool = [] {
        std::vector<std::string> v = binding;
        v.insert(v.end(), {BINDING, HOST});
        return v;
    }();
    static const std::map<std::string, std::vector<std::string>> r = {
        {CRYPTO, {}},
        {MODEL, {}},
        {MRC, {}},
        {JPEG, {}},
        {JBIG2, {MRC}},
        {SECURITY, {MODEL, CRYPTO}},
        {METADATA, {MODEL}},
        {FONTS, {MODEL}},
        {INCLUDE, {MODEL}},
        {ENGINE, engine},
        {INTERFACE, interface},
        {BINDING, binding},
        {HOST, {INCLUDE}},
        {WYRTOOL, wyrtool},
    };
    return r;
}

// The folders searched for an include, in the compiler's order after the including
// file's own folder: the build's include folders, then the host's.
const std::vector<std::string> SEARCH = {"Source/PdfEngine", "Source/Include", "Source", HOST, WYRTOOL};

bool isSourceFile(const std::string& name)
{
    for (const char* ext : {".h", ".hpp", ".c", ".cc", ".cpp"}) {
        const std::string e = ext;
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// The source files under folder (relative to root), by their paths from root.
void sourceFilesUnder(const std::string& root, const std::string& folder, std::vector<std::string>& out)
{
    DIR* dir = opendir((root + "/" + folder).c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (stat((root + "/" + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            sourceFilesUnder(root, path, out);
        else if (S_ISREG(st.st_mode) && isSourceFile(name))
            out.push_back(path);
    }
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// path with "." and ".." taken out; empty when it climbs above the top.
std::string normalised(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return std::string();
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

bool isFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file of the tree that an include of name from file names, by its path from
// root: the first place searched that holds it; for a name that holds a folder and
// exists nowhere yet, the first place searched that lies in a folder with a rule.
// Empty for a header of the system.
std::string resolvedInclude(
    const std::string& root, const std::string& file, const std::string& name, bool quoted)
{
    std::vector<std::string> candidates;
    if (quoted) candidates.push_back(normalised(folderOf(file) + "/" + name));
    for (const std::string& dir : SEARCH)
        candidates.push_back(normalised(dir + "/" + name));
    for (const std::string& c : candidates)
        if (!c.empty() && isFile(root + "/" + c)) return c;
    if (name.find('/') == std::string::npos) return std::string();
    for (const std::string& c : candidates)
        if (!c.empty() && rules().count(folderOf(c)) != 0) return c;
    return std::string();
}

// text with its /* */ comments blanked (line breaks kept) and its // comments cut.
std::string withoutComments(const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '/' && out[i + 1] == '*') {
            const size_t end = out.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (size_t k = i; k < stop; ++k)
                if (out[k] != '\n') out[k] = ' ';
            i = stop - 1;
        } else if (out[i] == '/' && out[i + 1] == '/') {
            const size_t end = out.find('\n', i);
            const size_t stop = end == std::string::npos ? out.size() : end;
            for (size_t k = i; k < stop; ++k)
                out[k] = ' ';
            i = stop;
        } else if (out[i] == '"') {
            // A string literal: comment marks inside it are no comments.
            for (++i; i < out.size() && out[i] != '"' && out[i] != '\n'; ++i)
                if (out[i] == '\\') ++i;
        }
    }
    return out;
}

// The includes of file (its path from root; text its content) that the rule of its
// folder does not allow, as "file:line: include -> the file it names"; a folder
// without a rule gives one line saying so.
std::vector<std::string> wrongIncludes(
    const std::string& root, const std::string& file, const std::string& text)
{
    const std::string folder = folderOf(file);
    const auto rule = rules().find(folder);
    if (rule == rules().end()) return {file + ": its folder " + folder + " has no rule"};
    std::vector<std::string> wrong;
    const std::string code = withoutComments(text);
    size_t start = 0;
    for (int line = 1; start < code.size(); ++line) {
        size_t end = code.find('\n', start);
        if (end == std::string::npos) end = code.size();
        const std::string l = code.substr(start, end - start);
        start = end + 1;
        size_t p = l.find_first_not_of(" \t");
        if (p == std::string::npos || l[p] != '#') continue;
        p = l.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos || l.compare(p, 7, "include") != 0) continue;
        p = l.find_first_not_of(" \t", p + 7);
        if (p == std::string::npos || (l[p] != '"' && l[p] != '<')) continue;
        const char close = l[p] == '"' ? '"' : '>';
        const size_t q = l.find(close, p + 1);
        if (q == std::string::npos) continue;
        const std::string target = resolvedInclude(root, file, l.substr(p + 1, q - p - 1), close == '"');
        if (target.empty()) continue;
        const std::string to = folderOf(target);
        if (to == folder || std::find(rule->second.begin(), rule->second.end(), to) != rule->second.end())
            continue;
        wrong.push_back(file + ":" + std::to_string(line) + ": " + l.substr(p, q - p + 1) + " -> " + target);
    }
    return wrong;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

} // namespace

TEST(Layering, EveryFolderIncludesOnlyWhatItsRuleAllows)
{
    const std::string root = wyr_test::sourceDir();
    std::vector<std::string> files;
    sourceFilesUnder(root, "Source", files);
    sourceFilesUnder(root, "host", files);
    ASSERT_GT(files.size(), 100u) << "no sources under " << root;
    std::vector<std::string> wrong;
    for (const std::string& f : files) {
        const std::vector<std::string> w = wrongIncludes(root, f, wyr_test::readFile(root + "/" + f));
        wrong.insert(wrong.end(), w.begin(), w.end());
    }
    EXPECT_TRUE(wrong.empty()) << "includes against the layering:\n" << joined(wrong);
}

// Includes planted in files of the tree (their text given here, the tree unchanged):
// each one that reaches above its folder, however it is written, is found.
TEST(Layering, PlantedIncludesAreFound)
{
    const std::string root = wyr_test::sourceDir();
    struct Case {
        const char* file;
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        // Upward, written plainly, through the Source/ include folder, or relative.
        {"Source/Enhancements/MRC/mrc.cpp", "#include \"Engine/PdfEngine.h\"\n", false},
        {"Source/Enhancements/MRC/mrc.cpp", "#include \"PdfEngine/Engine/PdfEngine.h\"\n", false},
        {"Source/Enhancements/MRC/mrc.cpp", "#include \"Enhancements/JBIG2/jb2.h\"\n", false},
        {"Source/Enhancements/JBIG2/jb2.cpp", "#include \"../../PdfEngine/Interface/KymPdfEngine.h\"\n",
            false},
        {"Source/Include/OutputStuff.cpp", "#include \"Engine/PdfEngine.h\"\n", false},
        {"Source/Include/OutputStuff.cpp", "#include \"../PdfEngine/Fonts/TTF.h\"\n", false},
        {"Source/PdfEngine/Fonts/TTF.cpp", "#include \"Engine/PdfEngine.h\"\n", false},
        {"Source/PdfEngine/Fonts/TTF.cpp", "#include \"../Engine/PdfEngine.h\"\n", false},
        {"Source/PdfEngine/Fonts/TTF.cpp", "#include \"Fonts/../Engine/PdfEngine.h\"\n", false},
        {"Source/PdfEngine/Fonts/TTF.cpp", "#include <Engine/PdfEngine.h>\n", false},
        {"Source/PdfEngine/Fonts/TTF.cpp", "  #  include   \"./../Engine/PdfPageSet.h\"\n", false},
        {"Source/PdfEngine/Fonts/TTF.cpp", "#include \"Security/PdfCryptoSecurity.h\"\n", false},
        {"Source/PdfEngine/ObjectModel/PdfElem.cpp", "#include \"qalog.h\"\n", false},
        {"Source/PdfEngine/ObjectModel/PdfElem.cpp", "#include \"Fonts/PdfEnc.h\"\n", false},
        {"Source/PdfEngine/Security/Crypto/AesBlock.cpp", "#include \"ObjectModel/PdfElem.h\"\n", false},
        {"Source/PdfEngine/Security/Crypto/AesBlock.cpp", "#include \"../SecretBytes.h\"\n", false},
        {"Source/PdfEngine/Security/MD5.cpp", "#include \"Metadata/Xmp.h\"\n", false},
        {"Source/PdfEngine/Engine/PdfImage.cpp", "#include \"Interface/KymPdfEngine.h\"\n", false},
        {"Source/PdfEngine/Engine/PdfImage.cpp", "#include \"OutputStuff.h\"\n", false},
        {"Source/PdfEngine/Interface/KymPdfEngine.cpp", "#include \"ImportExport/wyr_PDF/LuaAnswer.h\"\n",
            false},
        // The plug-in never reaches the host, nor the host's services the engine.
        {"Source/Include/OutputStuff.cpp", "#include \"HostPlatform.h\"\n", false},
        {"Source/ImportExport/wyr_PDF/LuaAnswer.cpp", "#include \"../../../host/HostPlatform.h\"\n", false},
        {"host/HostPlatform.cpp", "#include \"Engine/PdfEngine.h\"\n", false},
        // A header not written yet is judged by the folder it would be in.
        {"Source/PdfEngine/Fonts/TTF.cpp", "#include \"Engine/NotYetThere.h\"\n", false},
        // Allowed: within the folder, downward, the system's headers, comments.
        {"Source/PdfEngine/Fonts/TTF.cpp", "#include \"ObjectModel/PdfDocumentContext.h\"\n", true},
        {"Source/PdfEngine/Fonts/TTF.cpp",
            "#include \"SfntFace.h\"\n#include <vector>\n#include \"zlib.h\"\n", true},
        {"Source/PdfEngine/Fonts/TTF.cpp", "// #include \"Engine/PdfEngine.h\"\n", true},
        {"Source/PdfEngine/Fonts/TTF.cpp", "/* a note\n#include \"Engine/PdfEngine.h\"\n*/\n", true},
        {"Source/Enhancements/JBIG2/mmr.cpp", "#include \"Enhancements/MRC/T6Coder.h\"\n", true},
        {"Source/PdfEngine/Engine/G4Recoder.cpp", "#include \"Enhancements/MRC/T6Coder.h\"\n", true},
        {"Source/PdfEngine/Engine/PdfImage.cpp", "#include \"Enhancements/JPEG/JpegMemory.h\"\n", true},
        {"Source/PdfEngine/Interface/KymLayerCoding.cpp", "#include \"Enhancements/JPEG/JpegMemory.h\"\n",
            true},
        {"Source/PdfEngine/Interface/KymPdfEngine.cpp", "#include \"Engine/PdfEngine.h\"\n", true},
        {"host/wyrtool/compact.cpp", "#include \"Interface/KymPdfEngine.h\"\n", true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> wrong = wrongIncludes(root, c.file, c.text);
        EXPECT_EQ(wrong.empty(), c.allowed) << c.file << " with " << c.text << joined(wrong);
    }
    // A folder without a rule is reported, whatever it includes.
    EXPECT_EQ(wrongIncludes(root, "Source/Enhancements/New/x.cpp", "").size(), 1u);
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
