// SourceFile: one input file, opened once for reading and read whole into a buffer
// the caller owns, so that a page image is opened, checked, sniffed, parsed and
// embedded through the one descriptor.
#pragma once

#include <sys/types.h>

#include <string>

class SourceFile {
public:
    SourceFile() = default;
    ~SourceFile() { close(); }
    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&& other) noexcept;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens path for reading when it is a regular file (openRegularFile), closing
    // what was open before. False, with errno set, when it cannot.
    bool open(const std::string& path);
    // Closes the descriptor; path and identity stay known.
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The file's device and inode as they were when it was opened.
    bool sameFileAs(dev_t device, ino_t inode) const
    {
        return known_ && device_ == device && inode_ == inode;
    }

    // The whole file from its first byte to its end, read into bytes (its storage is
    // reused; what it held is lost). The size seen when the file was opened is only
    // the first guess: a file that grew or shrank since is read to its end as it is
    // now. False when nothing is open or a read fails (bytes then hold no file).
    bool readAll(std::string& bytes) const;

private:
    int fd_ = -1;
    std::string path_;
    bool known_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t size_ = 0;
};
