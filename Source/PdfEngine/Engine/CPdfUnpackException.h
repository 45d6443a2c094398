// CPdfUnpackException: why the image extractor refused a file.
#pragma once

#include <exception>
#include <string>

class CPdfUnpackException : public std::exception {
public:
    explicit CPdfUnpackException(const char* msg);
    ~CPdfUnpackException() override;
    const char* what() const noexcept override;

    std::string message;
};
