#include "ObjectModel/SourceFile.h"

#include "ObjectModel/FileFunctions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

SourceFile::SourceFile(SourceFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), known_(other.known_), device_(other.device_),
      inode_(other.inode_), size_(other.size_)
{
    other.fd_ = -1;
    other.known_ = false;
}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        known_ = other.known_;
        device_ = other.device_;
        inode_ = other.inode_;
        size_ = other.size_;
        other.fd_ = -1;
        other.known_ = false;
    }
    return *this;
}

bool SourceFile::open(const std::string& path)
{
    close();
    path_ = path;
    known_ = false;
    struct stat st;
    fd_ = openRegularFile(path.c_str(), &st);
    if (fd_ < 0) return false;
    known_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    size_ = st.st_size;
    return true;
}

void SourceFile::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SourceFile::readAll(std::string& bytes) const
{
    if (fd_ < 0) return false;
    // One byte more than the file is asked for: a short read of a regular file that
    // reaches the size seen at the open is its end, so a file that has not changed
    // is read in one call.
    size_t want = static_cast<size_t>(size_ > 0 ? size_ : 0) + 1;
    size_t done = 0;
    for (;;) {
        if (bytes.capacity() < want) {
            // What the storage held before this read is not kept: it is given up
            // before the larger one is taken, so the two are never held at once. A
            // quarter more leaves room for the files that follow.
            if (done == 0) std::string().swap(bytes);
            std::string larger;
            larger.reserve(want + want / 4);
            larger.append(bytes, 0, done);
            bytes.swap(larger);
        }
        if (bytes.size() < want) bytes.resize(want);
        const ssize_t n = ::pread(fd_, &bytes[done], want - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return false;
        }
        done += static_cast<size_t>(n);
        if (n == 0) break;
        if (done < want) {
            // Short of the size seen at the open, the read was cut by the system (a
            // read moves at most about 2 GiB), not by the end: read on.
            if (done < static_cast<size_t>(size_ > 0 ? size_ : 0)) continue;
            break;
        }
        want = done + done / 2 + 65536; // the file has grown: read on to its end
    }
    bytes.resize(done);
    return true;
}
