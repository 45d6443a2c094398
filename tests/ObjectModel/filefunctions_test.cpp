#include "ObjectModel/FileFunctions.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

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

// Bytes no text reader would keep: every byte value, NUL included.
std::string binaryBytes(size_t n)
{
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

TEST(ReadWholeFile, FromTheDescriptorsPositionWithinTheLimit)
{
    TempDir dir;
    const std::string bytes = binaryBytes(300000);
    wyr_test::writeFile(dir.file("f.bin"), bytes);
    const int fd = openRegularFile(dir.file("f.bin").c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 10, SEEK_SET), 10);
    std::string got = "earlier contents";
    EXPECT_TRUE(readWholeFile(fd, got, bytes.size()));
    EXPECT_EQ(got, bytes.substr(10));
    ::close(fd);

    const std::string narrow = dir.file("f.bin");
    const std::wstring wide(narrow.begin(), narrow.end());
    struct Case {
        size_t limit;
        bool read;
    } cases[] = {{bytes.size(), true}, {bytes.size() + 1, true}, {bytes.size() - 1, false}, {0, false}};
    for (const Case& c : cases) {
        got = "earlier contents";
        EXPECT_EQ(readWholeFile(wide, got, c.limit, true), c.read) << c.limit;
        EXPECT_EQ(got, c.read ? bytes : std::string()) << c.limit;
    }
}

// A descriptor whose size fstat does not know (a pipe; a file growing while it is
// read looks the same past its first size) is read to its end, within the limit.
TEST(ReadWholeFile, DataBeyondTheFirstSizeIsReadToItsEnd)
{
    const std::string bytes = binaryBytes(700000);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(ends[1]);
    });
    std::string got;
    EXPECT_TRUE(readWholeFile(ends[0], got, static_cast<size_t>(-1)));
    writer.join();
    ::close(ends[0]);
    EXPECT_EQ(got, bytes);

    // Within one pipe buffer, so that the writer never waits: one byte over the
    // limit fails, and leaves nothing.
    for (const size_t limit : {size_t(5000), size_t(4999)}) {
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], bytes.data(), 5000), 5000);
        ::close(ends[1]);
        got = "x";
        EXPECT_EQ(readWholeFile(ends[0], got, limit), limit == 5000) << limit;
        EXPECT_EQ(got, limit == 5000 ? bytes.substr(0, 5000) : std::string()) << limit;
        ::close(ends[0]);
    }
}

TEST(ReadWholeFile, WhatIsNoRegularFileIsRefusedAndReportedOnRequest)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string fifoPath = dir.file("fifo"), missingPath = dir.file("missing");
    const std::wstring fifo(fifoPath.begin(), fifoPath.end());
    const std::wstring missing(missingPath.begin(), missingPath.end());
    std::string got = "x";
    // A FIFO without a writer would block an ordinary open for ever.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readWholeFile(fifo, got, 100, false));
    EXPECT_FALSE(readWholeFile(missing, got, 100, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(got, "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readWholeFile(missing, got, 100, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "bad : open() fails, desired file " + missingPath + ", errno - 2");
}

} // namespace
