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
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

const size_t NO_LIMIT = static_cast<size_t>(-1);

// Reads f to its end, or until more than limit bytes were read (false then). False
// on a read error (a short read that is not the end of the file): the caller must
// not take the bytes read so far for the whole file.
bool readAll(std::FILE* f, std::string& bytes, size_t limit = NO_LIMIT)
{
    char chunk[65536];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes.append(chunk, n);
        if (bytes.size() > limit) return false;
        if (n < sizeof chunk) return std::ferror(f) == 0;
    }
}

// The file read whole into a malloc'ed buffer; f is already open.
int readOpenFile(std::FILE* f, unsigned char** data, unsigned int* size, size_t limit = NO_LIMIT)
{
    std::string bytes;
    if (!readAll(f, bytes, limit) || bytes.size() > UINT_MAX) return 1;
    // malloc(0) may answer null; one spare byte keeps the result a real buffer.
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
    if (buffer == nullptr) return 1;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    *data = buffer;
    *size = static_cast<unsigned int>(bytes.size());
    return 0;
}

std::string bufferToString(int result, unsigned char* data, unsigned int size)
{
    if (result != 0) return std::string();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::free(data);
    return bytes;
}

} // namespace

int openRegularFile(const char* path)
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

bool fileOpensForReading(const std::string& path)
{
    File f(fopenRegular(path.c_str()));
    return static_cast<bool>(f);
}

std::string ReadText(const std::string& path)
{
    File f(fopenRegular(path.c_str()));
    if (!f) return std::string();
    std::string text;
    if (!readAll(f.get(), text)) return std::string();
    return text;
}

int readFile(const char* path, unsigned char** data, unsigned int* size)
{
    File f(fopenRegular(path));
    if (!f) return 1;
    return readOpenFile(f.get(), data, size);
}

int readFile(const wchar_t* path, unsigned char** data, unsigned int* size)
{
    const std::string utf8 = UtfConverter::Utf8Text(path);
    File f(fopenRegular(utf8.c_str()));
    if (!f) {
        std::fprintf(stderr, "%s, desired file %s, errno - %i", "bad : open() fails", utf8.c_str(), errno);
        return 1;
    }
    return readOpenFile(f.get(), data, size);
}

std::string ReadImage(const std::string& path)
{
    unsigned char* data = nullptr;
    unsigned int size = 0;
    int result = readFile(path.c_str(), &data, &size);
    return bufferToString(result, data, size);
}

std::string ReadImage(const std::wstring& path)
{
    unsigned char* data = nullptr;
    unsigned int size = 0;
    int result = readFile(path.c_str(), &data, &size);
    return bufferToString(result, data, size);
}

std::string ReadImage(const std::wstring& path, size_t limit)
{
    File f(fopenRegular(UtfConverter::Utf8Text(path).c_str()));
    if (!f) return std::string();
    unsigned char* data = nullptr;
    unsigned int size = 0;
    int result = readOpenFile(f.get(), &data, &size, limit);
    return bufferToString(result, data, size);
}
