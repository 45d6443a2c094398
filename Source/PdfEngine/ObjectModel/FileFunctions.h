// Whole-file reading: as text, into a malloc'ed buffer, or into a narrow string of
// bytes. None of these keeps state or throws; failures show in the result.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct stat;

// Opens path for reading only when it is a regular file, checked on the open
// descriptor: a FIFO or a device (a pipe that never ends, /dev/zero) is refused
// without blocking. -1 with errno set (EINVAL for a file that is not regular).
// info, when given, receives the file's status as the check saw it.
int openRegularFile(const char* path, struct stat* info = nullptr);
// The same as a stdio stream ("rb"); null with errno set.
std::FILE* fopenRegular(const char* path);

// The whole file opened as text ("r"), byte for byte; "" when it cannot be opened or
// read.
std::string ReadText(const std::string& path);

// 0: the file (opened "rb") was read whole; *data receives a new buffer allocated
// with malloc (the caller frees it with free) and *size its byte count.
// 1: the file cannot be opened or read, or is larger than an unsigned int can
// count; *data and *size are left untouched.
int readFile(const char* path, unsigned char** data, unsigned int* size);
// The same with a wide path (converted to UTF-8 up to its first NUL). When the file
// cannot be opened it also writes "bad : open() fails, desired file <path>, errno - <n>"
// to standard error, without a line end.
int readFile(const wchar_t* path, unsigned char** data, unsigned int* size);

// Reads the whole of the open file fd, from its current position, into bytes (which
// it replaces): one buffer sized by fstat, filled in place, so the bytes are read
// once and never copied; a file that grows meanwhile is read to its end. False on a
// read error, or when the file holds more than limit bytes (at most limit + 1 are
// read); bytes is then left empty.
bool readWholeFile(int fd, std::string& bytes, size_t limit);
// The same by path, opened as by openRegularFile (so a FIFO or a device is refused).
// With report, a file that cannot be opened is named on standard error as by the
// wide readFile.
bool readWholeFile(const std::wstring& path, std::string& bytes, size_t limit, bool report);

// The file can be opened for reading (as a binary file).
bool fileOpensForReading(const std::string& path);

// The whole file through readFile; "" when it cannot be read or is empty.
std::string ReadImage(const std::string& path);
std::string ReadImage(const std::wstring& path);
// The same, "" also for a file of more than limit bytes (only limit + 1 are read).
std::string ReadImage(const std::wstring& path, size_t limit);

// Only regular files are read by any of these.
