#include "ObjectModel/FileFunctions.h"

#include "TestSupport.h"

#include <cstdlib>
#include <cstring>

namespace {

using wyr_test::TempDir;

const unsigned char SENTINEL_BYTE = 0xAB;

TEST(ReadFile, WholeFileIntoMallocBuffer)
{
    TempDir dir;
    // Bytes that a text-mode or C-string reader would damage: NUL, CR LF, 0xFF, and
    // more than one read chunk.
    std::string bytes("a\0b\r\n\xff", 6);
    bytes += std::string(200000, 'x');
    wyr_test::writeFile(dir.file("f.bin"), bytes);

    unsigned char* data = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(readFile(dir.file("f.bin").c_str(), &data, &size), 0);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::memcmp(data, bytes.data(), size), 0);
    std::free(data);

    const std::string narrow = dir.file("f.bin");
    std::wstring wide(narrow.begin(), narrow.end());
    data = nullptr;
    ASSERT_EQ(readFile(wide.c_str(), &data, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), bytes);
    std::free(data);

    EXPECT_EQ(ReadImage(dir.file("f.bin")), bytes);
    EXPECT_EQ(ReadImage(wide), bytes);
    EXPECT_EQ(ReadText(dir.file("f.bin")), bytes);
}

TEST(ReadFile, EmptyFileIsReadButGivesNoImage)
{
    TempDir dir;
    wyr_test::writeFile(dir.file("empty"), "");
    unsigned char* data = nullptr;
    unsigned int size = 77;
    ASSERT_EQ(readFile(dir.file("empty").c_str(), &data, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(data, nullptr);
    std::free(data);
    EXPECT_EQ(ReadImage(dir.file("empty")), "");
    EXPECT_EQ(ReadText(dir.file("empty")), "");
}

// A missing file and a file that opens but cannot be read (a folder: fopen succeeds,
// fread fails with EISDIR) both fail without touching the outputs.
TEST(ReadFile, MissingOrUnreadableFileFailsWithOutputsUntouched)
{
    TempDir dir;
    for (const std::string& path : {dir.file("missing"), dir.path()}) {
        SCOPED_TRACE(path);
        unsigned char sentinel = SENTINEL_BYTE;
        unsigned char* data = &sentinel;
        unsigned int size = 1234;
        EXPECT_EQ(readFile(path.c_str(), &data, &size), 1);
        EXPECT_EQ(data, &sentinel);
        EXPECT_EQ(size, 1234u);
        std::wstring wide(path.begin(), path.end());
        EXPECT_EQ(readFile(wide.c_str(), &data, &size), 1);
        EXPECT_EQ(data, &sentinel);
        EXPECT_EQ(size, 1234u);
        EXPECT_EQ(ReadImage(path), "");
        EXPECT_EQ(ReadImage(wide), "");
        EXPECT_EQ(ReadText(path), "");
    }
}

TEST(ReadFile, WidePathIsConvertedToUtf8AndTheFailureIsReported)
{
    TempDir dir;
    const std::string utf8Name = dir.file("\xc3\xa9t\xc3\xa9.jpg"); // "été.jpg"
    wyr_test::writeFile(utf8Name, "jpeg bytes");
    std::wstring wide(dir.path().begin(), dir.path().end());
    wide += L"/\u00e9t\u00e9.jpg";
    EXPECT_EQ(ReadImage(wide), "jpeg bytes");

    std::wstring missing(dir.path().begin(), dir.path().end());
    missing += L"/\u00e9-missing";
    unsigned char* data = nullptr;
    unsigned int size = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(readFile(missing.c_str(), &data, &size), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "bad : open() fails, desired file " + dir.path() + "/\xc3\xa9-missing, errno - 2");
}

} // namespace
