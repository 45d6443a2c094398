#include "Engine/DestinationFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t creationMode()
{
    // What open(2) would give a new file: 0666 less the process's umask, read from
    // /proc where it is shown (setting the mask to read it would race with other
    // threads of the host).
    unsigned mask = 0;
    bool known = false;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (!known && std::fgets(line, sizeof line, f) != nullptr)
            known = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
    }
    if (!known) {
        mask = ::umask(0);
        ::umask(static_cast<mode_t>(mask));
    }
    return 0666 & ~static_cast<mode_t>(mask);
}

// A name in folder that no file is likely to have; the callers retry on EEXIST.
std::string scratchName(const std::string& folder)
{
    static unsigned counter = 0;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    char text[64];
    std::snprintf(text, sizeof text, "/.wyr_PDF_%d_%lx_%u", static_cast<int>(::getpid()),
        static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec), ++counter);
    return folder + text;
}

// Keeps errno across the clean-up of a failure.
class SavedErrno {
public:
    SavedErrno() : value(errno) {}
    ~SavedErrno() { errno = value; }

private:
    int value;
};

} // namespace

DestinationFile::~DestinationFile()
{
    SavedErrno saved;
    discard();
}

bool DestinationFile::isRegularOrAbsent(const std::string& path)
{
    return destinationError(path) == 0;
}

int DestinationFile::destinationError(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    return S_ISREG(st.st_mode) ? 0 : EEXIST;
}

std::string DestinationFile::reasonText(int error)
{
    if (error == EEXIST) return "not a regular file";
    return std::strerror(error != 0 ? error : EIO);
}

bool DestinationFile::sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool DestinationFile::create(const std::string& path)
{
    discard();
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = EEXIST;
            return false;
        }
        mode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return false;
    } else {
        mode_ = creationMode();
    }

    const std::string folder = folderOf(path);
    // The file is unreadable by others while it is being written; it gets its final
    // permission bits when it is put in place.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a named one, exclusive and owner-only.
        std::string name = folder + "/.wyr_PDF_XXXXXX";
        fd_ = ::mkostemp(&name[0], O_CLOEXEC);
        if (fd_ < 0) return false;
        namedTemp_ = name;
    }
    path_ = path;
    return true;
}

bool DestinationFile::linkInPlace()
{
    if (!namedTemp_.empty()) {
        if (::rename(namedTemp_.c_str(), path_.c_str()) != 0) return false;
        namedTemp_.clear();
        return true;
    }
    // An unnamed file gets a scratch name first (linkat cannot replace a file), which
    // the rename then moves over the destination in one step.
    const std::string folder = folderOf(path_);
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string scratch = scratchName(folder);
        int linked = ::linkat(fd_, "", AT_FDCWD, scratch.c_str(), AT_EMPTY_PATH);
        // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; /proc names the file to anyone.
        if (linked != 0 && errno != EEXIST)
            linked = ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, scratch.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (::rename(scratch.c_str(), path_.c_str()) != 0) {
            SavedErrno saved;
            ::unlink(scratch.c_str());
            return false;
        }
        return true;
    }
    errno = EEXIST;
    return false;
}

bool DestinationFile::commit()
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // What lies under the name now must still be something we may replace.
    bool ok = isRegularOrAbsent(path_);
    if (!ok) errno = EEXIST;
    if (ok) {
        ::fchmod(fd_, mode_);
        ok = linkInPlace();
    }
    SavedErrno saved;
    if (!ok) {
        discard();
        return false;
    }
    ::close(fd_);
    fd_ = -1;
    return true;
}

void DestinationFile::discard()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!namedTemp_.empty()) ::unlink(namedTemp_.c_str());
    namedTemp_.clear();
}
