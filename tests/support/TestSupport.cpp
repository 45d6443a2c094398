#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace wyr_test {

namespace {
std::string envOr(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
} // namespace

std::string sourceDir()
{
    return envOr("WYR_SOURCE_DIR", WYR_SOURCE_DIR_DEFAULT);
}
std::string binaryDir()
{
    return envOr("WYR_BINARY_DIR", WYR_BINARY_DIR_DEFAULT);
}

std::string corpusDir()
{
    std::string d = envOr("WYR_CORPUS_DIR", (sourceDir() + "/../shared/corpus").c_str());
    std::error_code ec;
    return std::filesystem::is_directory(d, ec) ? std::filesystem::canonical(d, ec).string() : std::string();
}

std::string pluginPath()
{
    return binaryDir() + "/Source/libwyr_PDF.so";
}
std::string hostPath()
{
    return binaryDir() + "/host/pdfhost";
}
const char* debianPython()
{
    return "/usr/bin/python3";
}

std::string shellQuote(const std::string& s)
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

bool haveTool(const std::string& name)
{
    return run("command -v " + shellQuote(name) + " >/dev/null 2>&1") == 0;
}

namespace {

void skipForMissing(const std::string& what)
{
    GTEST_SKIP() << what << " is not installed (scripts/test installs it)";
}

// Marks the running test skipped for what is missing, or failed under CI=true.
bool missing(const std::string& what)
{
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true")
        ADD_FAILURE() << what << " is not installed, and CI=true runs check with every reader";
    else
        skipForMissing(what);
    return false;
}

} // namespace

bool readerAvailable(const std::string& tool)
{
    return haveTool(tool) || missing(tool);
}

bool pythonModuleAvailable(const std::string& module, const std::string& package)
{
    const std::string probe = std::string(debianPython()) + " -c " + shellQuote("import " + module);
    return run(probe) == 0 || missing(package + " (" + module + " for " + debianPython() + ")");
}

int run(const std::string& command, std::string* output)
{
    std::string cmd = command + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    if (output) *output = out;
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().filename() != ".gitkeep") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> fuzzInputs(const std::string& target)
{
    const std::string root = sourceDir() + "/fuzz";
    std::vector<std::string> all = filesIn(root + "/corpus/" + target);
    EXPECT_FALSE(all.empty()) << "no seeds in " << root << "/corpus/" << target;
    for (const std::string& f : filesIn(root + "/crashes/" + target))
        all.push_back(f);
    return all;
}

const char* const NO_DEVICE_NODE
    = "cannot make a device node of the test's own here (mknod needs CAP_MKNOD, and the temporary folder a "
      "filesystem mounted without nodev)";

std::string deviceNode(const std::string& dir, const std::string& name, unsigned major, unsigned minor)
{
    const std::string path = dir + "/" + name;
    if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(major, minor)) != 0) return std::string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(path.c_str());
        return std::string();
    }
    ::close(fd);
    return path;
}

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "wyrtest_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace wyr_test
