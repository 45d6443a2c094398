// SourceFile: one descriptor per input file, the whole file read into storage the
// caller reuses, files that change after they were opened, and what is refused.
#include "ObjectModel/SourceFile.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>

namespace {

using wyr_test::TempDir;

std::string patterned(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 131 + i / 4096);
    return s;
}

} // namespace

// Every size is read whole, into the storage the buffer already has when it is large
// enough: a page after the largest needs no new memory.
TEST(SourceFile, ReadsTheWholeFileIntoReusedStorage)
{
    TempDir dir;
    std::string buffer;
    buffer.reserve(1 << 20);
    const char* storage = buffer.data();
    for (const size_t size : {size_t(0), size_t(1), size_t(65536), size_t(300001), size_t(1 << 20) - 1}) {
        SCOPED_TRACE(size);
        const std::string path = dir.file("f" + std::to_string(size));
        const std::string bytes = patterned(size);
        wyr_test::writeFile(path, bytes);
        SourceFile file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.readAll(buffer));
        EXPECT_TRUE(buffer == bytes);
        EXPECT_EQ(buffer.data(), storage);
        // A second read gives the same bytes (the reads do not move the descriptor).
        std::string again;
        ASSERT_TRUE(file.readAll(again));
        EXPECT_TRUE(again == bytes);
    }
}

// The size seen at the open is only a guess: a file that grew or shrank since is
// read as it is now, to its end.
TEST(SourceFile, FileChangedAfterTheOpenIsReadAsItIsNow)
{
    TempDir dir;
    const std::string path = dir.file("changing");
    wyr_test::writeFile(path, patterned(5000));
    SourceFile file;
    ASSERT_TRUE(file.open(path));
    std::string grown = patterned(5000) + patterned(400000);
    wyr_test::writeFile(path, grown);
    std::string bytes;
    ASSERT_TRUE(file.readAll(bytes));
    EXPECT_TRUE(bytes == grown);
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    ASSERT_TRUE(file.readAll(bytes));
    EXPECT_TRUE(bytes == grown.substr(0, 10));
}

TEST(SourceFile, RefusedFilesClosedAndMovedSources)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.file("missing"), dir.path(), fifo}) {
        SCOPED_TRACE(path);
        SourceFile file;
        EXPECT_FALSE(file.open(path));
        EXPECT_FALSE(file.isOpen());
        std::string bytes = "left";
        EXPECT_FALSE(file.readAll(bytes));
    }

    const std::string path = dir.file("f");
    wyr_test::writeFile(path, "bytes");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    SourceFile first;
    ASSERT_TRUE(first.open(path));
    const int fd = first.fd();
    SourceFile moved(std::move(first));
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(moved.fd(), fd);
    SourceFile assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.fd(), fd);
    EXPECT_EQ(assigned.path(), path);
    // Closed, it still knows which file it was.
    assigned.close();
    EXPECT_FALSE(assigned.isOpen());
    EXPECT_TRUE(assigned.sameFileAs(st.st_dev, st.st_ino));
    EXPECT_FALSE(assigned.sameFileAs(st.st_dev, st.st_ino + 1));
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // closed once, by the last holder
}
