// InputFiles: the files a wyrtool command reads. Each is opened once as a regular
// file, checked on the open descriptor (a FIFO, a device or a folder is refused at
// once, without waiting for a writer), and stays known by its device and inode, so
// that no output of the command is written over one of them.
#pragma once

#include "ObjectModel/SourceFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

namespace wyrtool {

class InputFiles {
public:
    // Opens path for reading; null, with the reason in *why ("cannot open PATH: ..."
    // or "PATH is not a regular file (...)"), when it cannot.
    SourceFile* open(const std::string& path, std::string* why)
    {
        files_.emplace_back();
        if (files_.back().open(path)) return &files_.back();
        const int error = errno;
        files_.pop_back();
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            *why = path + " is not a regular file (" + kindOf(st.st_mode) + ")";
        else
            *why = "cannot open " + path + ": " + std::strerror(error);
        return nullptr;
    }

    // Opens path to check it, and closes it again: the library opens it by its path
    // later. The file stays known by its identity.
    bool check(const std::string& path, std::string* why)
    {
        SourceFile* file = open(path, why);
        if (file == nullptr) return false;
        file->close();
        return true;
    }

    // True when the file st describes is one of the inputs (same device and inode).
    bool holds(const struct stat& st) const
    {
        for (const SourceFile& f : files_)
            if (f.sameFileAs(st.st_dev, st.st_ino)) return true;
        return false;
    }

    // What a file of this mode is, for a message.
    static const char* kindOf(mode_t mode)
    {
        if (S_ISDIR(mode)) return "a folder";
        if (S_ISFIFO(mode)) return "a FIFO";
        if (S_ISCHR(mode)) return "a character device";
        if (S_ISBLK(mode)) return "a block device";
        if (S_ISSOCK(mode)) return "a socket";
        if (S_ISLNK(mode)) return "a symbolic link";
        return "not a file";
    }

private:
    std::deque<SourceFile> files_; // a deque: the addresses handed out stay valid
};

// The file a font argument names: the argument itself when something of that name
// exists, FILE.ttc for face N of a collection (FILE.ttc,N) when that exists; "" when
// neither does (a standard font's name, or a file that is not there).
inline std::string fontFile(const std::string& font)
{
    struct stat st;
    if (::stat(font.c_str(), &st) == 0 || errno != ENOENT) return font;
    const size_t at = font.rfind(".ttc,");
    if (at == std::string::npos || at + 5 == font.size()
        || font.find_first_not_of("0123456789", at + 5) != std::string::npos)
        return "";
    const std::string file = font.substr(0, at + 4);
    return ::stat(file.c_str(), &st) == 0 || errno != ENOENT ? file : "";
}

// The name the library is given for a font argument: the library names every face
// of a collection by its number (FILE.ttc,N), so a bare collection path is its first
// face, FILE.ttc,0; any other argument as it stands.
inline std::string libraryFontName(const std::string& font)
{
    const size_t n = font.size();
    return n > 4 && font.compare(n - 4, 4, ".ttc") == 0 ? font + ",0" : font;
}

} // namespace wyrtool
