// StderrCapture: what the library writes to standard error while one of its steps
// runs (libjpeg's and OpenJPEG's messages, the coders' reasons, the text of a
// standard exception), held back so that a command that fails reports it in its own
// one line instead of after the library's lines.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace wyrtool {

class StderrCapture {
public:
    // Standard error goes to an unnamed temporary file until finish(); when none can
    // be made it stays where it was (the messages then show as they come).
    StderrCapture()
    {
        std::fflush(stderr);
        std::FILE* file = std::tmpfile();
        if (file == nullptr) return;
        saved_ = ::dup(STDERR_FILENO);
        if (saved_ < 0 || ::dup2(::fileno(file), STDERR_FILENO) < 0) {
            if (saved_ >= 0) ::close(saved_);
            saved_ = -1;
            std::fclose(file);
            return;
        }
        file_ = file;
    }

    ~StderrCapture() { finish(); }

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Gives standard error back; returns what was written meanwhile, its lines
    // trimmed and joined by "; " on one line (the first 2000 bytes).
    std::string finish()
    {
        if (file_ == nullptr) return text_;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::rewind(file_);
        char buffer[2000];
        const size_t n = std::fread(buffer, 1, sizeof buffer, file_);
        std::fclose(file_);
        file_ = nullptr;
        std::string line;
        for (size_t i = 0; i <= n; ++i) {
            if (i < n && buffer[i] != '\n' && buffer[i] != '\r') {
                line.push_back(buffer[i]);
                continue;
            }
            const size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos) {
                const size_t last = line.find_last_not_of(" \t");
                text_ += (text_.empty() ? "" : "; ") + line.substr(first, last - first + 1);
            }
            line.clear();
        }
        return text_;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

// Runs step, a library call that answers a result code, with its messages held
// back: *said receives them.
template <typename Step>
int heldBack(Step step, std::string* said)
{
    StderrCapture capture;
    const int result = step();
    *said = capture.finish();
    return result;
}

// The reason a failed library step gives: what it wrote to standard error and the
// failure it recorded, each once.
inline std::string libraryReason(const std::string& written, const std::string& recorded)
{
    if (recorded.empty() || written.find(recorded) != std::string::npos) return written;
    if (written.empty() || recorded.find(written) != std::string::npos) return recorded;
    return written + "; " + recorded;
}

} // namespace wyrtool
