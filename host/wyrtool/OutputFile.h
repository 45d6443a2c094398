// OutputFile: a file a wyrtool command writes, which appears under its name only when
// the command succeeds. The data goes to a private temporary file beside the
// destination (mode 0600, created exclusively); commit() closes it, checking the
// write, and renames it into place; a file that was not committed is removed when the
// object goes, so a failed command leaves nothing half-written (and an existing file
// of that name untouched).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace wyrtool {

class OutputFile {
public:
    explicit OutputFile(const std::string& path) : path_(path)
    {
        std::vector<char> name(path.begin(), path.end());
        const char suffix[] = ".partXXXXXX";
        name.insert(name.end(), suffix, suffix + sizeof suffix);
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            error_ = "cannot create " + path + ": " + std::strerror(errno);
            return;
        }
        temp_ = name.data();
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            error_ = "cannot create " + path + ": " + std::strerror(errno);
            ::close(fd);
            discard();
        }
    }

    ~OutputFile()
    {
        if (file_ != nullptr) std::fclose(file_);
        discard();
    }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    std::FILE* file() const { return file_; }
    const std::string& path() const { return path_; }
    // Why the file could not be created or committed.
    const std::string& error() const { return error_; }

    bool write(const std::string& bytes)
    {
        if (file_ == nullptr) return false;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }

    // Closes the file, checking that everything reached it; false (and the file
    // removed) when something did not.
    bool close()
    {
        if (file_ == nullptr) return !temp_.empty(); // already closed, or never created
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
        const int err = errno;
        const bool closedOk = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed || !closedOk) {
            error_ = "cannot write " + path_ + ": " + std::strerror(flushed ? errno : err);
            discard();
            return false;
        }
        // mkstemp made the file private; give it the mode a new file of the user gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp_.c_str(), 0666 & ~mask);
        return true;
    }

    // Closes the file and moves it to its name.
    bool commit()
    {
        if (!close()) return false;
        if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
            error_ = "cannot write " + path_ + ": " + std::strerror(errno);
            discard();
            return false;
        }
        temp_.clear();
        return true;
    }

private:
    void discard()
    {
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }

    std::string path_;
    std::string temp_;
    std::string error_;
    std::FILE* file_ = nullptr;
};

} // namespace wyrtool
