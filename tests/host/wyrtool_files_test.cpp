// wyrtool with a user's files: every command refuses bad arguments and inputs it
// cannot read or use with one line and exit status 2, at once (a FIFO never makes it
// wait) and without writing anything; it writes its outputs whole or not at all,
// never over what is not a regular file or over one of its inputs, with the mode a
// new file of the user gets or the replaced file had.
#include "../Engine/ImageFixtures.h"
#include "../Fonts/FontFixtures.h"
#include "../Fonts/SfntBuilder.h"
#include "TestSupport.h"

#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/UtfConverter.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using wyr_test::fileExists;
using wyr_test::readFile;
using wyr_test::shellQuote;
using wyr_test::TempDir;
using wyr_test::writeFile;

const char SRGB[] = "/usr/share/color/icc/sRGB.icc";
// Every call is bounded: a command that waits on a FIFO fails its case instead of
// the whole run.
const char TIME_LIMIT[] = "timeout 60 ";

std::string wyrtool()
{
    return shellQuote(wyr_test::binaryDir() + "/host/wyrtool");
}

// Runs "wyrtool ARGS" (ARGS already quoted as the shell needs) under the time limit.
int tool(const std::string& args, std::string* said)
{
    return wyr_test::run(std::string(TIME_LIMIT) + wyrtool() + " " + args, said);
}

// Names and kinds of everything in dir and below, to tell whether a call wrote anything.
std::map<std::string, std::string> listing(const std::string& dir)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + ":" + std::to_string(st.st_ino);
        if (S_ISREG(st.st_mode))
            what += ":" + std::to_string(std::hash<std::string>()(readFile(it->path().string())));
        out[it->path().string()] = what;
    }
    return out;
}

// A raw PBM of noise (about half the pixels black), w x h.
std::string noisePbm(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    const size_t bytes = static_cast<size_t>((w + 7) / 8) * h;
    for (size_t i = 0; i < bytes; ++i)
        pbm.push_back(static_cast<char>(random() & 0xFF));
    return pbm;
}

// A JPEG of noise: it codes to layers of about its own size.
void writeNoiseJpeg(const std::string& path, int width, int height, unsigned seed)
{
    fixtures::JpegSpec spec;
    spec.width = width;
    spec.height = height;
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (unsigned char& p : pixels)
        p = static_cast<unsigned char>(random());
    fixtures::writeJpeg(path, spec, pixels);
}

// The fixtures every case reads, made in one folder.
struct Fixtures {
    TempDir dir;
    std::string scan, pbm, pdf, font, icc;

    Fixtures()
    {
        fixtures::JpegSpec spec;
        spec.width = 240;
        spec.height = 180;
        scan = dir.file("scan.jpg");
        fixtures::writeJpeg(scan, spec);
        const std::string jpeg = readFile(scan);
        writeFile(dir.file("truncated.jpg"), jpeg.substr(0, jpeg.size() / 2));
        pbm = dir.file("page.pbm");
        writeFile(pbm, noisePbm(64, 40, 1));
        writeFile(dir.file("short.pbm"), "P4\n64 40\n" + std::string(100, '\x55'));
        writeFile(dir.file("damaged.pdf"), "%PDF-1.4\n1 0 obj << /Type /Catalog\nthis is not PDF\n");
        writeFile(dir.file("empty.pdf"), "");
        writeFile(dir.file("damaged.ttf"), "\x00\x01\x00\x00 not a font at all");
        writeFile(dir.file("damaged.icc"), std::string(200, 'x'));
        writeFile(dir.file("program.pfb"), "\x80\x01 a Type 1 program the library does not read");
        font = dir.file("font.ttf");
        writeFile(font, readFile(wyr_fonts::DEJAVU));
        icc = dir.file("profile.icc");
        writeFile(icc, readFile(SRGB));
        ::mkdir(dir.file("folder").c_str(), 0777);
        ::mkfifo(dir.file("fifo").c_str(), 0600);
        pdf = dir.file("doc.pdf");
        std::string said;
        if (tool("compact " + shellQuote(pdf) + " " + shellQuote(scan), &said) != 0)
            ADD_FAILURE() << "the PDF fixture: " << said;
    }
    std::string q(const std::string& name) const { return shellQuote(dir.file(name)); }
};

#define WYR_REQUIRE_FIXTURE_FILES()                                                                          \
    do {                                                                                                     \
        WYR_REQUIRE_FONT(wyr_fonts::DEJAVU);                                                                 \
        if (!fileExists(SRGB)) GTEST_SKIP() << SRGB << " is not installed (icc-profiles-free)";              \
    } while (0)

// Each command with each kind of input it cannot read or use: status 2, one line that
// names the command and the input, and nothing written or changed.
TEST(WyrtoolInputs, UnusableInputsGetStatus2OneLineAndNoOutput)
{
    WYR_REQUIRE_FIXTURE_FILES();
    Fixtures f;
    const std::string out = f.q("out.pdf");
    // {IN} stands for the input under test.
    struct Command {
        const char* name;
        std::string args;
        std::vector<std::string> damaged; // fixtures of the input's kind that are damaged
    };
    const Command commands[] = {
        {"separate", "{IN} " + f.q("layers"), {"truncated.jpg", "page.pbm"}},
        {"mmr", "{IN} " + f.q("out.g4"), {"short.pbm", "scan.jpg"}},
        {"jbig2", "{IN} " + f.q("out.globals") + " " + f.q("out.page"), {"short.pbm"}},
        {"jbig2", "{IN} " + f.q("out.globals") + " " + f.q("out.page") + " --huffman", {"short.pbm"}},
        {"compact", out + " {IN}", {"truncated.jpg", "page.pbm"}},
        {"compact", out + " " + shellQuote(f.scan) + " --layers jp2 --pdfa {IN}", {"damaged.icc"}},
        {"text", out + " {IN} hello", {"damaged.ttf"}},
        {"text", out + " --pdfa {IN} " + shellQuote(f.font) + " hello", {"damaged.icc"}},
        {"fontenc", "{IN}", {"damaged.ttf", "scan.jpg", "program.pfb"}},
        {"encrypt", "{IN} 'V2 (RC4 MD5)' owner user", {"damaged.pdf", "empty.pdf"}},
    };
    const auto before = listing(f.dir.path());
    for (const Command& c : commands) {
        std::vector<std::string> inputs
            = {f.dir.file("missing.x"), f.dir.file("folder"), f.dir.file("fifo"), "/dev/zero"};
        for (const std::string& d : c.damaged)
            inputs.push_back(f.dir.file(d));
        for (const std::string& input : inputs) {
            std::string args = c.args;
            args.replace(args.find("{IN}"), 4, shellQuote(input));
            SCOPED_TRACE(std::string(c.name) + " " + args);
            std::string said;
            EXPECT_EQ(tool(std::string(c.name) + " " + args, &said), 2) << said;
            EXPECT_EQ(said.rfind(std::string("wyrtool ") + c.name + ": ", 0), 0u) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(input), std::string::npos) << "the input is not named: " << said;
            // A missing profile is said to be missing, not to have a bad header.
            if (input == f.dir.file("missing.x") && c.args.find("--pdfa {IN}") != std::string::npos) {
                EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
            }
            EXPECT_EQ(listing(f.dir.path()), before) << "something was written or changed";
        }
    }
}

// Bad arguments, an unknown encryption mode among them: status 2, one line, no file.
TEST(WyrtoolInputs, BadArgumentsGetStatus2)
{
    WYR_REQUIRE_FIXTURE_FILES();
    Fixtures f;
    const std::string out = f.q("out.pdf"), scan = shellQuote(f.scan), font = shellQuote(f.font);
    const std::string cases[] = {
        "separate " + scan,
        "separate " + scan + " " + f.q("layers") + " --reduction 4",
        "mmr " + f.q("page.pbm"),
        "jbig2 " + f.q("page.pbm") + " " + f.q("g"),
        "jbig2 " + f.q("page.pbm") + " " + f.q("g") + " " + f.q("p") + " --arithmetic",
        "compact " + out,
        "compact " + out + " " + scan + " --quality 4",
        "compact " + out + " " + scan + " --secure RC4 user owner",
        "compact " + out + " " + scan + " --secure 'aesv3 (aes256 sha256)' user owner",
        "compact " + out + " " + scan + " --margins 300 10",
        "text " + out + " " + font,
        "text " + out + " --secure 'AESV3 (AES256 SHA256)' \"$(printf '\\007')\" o " + font + " x",
        "fontenc",
        "encrypt " + f.q("doc.pdf") + " RC4 owner user",
        "encrypt " + f.q("doc.pdf"),
        "modes extra",
        "nosuchcommand",
    };
    const auto before = listing(f.dir.path());
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        std::string said;
        const int status = tool(args, &said);
        EXPECT_EQ(status, 2) << said;
        if (args != "nosuchcommand") {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        EXPECT_EQ(listing(f.dir.path()), before) << "something was written";
    }
}

// The commands that write, each with one of its outputs: ARGS ({D} stands for the
// folder of the destinations) write D/FILE.
struct Writer {
    const char* name;
    const char* file;
    std::string args;
};

std::vector<Writer> writers(const Fixtures& f)
{
    const std::string scan = shellQuote(f.scan), pbm = shellQuote(f.pbm);
    return {
        {"mmr", "out.g4", "mmr " + pbm + " {D}/out.g4"},
        {"jbig2", "g", "jbig2 " + pbm + " {D}/g {D}/p"},
        {"jbig2", "p", "jbig2 " + pbm + " {D}/g {D}/p --huffman"},
        {"separate", "mask.pbm", "separate " + scan + " {D}"},
        {"separate", "foreground.ppm", "separate " + scan + " {D} --reduction 1"},
        {"compact", "out.pdf", "compact {D}/out.pdf " + scan + " --mask mmr"},
        {"text", "out.pdf", "text {D}/out.pdf " + shellQuote(f.font) + " hello"},
        {"encrypt", "docEncrypted.pdf", "encrypt {D}/doc.pdf 'AESV2 (AES128 RC4 MD5)' owner user"},
    };
}

std::string expand(std::string args, const std::string& folder)
{
    for (size_t at; (at = args.find("{D}")) != std::string::npos;)
        args.replace(at, 3, shellQuote(folder));
    return args;
}

// A fresh destination folder: empty but for the PDF encrypt reads.
std::string destinations(const Fixtures& f, const std::string& name)
{
    const std::string d = f.dir.file(name);
    std::filesystem::remove_all(d);
    ::mkdir(d.c_str(), 0777);
    writeFile(d + "/doc.pdf", readFile(f.pdf));
    return d;
}

// A destination that is a device node, a FIFO or a symbolic link is refused with 2 and
// stays what it was; nothing else is written. The device is the test's own (mknod).
TEST(WyrtoolOutputs, DestinationsThatAreNoRegularFileAreRefused)
{
    WYR_REQUIRE_FIXTURE_FILES();
    Fixtures f;
    const std::string earlier = f.dir.file("earlier.txt");
    writeFile(earlier, "the link's target");
    bool devices = true;
    for (const Writer& w : writers(f)) {
        for (const char* kind : {"device", "fifo", "symlink"}) {
            SCOPED_TRACE(std::string(w.args) + " with " + w.file + " a " + kind);
            const std::string d = destinations(f, "d");
            const std::string target = d + "/" + w.file;
            struct stat st;
            if (std::string(kind) == "device") {
                // The null device's numbers (1, 3), made here.
                if (::mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                    if (devices) std::cout << "[  SKIPPED ] no device node: mknod is not allowed here\n";
                    devices = false;
                    continue;
                }
            } else if (std::string(kind) == "fifo") {
                ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
            } else {
                ASSERT_EQ(::symlink(earlier.c_str(), target.c_str()), 0);
            }
            ASSERT_EQ(::lstat(target.c_str(), &st), 0);
            const auto before = listing(d);
            std::string said;
            EXPECT_EQ(tool(expand(w.args, d), &said), 2) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(target), std::string::npos) << said;
            EXPECT_EQ(listing(d), before) << "written";
            EXPECT_EQ(readFile(earlier), "the link's target");
        }
    }
}

// An output that is one of the inputs (the same name, or another name of the same
// file) is refused with 2, and the input stays as it was.
TEST(WyrtoolOutputs, AnInputIsNeverAnOutput)
{
    WYR_REQUIRE_FIXTURE_FILES();
    Fixtures f;
    const std::string d = destinations(f, "d");
    ASSERT_EQ(::link(f.pbm.c_str(), (d + "/page-link.pbm").c_str()), 0);
    ASSERT_EQ(::link(f.scan.c_str(), (d + "/mask.pbm").c_str()), 0);
    ASSERT_EQ(::link((d + "/doc.pdf").c_str(), (d + "/docEncrypted.pdf").c_str()), 0);
    const std::string pbm = shellQuote(f.pbm), scan = shellQuote(f.scan), font = shellQuote(f.font),
                      icc = shellQuote(f.icc);
    const std::string cases[] = {
        "mmr " + pbm + " " + pbm,
        "mmr " + pbm + " " + shellQuote(d + "/page-link.pbm"),
        "jbig2 " + pbm + " " + pbm + " " + f.q("p"),
        "jbig2 " + pbm + " " + f.q("g") + " " + shellQuote(d + "/page-link.pbm"),
        "separate " + scan + " " + shellQuote(d),
        "compact " + scan + " " + scan,
        "compact " + icc + " " + scan + " --pdfa " + icc,
        "text " + font + " " + font + " hello",
        "text " + icc + " --pdfa " + icc + " " + font + " hello",
        "encrypt " + shellQuote(d + "/doc.pdf") + " 'V2 (RC4 MD5)' owner user",
    };
    const auto before = listing(f.dir.path());
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        std::string said;
        EXPECT_EQ(tool(args, &said), 2) << said;
        EXPECT_NE(said.find("is one of the inputs"), std::string::npos) << said;
        EXPECT_EQ(listing(f.dir.path()), before) << "written";
    }
}

// jbig2 writes two files: the same destination twice is refused, whatever names it.
TEST(WyrtoolOutputs, Jbig2RefusesOneFileForBothOutputs)
{
    TempDir dir;
    writeFile(dir.file("page.pbm"), noisePbm(40, 30, 2));
    writeFile(dir.file("earlier"), "earlier");
    ASSERT_EQ(::link(dir.file("earlier").c_str(), dir.file("other-name").c_str()), 0);
    const std::string in = shellQuote(dir.file("page.pbm"));
    const std::pair<std::string, std::string> pairs[] = {
        {dir.file("out"), dir.file("out")},
        {dir.file("out"), dir.path() + "/./out"},
        {dir.file("earlier"), dir.file("other-name")},
    };
    const auto before = listing(dir.path());
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.first + " " + p.second);
        std::string said;
        EXPECT_EQ(tool("jbig2 " + in + " " + shellQuote(p.first) + " " + shellQuote(p.second), &said), 2)
            << said;
        EXPECT_EQ(listing(dir.path()), before);
    }
}

// A tmpfs of its own, unmounted (and its mount point removed) with the object.
class SmallTmpfs {
public:
    SmallTmpfs(const std::string& path, size_t bytes) : path_(path)
    {
        ::mkdir(path.c_str(), 0777);
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallTmpfs()
    {
        if (mounted_) ::umount(path_.c_str());
        ::rmdir(path_.c_str());
    }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// On a full file system every command fails with 1, one line with the reason, and
// leaves the earlier file of its destination as it was and nothing beside it.
TEST(WyrtoolOutputs, AFailedWriteKeepsTheEarlierFile)
{
    WYR_REQUIRE_FIXTURE_FILES();
    Fixtures f;
    {
        SmallTmpfs probe(f.dir.file("probe"), 65536);
        if (!probe.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    }
    // Inputs whose outputs do not fit 64 KiB.
    writeNoiseJpeg(f.dir.file("big.jpg"), 1600, 1200, 7);
    writeFile(f.dir.file("noise.pbm"), noisePbm(800, 800, 3));
    const std::string noise = f.q("noise.pbm"), scan = f.q("big.jpg");
    const Writer cases[] = {
        {"mmr", "out.g4", "mmr " + noise + " {D}/out.g4"},
        {"jbig2", "g", "jbig2 " + noise + " {D}/g {D}/p"},
        {"jbig2", "p", "jbig2 " + noise + " {D}/g {D}/p --huffman"},
        {"separate", "mask.pbm", "separate " + scan + " {D}"},
        {"compact", "out.pdf", "compact {D}/out.pdf " + scan},
        {"text", "out.pdf", "text {D}/out.pdf " + shellQuote(f.font) + " hello"},
        {"encrypt", "docEncrypted.pdf", "encrypt {D}/doc.pdf 'AESV3 (AES256 SHA256)' owner user"},
    };
    const size_t pdf = readFile(f.pdf).size();
    for (const Writer& w : cases) {
        SCOPED_TRACE(w.args);
        // encrypt writes beside its input: the input fits, its copy does not.
        const bool encrypt = std::string(w.name) == "encrypt";
        SmallTmpfs fs(f.dir.file("full"), encrypt ? (pdf + pdf / 2 + 8191) / 4096 * 4096 : 65536);
        ASSERT_TRUE(fs.mounted());
        const std::string d = f.dir.file("full");
        if (encrypt) writeFile(d + "/doc.pdf", readFile(f.pdf));
        writeFile(d + "/" + w.file, "the earlier file");
        const auto before = listing(d);
        std::string said;
        EXPECT_EQ(tool(expand(w.args, d), &said), 1) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(d + "/"), std::string::npos) << "the destination is not named: " << said;
        // The system's reason; encrypt tells the library's, which names the file only.
        if (!encrypt) {
            EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
        }
        EXPECT_EQ(listing(d), before) << "the earlier file or the folder changed";
    }
}

// A new output gets the mode the umask leaves of 0666; a replaced one keeps its own.
TEST(WyrtoolOutputs, NewFilesTakeTheUmaskReplacedFilesKeepTheirMode)
{
    WYR_REQUIRE_FIXTURE_FILES();
    Fixtures f;
    for (const Writer& w : writers(f)) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(w.args + (replace ? " over an earlier file" : ""));
            const std::string d = destinations(f, "d");
            const std::string target = d + "/" + w.file;
            if (replace) {
                writeFile(target, "earlier");
                ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
            }
            std::string said;
            ASSERT_EQ(
                wyr_test::run(
                    "umask 027 && " + std::string(TIME_LIMIT) + wyrtool() + " " + expand(w.args, d), &said),
                0)
                << said;
            struct stat st;
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, replace ? 0604u : 0640u);
            EXPECT_NE(readFile(target), "earlier");
        }
    }
}

// True when the process has a file open in folder (its output being written).
bool writesInto(pid_t pid, const std::string& folder)
{
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (target.rfind(folder + "/", 0) == 0 && target.find(".jpg") == std::string::npos) return true;
    }
    return false;
}

// A command stopped by a signal while it writes leaves nothing behind: its output is
// an unnamed file until it is complete. The command starts with the default handling
// of the signals, as a shell gives it, and gets the signal once its output is open.
TEST(WyrtoolOutputs, ASignalLeavesNoPartialFile)
{
    TempDir dir;
    writeNoiseJpeg(dir.file("one.jpg"), 3000, 2000, 5);
    writeNoiseJpeg(dir.file("two.jpg"), 3000, 2000, 6);
    const auto before = listing(dir.path());
    const std::string tool = wyr_test::binaryDir() + "/host/wyrtool";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::vector<std::string> args
            = {tool, "compact", dir.file("out.pdf"), dir.file("one.jpg"), dir.file("two.jpg")};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(signal, SIG_DFL);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        bool seen = false;
        for (int k = 0; k < 6000 && !seen && ::waitpid(pid, &status, WNOHANG) == 0; ++k) {
            seen = writesInto(pid, dir.path());
            if (!seen) ::usleep(5000);
        }
        if (seen) {
            ::kill(pid, signal);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(seen) << "the output was never open";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "it ended before the signal";
        EXPECT_EQ(listing(dir.path()), before);
    }
}

// A TrueType face without outlines is refused when it is embedded, not when the
// document is closed; a face with them is taken.
TEST(WyrtoolText, AFontWithoutOutlinesIsRefusedAtOnce)
{
    TempDir dir;
    using wyr_fonts::SfntBuilder;
    SfntBuilder face = SfntBuilder::face({SfntBuilder::simpleGlyph(0, 0, 100, 100),
        SfntBuilder::simpleGlyph(0, 0, 500, 700), SfntBuilder::simpleGlyph(0, 0, 400, 700)});
    writeFile(dir.file("outlines.ttf"), face.build());
    face.tables.erase("glyf");
    face.tables.erase("loca");
    writeFile(dir.file("bitmaps.ttf"), face.build());
    for (const bool subset : {false, true}) {
        FolioDeskPdfEngine doc;
        ASSERT_EQ(doc.CreatePdfDoc(UtfConverter::WideText(dir.file("doc.pdf"))), 1);
        std::string name;
        EXPECT_EQ(doc.EmbedFont(dir.file("bitmaps.ttf"), subset, name), 2);
        EXPECT_NE(doc.LastFailure().find("has no glyph outlines"), std::string::npos) << doc.LastFailure();
        EXPECT_EQ(doc.EmbedFont(dir.file("outlines.ttf"), subset, name), 0) << doc.LastFailure();
        EXPECT_EQ(name, "F1");
        EXPECT_EQ(doc.WriteTextLine(L"AB", name, 72, 720, 12, 1), 0);
        EXPECT_EQ(doc.ClosePdfDoc(), 1) << doc.LastFailure();
    }
    std::string said;
    EXPECT_EQ(
        tool("text " + shellQuote(dir.file("t.pdf")) + " " + shellQuote(dir.file("bitmaps.ttf")) + " AB",
            &said),
        2);
    EXPECT_NE(said.find("EmbedFont of " + dir.file("bitmaps.ttf")), std::string::npos) << said;
    EXPECT_FALSE(fileExists(dir.file("t.pdf")));
}

// A bare collection path is the collection's first face, for text and fontenc alike:
// the document embeds the face FILE.ttc,0 embeds (its glyph count tells the faces
// apart), whole or subset.
TEST(WyrtoolText, ABareCollectionPathIsItsFirstFace)
{
    WYR_REQUIRE_TOOL("qpdf");
    WYR_REQUIRE_FONTTOOLS();
    TempDir dir;
    using wyr_fonts::SfntBuilder;
    const std::string glyph = SfntBuilder::simpleGlyph(0, 0, 500, 700);
    const SfntBuilder first = SfntBuilder::face({glyph, glyph, glyph});
    const SfntBuilder second = SfntBuilder::face({glyph, glyph, glyph, glyph, glyph});
    const std::string ttc = dir.file("faces.ttc");
    writeFile(ttc, SfntBuilder::collection({first, second}));
    // The glyph count of the one TrueType program a PDF embeds.
    const char GLYPHS[] = R"(
import io, sys, pikepdf
from fontTools.ttLib import TTFont
pdf = pikepdf.open(sys.argv[1])
for o in pdf.objects:
    if isinstance(o, pikepdf.Dictionary) and '/FontFile2' in o:
        print(TTFont(io.BytesIO(o.FontFile2.read_bytes()))['maxp'].numGlyphs)
)";
    for (const char* subset : {"", "--subset "}) {
        std::map<std::string, std::string> glyphs;
        for (const std::string& font : {ttc, ttc + ",0", ttc + ",1"}) {
            SCOPED_TRACE(subset + font);
            const std::string pdf = dir.file("text.pdf");
            std::string said;
            ASSERT_EQ(tool("text " + shellQuote(pdf) + " " + subset + shellQuote(font) + " AB", &said), 0)
                << said;
            EXPECT_EQ(wyr_test::run("qpdf --check " + shellQuote(pdf), &said), 0) << said;
            ASSERT_EQ(wyr_fonts::python(GLYPHS, shellQuote(pdf), &glyphs[font]), 0) << glyphs[font];
        }
        EXPECT_EQ(glyphs[ttc], "3\n") << subset;
        EXPECT_EQ(glyphs[ttc], glyphs[ttc + ",0"]) << subset;
        EXPECT_EQ(glyphs[ttc + ",1"], "5\n") << subset;
    }
    std::string bare, numbered;
    EXPECT_EQ(tool("fontenc " + shellQuote(ttc), &bare), 0) << bare;
    EXPECT_EQ(tool("fontenc " + shellQuote(ttc + ",0"), &numbered), 0) << numbered;
    EXPECT_EQ(bare, numbered);
}

// The help of every command, and pdfhost's usage.
TEST(WyrtoolHelp, EveryCommandAndPdfhostTellTheirUsage)
{
    std::string said;
    ASSERT_EQ(tool("--help", &said), 0);
    EXPECT_NE(said.find("exit status: 0 done; 1"), std::string::npos) << said;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"compact", {"--quality 1..3", "--reduction 1..3", "a quarter", "--mask", "--layers", "--secure"}},
        {"jbig2", {"--huffman", "lossy", "exchanged"}},
        {"text", {"FILE.ttc,N", "face 0", "--subset", "--pdfa"}},
        {"fontenc", {"FILE.ttc,N"}},
        {"encrypt", {"grants no permissions", "modes"}},
        {"separate", {"--reduction 1..3"}},
        {"mmr", {"IN.pbm"}},
        {"modes", {"AES-256"}},
    };
    for (const auto& command : expected) {
        SCOPED_TRACE(command.first);
        ASSERT_EQ(tool(command.first + " --help", &said), 0) << said;
        EXPECT_NE(said.find("exit status"), std::string::npos) << said;
        for (const std::string& text : command.second)
            EXPECT_NE(said.find(text), std::string::npos) << text << " in " << said;
    }
    ASSERT_EQ(wyr_test::run(shellQuote(wyr_test::hostPath()) + " --help", &said), 0) << said;
    EXPECT_EQ(said.rfind("usage: pdfhost SCRIPT.lua", 0), 0u) << said;
}

} // namespace
