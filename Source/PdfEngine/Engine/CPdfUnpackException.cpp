#include "Engine/CPdfUnpackException.h"

CPdfUnpackException::CPdfUnpackException(const char* msg) : message(msg != nullptr ? msg : "") {}

CPdfUnpackException::~CPdfUnpackException() = default;

const char* CPdfUnpackException::what() const noexcept
{
    return message.c_str();
}
