// The link dependencies of the static libraries: each library names (DEPS in
// Source/CMakeLists.txt) every library of ours whose code it uses, and uses each one
// it names; what it needs beyond them is the system's (the shared libraries the
// plug-in and the host load, and the services the host gives its plug-ins). Read
// from the archives with nm; the build writes the libraries and what they name to
// tests/libraries.txt.
#include "TestSupport.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Library {
    std::string name;
    std::vector<std::string> named; // the libraries of ours it names
    std::set<std::string> defined;
    std::set<std::string> needed; // undefined in every member of the archive
};

// Symbols the static linker itself provides.
const std::set<std::string> LINKER_SYMBOLS = {"_GLOBAL_OFFSET_TABLE_", "__dso_handle", "_DYNAMIC"};

// What is wrong with the libraries' declared dependencies, one line each.
std::vector<std::string> linkFaults(
    const std::vector<Library>& libraries, const std::set<std::string>& system)
{
    std::map<std::string, std::vector<std::string>> definers;
    for (const Library& l : libraries)
        for (const std::string& s : l.defined)
            definers[s].push_back(l.name);
    std::vector<std::string> faults;
    for (const Library& l : libraries) {
        const std::set<std::string> named(l.named.begin(), l.named.end());
        std::set<std::string> used;
        std::map<std::string, std::string> unnamed; // library -> first symbol taken from it
        for (const std::string& s : l.needed) {
            if (system.count(s) != 0 || LINKER_SYMBOLS.count(s) != 0) continue;
            const auto d = definers.find(s);
            if (d == definers.end()) {
                faults.push_back(
                    l.name + " needs " + s + ", which nothing it names and nothing of the system defines");
                continue;
            }
            bool fromNamed = false;
            for (const std::string& by : d->second)
                if (named.count(by) != 0) {
                    used.insert(by);
                    fromNamed = true;
                }
            if (!fromNamed) unnamed.emplace(d->second.front(), s);
        }
        for (const auto& u : unnamed)
            faults.push_back(l.name + " uses " + u.first + " (" + u.second + ") without naming it");
        for (const std::string& n : l.named)
            if (used.count(n) == 0) faults.push_back(l.name + " names " + n + " and uses nothing of it");
    }
    return faults;
}

// nm -P output: the symbols an archive (or shared library) defines, and those its
// members leave undefined (weak undefined references, which may stay unresolved,
// aside).
void readSymbols(
    const std::string& nmOutput, std::set<std::string>& defined, std::set<std::string>* undefined)
{
    std::istringstream in(nmOutput);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.back() == ':') continue; // an archive member's heading
        std::istringstream fields(line);
        std::string name, type, value;
        fields >> name >> type >> value;
        const size_t at = name.find('@'); // a dynamic symbol's version
        if (at != std::string::npos && at > 0) name.erase(at);
        if (type == "U") {
            if (undefined != nullptr) undefined->insert(name);
        } else if ((type == "w" || type == "v") && value.empty()) {
            continue;
        } else {
            defined.insert(name);
        }
    }
}

std::string nm(const std::string& args)
{
    std::string out;
    EXPECT_EQ(wyr_test::run("nm -P -g " + args + " 2>/dev/null", &out), 0) << "nm " << args;
    return out;
}

// The dynamic symbols defined by the host and by every shared library the plug-in
// and the host load.
std::set<std::string> systemSymbols()
{
    std::set<std::string> libraries;
    for (const std::string& binary : {wyr_test::pluginPath(), wyr_test::hostPath()}) {
        std::string out;
        EXPECT_EQ(wyr_test::run("ldd " + wyr_test::shellQuote(binary), &out), 0) << binary;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            // "libz.so.1 => /lib/x86_64-linux-gnu/libz.so.1 (0x...)" or "/lib64/ld-linux-x86-64.so.2 (0x...)"
            const size_t arrow = line.find("=> ");
            const size_t start = arrow != std::string::npos ? arrow + 3 : line.find('/');
            if (start == std::string::npos) continue;
            const size_t end = line.find(" (", start);
            const std::string path
                = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!path.empty() && path[0] == '/') libraries.insert(path);
        }
    }
    libraries.insert(wyr_test::hostPath());
    std::set<std::string> defined;
    for (const std::string& l : libraries)
        readSymbols(nm("-D --defined-only " + wyr_test::shellQuote(l)), defined, nullptr);
    return defined;
}

// The libraries of the build, from tests/libraries.txt: "name<TAB>archive<TAB>named...".
std::vector<Library> builtLibraries()
{
    const std::string list = wyr_test::readFile(wyr_test::binaryDir() + "/tests/libraries.txt");
    EXPECT_FALSE(list.empty()) << "no tests/libraries.txt in " << wyr_test::binaryDir();
    std::vector<Library> libraries;
    std::istringstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Library l;
        std::string archive, dep;
        std::getline(fields, l.name, '\t');
        std::getline(fields, archive, '\t');
        while (fields >> dep)
            l.named.push_back(dep);
        std::set<std::string> undefined;
        readSymbols(nm(wyr_test::shellQuote(archive)), l.defined, &undefined);
        for (const std::string& s : undefined)
            if (l.defined.count(s) == 0) l.needed.insert(s);
        libraries.push_back(l);
    }
    return libraries;
}

} // namespace

TEST(LinkDependencies, EachLibraryNamesWhatItUsesAndUsesWhatItNames)
{
    WYR_REQUIRE_TOOL("nm");
    WYR_REQUIRE_TOOL("ldd");
    const std::vector<Library> libraries = builtLibraries();
    ASSERT_GE(libraries.size(), 10u);
    for (const Library& l : libraries)
        EXPECT_FALSE(l.defined.empty()) << l.name << " defines nothing";
    EXPECT_EQ(linkFaults(libraries, systemSymbols()), std::vector<std::string>());
}

TEST(LinkDependencies, FaultsInTheDeclarationsAreFound)
{
    const std::set<std::string> system = {"memcpy", "inflate"};
    const Library low{"low", {}, {"low_f", "shared_w"}, {"memcpy"}};
    const Library mid{"mid", {"low"}, {"mid_f", "shared_w"}, {"low_f", "inflate"}};
    struct Case {
        const char* what;
        Library top;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        {"declared and used", {"top", {"mid", "low"}, {}, {"mid_f", "low_f"}}, {}},
        {"a weak symbol two libraries define, taken from the one named",
            {"top", {"mid"}, {}, {"mid_f", "shared_w"}}, {}},
        {"used through another library only", {"top", {"mid"}, {}, {"mid_f", "low_f"}},
            {"top uses low (low_f) without naming it"}},
        {"named and not used", {"top", {"mid", "low"}, {}, {"mid_f"}},
            {"top names low and uses nothing of it"}},
        {"defined nowhere", {"top", {"mid"}, {}, {"mid_f", "gone"}},
            {"top needs gone, which nothing it names and nothing of the system defines"}},
        {"the system's and the linker's", {"top", {}, {}, {"memcpy", "_GLOBAL_OFFSET_TABLE_"}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkFaults({low, mid, c.top}, system), c.faults) << c.what;
}
