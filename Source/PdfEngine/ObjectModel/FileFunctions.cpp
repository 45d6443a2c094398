#include "ObjectModel/FileFunctions.h"

#include "ObjectModel/UtfConverter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {

const size_t NO_LIMIT = static_cast<size_t>(-1);

// Closes a descriptor when it goes out of scope.
class OpenFd {
public:
    explicit OpenFd(int d) : fd(d) {}
    ~OpenFd()
    {
        if (fd >= 0) ::close(fd);
    }
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// The whole file read by readWholeFile into a malloc'ed buffer.
int readIntoMallocBuffer(int fd, unsigned char** data, unsigned int* size)
{
    std::string bytes;
    if (!readWholeFile(fd, bytes, UINT_MAX)) return 1;
    // malloc(0) may answer null; one spare byte keeps the result a real buffer.
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
    if (buffer == nullptr) return 1;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    *data = buffer;
    *size = static_cast<unsigned int>(bytes.size());
    return 0;
}

void reportOpenFailure(const std::string& utf8Path, int error)
{
    std::fprintf(stderr, "%s, desired file %s, errno - %i", "bad : open() fails", utf8Path.c_str(), error);
}

} // namespace

int openRegularFile(const char* path, struct stat* info)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer; the flag is
    // dropped again once the descriptor is known to be a regular file.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (info != nullptr) *info = st;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* fopenRegular(const char* path)
{
    const int fd = openRegularFile(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

bool readWholeFile(int fd, std::string& bytes, size_t limit)
{
    bytes.clear();
    size_t expected = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at < st.st_size) expected = static_cast<size_t>(st.st_size - at);
    }
    if (expected > limit) return false;
    // One byte more than the file holds, so that the read that meets its end needs
    // no larger buffer; a file that grew since fstat makes the buffer grow.
    std::string buffer(expected + 1, '\0');
    const size_t most = limit < NO_LIMIT ? limit + 1 : limit;
    size_t done = 0;
    for (;;) {
        if (done == buffer.size()) {
            if (done >= most) return false;
            buffer.resize(done + std::min(most - done, std::max<size_t>(done / 2, 65536)));
        }
        const ssize_t n = ::read(fd, &buffer[done], buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > limit) return false;
    buffer.resize(done);
    bytes.swap(buffer);
    return true;
}

bool readWholeFile(const std::wstring& path, std::string& bytes, size_t limit, bool report)
{
    bytes.clear();
    const std::string utf8 = UtfConverter::Utf8Text(path);
    OpenFd fd(openRegularFile(utf8.c_str()));
    if (fd.get() < 0) {
        if (report) reportOpenFailure(utf8, errno);
        return false;
    }
    return readWholeFile(fd.get(), bytes, limit);
}

bool fileOpensForReading(const std::string& path)
{
    OpenFd fd(openRegularFile(path.c_str()));
    return fd.get() >= 0;
}

std::string ReadText(const std::string& path)
{
    OpenFd fd(openRegularFile(path.c_str()));
    std::string text;
    if (fd.get() < 0 || !readWholeFile(fd.get(), text, NO_LIMIT)) return std::string();
    return text;
}

int readFile(const char* path, unsigned char** data, unsigned int* size)
{
    OpenFd fd(openRegularFile(path));
    if (fd.get() < 0) return 1;
    return readIntoMallocBuffer(fd.get(), data, size);
}

int readFile(const wchar_t* path, unsigned char** data, unsigned int* size)
{
    const std::string utf8 = UtfConverter::Utf8Text(path);
    OpenFd fd(openRegularFile(utf8.c_str()));
    if (fd.get() < 0) {
        reportOpenFailure(utf8, errno);
        return 1;
    }
    return readIntoMallocBuffer(fd.get(), data, size);
}

std::string ReadImage(const std::string& path)
{
    OpenFd fd(openRegularFile(path.c_str()));
    std::string bytes;
    if (fd.get() < 0 || !readWholeFile(fd.get(), bytes, UINT_MAX)) return std::string();
    return bytes;
}

std::string ReadImage(const std::wstring& path)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, UINT_MAX, true)) return std::string();
    return bytes;
}

std::string ReadImage(const std::wstring& path, size_t limit)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, limit, false)) return std::string();
    return bytes;
}
