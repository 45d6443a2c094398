// DestinationFile: a file written under a temporary identity in its destination's
// folder and put in place under its name only when it is complete.
//
// The data goes to an unnamed file (O_TMPFILE) or, where the file system has none,
// to a named file of mode 0600 beside the destination. commit() links it under the
// destination's name in one rename, so the name shows either the earlier file or
// the finished one: a failure, a cancellation or a killed process leaves what was
// there before. Without commit() the temporary data is discarded.
#pragma once

#include <sys/types.h>

#include <string>

class DestinationFile {
public:
    DestinationFile() = default;
    // Discards the data when it was not committed.
    ~DestinationFile();
    DestinationFile(const DestinationFile&) = delete;
    DestinationFile& operator=(const DestinationFile&) = delete;

    // Prepares a new file for path. False, with errno set, when the destination
    // exists and is not a regular file (a folder, a device, a FIFO, a symbolic link:
    // EEXIST), or the temporary file cannot be made in its folder. Whatever was open
    // before is discarded first.
    bool create(const std::string& path);
    // The descriptor to write to; -1 when nothing is open.
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Puts the written file in place under the destination's name, replacing the
    // regular file there (whose permission bits it takes over). False, with errno
    // set, when it cannot; the destination is then left as it was and the data is
    // discarded.
    bool commit();
    // Drops the temporary data; the destination is not touched.
    void discard();

    // True when the destination does not exist or is a regular file (not followed
    // through a symbolic link).
    static bool isRegularOrAbsent(const std::string& path);
    // 0 when path can be a destination (as isRegularOrAbsent); otherwise why not:
    // EEXIST when it exists and is not a regular file, or the error of looking it
    // up (ENAMETOOLONG, EACCES, ENOTDIR, ELOOP, ...).
    static int destinationError(const std::string& path);
    // What an error of destinationError, create() or commit() means for a
    // destination: "not a regular file" for EEXIST, the system's text otherwise.
    static std::string reasonText(int error);
    // True when both paths name one existing file (same device and inode).
    static bool sameFile(const std::string& a, const std::string& b);

private:
    bool linkInPlace();

    int fd_ = -1;
    std::string path_;      // the destination
    std::string namedTemp_; // the temporary file's name, when it has one
    mode_t mode_ = 0;       // permission bits the finished file gets
};
