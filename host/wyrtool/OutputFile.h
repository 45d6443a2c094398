// OutputFile: a file a wyrtool command writes, which appears under its name only when
// the command succeeds. The data goes to the library's DestinationFile (an unnamed
// file in the destination's folder, so that even a killed process leaves nothing);
// commit() checks every write and puts the file in place in one rename, with the
// mode a new file of the user gets, or the mode of the regular file it replaces. A
// file that was not committed is dropped when the object goes, and whatever was at
// its name before stays as it was.
#pragma once

#include "InputFiles.h"

#include "Engine/DestinationFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace wyrtool {

class OutputFile {
public:
    // Why path may not be written by a command that reads inputs: "" when it may (it
    // does not exist, or it is a regular file that is none of the inputs). A symbolic
    // link is not followed: it is refused like every other thing that is not a
    // regular file.
    static std::string refusal(const std::string& path, const InputFiles& inputs)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return std::string();
        if (!S_ISREG(st.st_mode))
            return "will not write " + path + ": it is " + InputFiles::kindOf(st.st_mode)
                + ", not a regular file";
        if (inputs.holds(st)) return "will not write " + path + ": it is one of the inputs";
        return std::string();
    }

    // True when a and b name one destination: the same existing file, or the same
    // name in the same folder.
    static bool sameDestination(const std::string& a, const std::string& b)
    {
        struct stat sa, sb;
        if (::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0)
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
        return canonical(a) == canonical(b);
    }

    explicit OutputFile(const std::string& path) : path_(path)
    {
        if (!destination_.create(path)) {
            error_ = "cannot create " + path + ": " + std::strerror(errno);
            return;
        }
        const int fd = ::dup(destination_.fd());
        file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (file_ == nullptr) {
            error_ = "cannot create " + path + ": " + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            destination_.discard();
        }
    }

    ~OutputFile()
    {
        if (file_ != nullptr) std::fclose(file_);
    }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    std::FILE* file() const { return file_; }
    const std::string& path() const { return path_; }
    // Why the file could not be created, written or put in place.
    const std::string& error() const { return error_; }

    bool write(const void* data, size_t size)
    {
        if (file_ == nullptr) return false;
        if (std::fwrite(data, 1, size, file_) == size) return true;
        failed();
        return false;
    }
    bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }

    // Checks that everything written reached the file; false (and the data dropped)
    // when something did not. Nothing can be written after it.
    bool close()
    {
        if (file_ == nullptr) return destination_.isOpen();
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
        const int error = errno;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed || !closed) {
            errno = flushed ? errno : error;
            failed();
            return false;
        }
        return true;
    }

    // Closes the file and puts it in place under its name.
    bool commit()
    {
        if (!close()) return false;
        if (!destination_.commit()) {
            failed();
            return false;
        }
        return true;
    }

private:
    void failed()
    {
        if (error_.empty()) error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        destination_.discard();
    }

    // The path with its folder resolved (the name itself need not exist).
    static std::string canonical(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        char resolved[PATH_MAX];
        if (::realpath(folder.c_str(), resolved) == nullptr) return path;
        return std::string(resolved) + "/" + name;
    }

    std::string path_;
    std::string error_;
    DestinationFile destination_;
    std::FILE* file_ = nullptr;
};

} // namespace wyrtool
