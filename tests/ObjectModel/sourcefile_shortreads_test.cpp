// SourceFile::readAll when the system hands over less than was asked for before the
// end of the file: Linux moves at most 0x7ffff000 bytes in one read, so a file of
// more than 2 GiB always comes in several. This executable defines pread itself
// (calls from the linked library resolve to it); while a cap is set it moves at most
// that many bytes per call, as the kernel does for a large file.
#include "ObjectModel/SourceFile.h"

#include "TestSupport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace {

size_t readCap = 0; // 0: reads as the C library's

} // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static const Pread realPread = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
    if (readCap != 0 && size > readCap) size = readCap;
    return realPread(fd, buffer, size, offset);
}

namespace {

std::string patterned(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 131 + i / 4096);
    return s;
}

struct ReadCap {
    explicit ReadCap(size_t cap) { readCap = cap; }
    ~ReadCap() { readCap = 0; }
};

} // namespace

// A short read before the size the file had at the open is not its end: the rest is
// read on, whatever the cap (one that splits the file evenly, one that does not).
TEST(SourceFileShortReads, FileComesInPiecesAndIsReadWhole)
{
    wyr_test::TempDir dir;
    const std::string path = dir.file("large");
    const std::string bytes = patterned(300001);
    wyr_test::writeFile(path, bytes);
    for (const size_t cap : {size_t(4096), size_t(100000), size_t(300001)}) {
        SCOPED_TRACE(cap);
        SourceFile file;
        ASSERT_TRUE(file.open(path));
        std::string read;
        ReadCap limit(cap);
        ASSERT_TRUE(file.readAll(read));
        EXPECT_EQ(read.size(), bytes.size());
        EXPECT_TRUE(read == bytes);
    }
}
