// Helpers shared by the test suites: where things are, running the real PDF readers
// used as oracles, temporary folders and whole-file I/O.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wyr_test {

std::string sourceDir(); // the project's top folder
std::string binaryDir(); // the build folder
// The folder of real scanned pages beside the project, or "" when this clone has none.
std::string corpusDir();
// The plug-in and the host stand-in built in this build.
std::string pluginPath();
std::string hostPath();
// Debian's own interpreter, the one python3-pikepdf and python3-fonttools belong to.
const char* debianPython();

bool haveTool(const std::string& name);
// True when the reader (a command-line tool) is installed. Otherwise the running test
// is marked skipped with a message naming the tool, or fails when CI=true (a CI run
// installs every reader the tests use: a missing one would hide the checks).
bool readerAvailable(const std::string& tool);
// The same for a module of Debian's Python (pikepdf, fontTools); package names the
// Debian package that holds it.
bool pythonModuleAvailable(const std::string& module, const std::string& package);
// Runs a shell command; its standard output and error (merged) go to *output when
// given. Returns the exit status (-1 when it could not be run or was killed).
int run(const std::string& command, std::string* output = nullptr);
// Quotes one argument for the shell.
std::string shellQuote(const std::string& s);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// The paths of the files in dir (not ".gitkeep"), in name order; none when dir is absent.
std::vector<std::string> filesIn(const std::string& dir);
// What the regression test of a fuzz target replays: its seeds (fuzz/corpus/<target>/),
// then the crash files the fuzzer kept (fuzz/crashes/<target>/). Fails the running
// test when there are no seeds.
std::vector<std::string> fuzzInputs(const std::string& target);

// A character device node of the test's own, dir/name for the kernel's device
// major:minor (1:7 writes nothing and fails every write with ENOSPC, as a full disk
// does; 1:3 swallows everything), so that no test writes to, or could remove, the
// machine's shared /dev/full or /dev/null. "" when it cannot be made or opened here
// (mknod needs CAP_MKNOD; a folder on a filesystem mounted nodev opens no device):
// the caller then skips with NO_DEVICE_NODE.
std::string deviceNode(const std::string& dir, const std::string& name, unsigned major, unsigned minor);
extern const char* const NO_DEVICE_NODE;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace wyr_test

// Skips the running test (fails it when CI=true) when a command-line tool is not
// installed: readerAvailable.
#define WYR_REQUIRE_TOOL(tool)                                                                               \
    do {                                                                                                     \
        if (!wyr_test::readerAvailable(tool)) return;                                                        \
    } while (0)

// Skips the running test when the shared scans are not beside this clone.
#define WYR_REQUIRE_CORPUS()                                                                                 \
    do {                                                                                                     \
        if (wyr_test::corpusDir().empty()) GTEST_SKIP() << "no ../shared/corpus beside this clone";          \
    } while (0)
