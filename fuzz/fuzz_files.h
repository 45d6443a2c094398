// Files for the fuzz entries whose code under test takes paths: the input written to
// a temporary file or into a folder of the entry's own, what the code wrote read
// back, and the folder removed again. A failure of the machine's own (no room left
// in /tmp) stops the run: it would say nothing about the input.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace wyr_fuzz {

inline void writeAll(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
}

// Writes the bytes to path, created or emptied first.
inline void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    writeAll(fd, data, size);
    ::close(fd);
}

// A new file /tmp/<stem>XXXXXX holding the bytes; its path.
inline std::string tempFile(const std::string& stem, const uint8_t* data, size_t size)
{
    std::string name = "/tmp/" + stem + "XXXXXX";
    const int fd = ::mkstemp(&name[0]);
    if (fd < 0) std::abort();
    writeAll(fd, data, size);
    ::close(fd);
    return name;
}

// A new folder /tmp/<stem>XXXXXX; its path.
inline std::string tempFolder(const std::string& stem)
{
    std::string name = "/tmp/" + stem + "XXXXXX";
    if (::mkdtemp(&name[0]) == nullptr) std::abort();
    return name;
}

// The whole file; "" and false in *exists when it cannot be opened.
inline std::string readFile(const std::string& path, bool* exists = nullptr)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (exists != nullptr) *exists = f != nullptr;
    if (f == nullptr) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// The names in dir ("." and ".." left out), sorted.
inline std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Removes dir with everything below it (symbolic links are removed, not followed).
inline void removeFolder(const std::string& dir)
{
    for (const std::string& name : namesIn(dir)) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            removeFolder(path);
        else
            ::unlink(path.c_str());
    }
    ::rmdir(dir.c_str());
}

} // namespace wyr_fuzz
