// DestinationFile: the name shows the earlier file until commit, then the finished
// one; nothing is left beside it either way; what is no regular file is refused.
#include "Engine/DestinationFile.h"

#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using wyr_test::TempDir;

std::set<std::string> entries(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

void writeAll(int fd, const std::string& bytes)
{
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

mode_t modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(DestinationFile, EarlierFileStaysUntilCommit)
{
    TempDir dir;
    const std::string dest = dir.file("out.pdf");
    wyr_test::writeFile(dest, "earlier");
    ASSERT_EQ(::chmod(dest.c_str(), 0640), 0);
    {
        DestinationFile file;
        ASSERT_TRUE(file.create(dest));
        writeAll(file.fd(), "new, unfinished");
        EXPECT_EQ(wyr_test::readFile(dest), "earlier");
        // Discarded when it goes out of scope without commit.
    }
    EXPECT_EQ(wyr_test::readFile(dest), "earlier");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"out.pdf"});

    DestinationFile file;
    ASSERT_TRUE(file.create(dest));
    writeAll(file.fd(), "finished");
    ASSERT_TRUE(file.commit());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(wyr_test::readFile(dest), "finished");
    EXPECT_EQ(modeOf(dest), 0640u);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"out.pdf"});
}

TEST(DestinationFile, NewFileGetsTheUsualModeAndAppearsOnlyAtCommit)
{
    TempDir dir;
    const std::string dest = dir.file("new.pdf");
    const mode_t mask = ::umask(022);
    DestinationFile file;
    ASSERT_TRUE(file.create(dest));
    writeAll(file.fd(), "bytes");
    EXPECT_FALSE(wyr_test::fileExists(dest));
    ASSERT_TRUE(file.commit());
    ::umask(mask);
    EXPECT_EQ(wyr_test::readFile(dest), "bytes");
    EXPECT_EQ(modeOf(dest), 0644u);
}

TEST(DestinationFile, WhatIsNoRegularFileIsRefused)
{
    TempDir dir;
    wyr_test::writeFile(dir.file("target"), "target");
    ASSERT_EQ(::symlink("target", dir.file("link").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // A device node of the test's own (as /dev/null) where one can be made.
    std::vector<std::string> paths = {dir.file("link"), dir.file("folder"), dir.file("fifo")};
    const std::string device = wyr_test::deviceNode(dir.path(), "null", 1, 3);
    if (!device.empty())
        paths.push_back(device);
    else
        std::cout << "device node case skipped: " << wyr_test::NO_DEVICE_NODE << "\n";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        DestinationFile file;
        errno = 0;
        EXPECT_FALSE(file.create(path));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_FALSE(DestinationFile::isRegularOrAbsent(path));
    }
    // A folder that does not exist gives the system's reason.
    DestinationFile file;
    EXPECT_FALSE(file.create(dir.file("missing/x.pdf")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(wyr_test::readFile(dir.file("target")), "target");
    EXPECT_TRUE(DestinationFile::sameFile(dir.file("link"), dir.file("./target")));
    EXPECT_FALSE(DestinationFile::sameFile(dir.file("target"), dir.file("missing")));
}

} // namespace
