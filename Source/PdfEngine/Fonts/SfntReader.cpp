#include "Fonts/SfntReader.h"

#include <algorithm>
#include <cstdint>

void SfntReader::need(int n) const
{
    if (cursor_ < 0 || cursor_ > size() || size() - cursor_ < n) throw "EOF";
}

void SfntReader::skip(int n)
{
    if (n <= 0) return;
    if (cursor_ >= size() || n > size() - cursor_)
        cursor_ = cursor_ > size() ? cursor_ : size();
    else
        cursor_ += n;
}

int SfntReader::get1Byte()
{
    if (cursor_ < 0 || cursor_ >= size()) return -1;
    return static_cast<unsigned char>((*data_)[cursor_++]);
}

int SfntReader::readU_Byte()
{
    need(1);
    return static_cast<unsigned char>((*data_)[cursor_++]);
}

int SfntReader::readU_Short()
{
    need(2);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_->data()) + cursor_;
    cursor_ += 2;
    return (p[0] << 8) | p[1];
}

int SfntReader::readShort()
{
    return static_cast<int16_t>(readU_Short());
}

int SfntReader::read4Byte()
{
    need(4);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_->data()) + cursor_;
    cursor_ += 4;
    return static_cast<int32_t>(
        (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}

void SfntReader::readAll(std::vector<int>& v)
{
    if (cursor_ < 0 || cursor_ > size()) throw "EOF";
    size_t n = std::min(v.size(), static_cast<size_t>(size() - cursor_));
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<signed char>((*data_)[cursor_ + i]);
    cursor_ += static_cast<int>(n);
}

std::string SfntReader::readStdStr(int n)
{
    if (n <= 0 || cursor_ < 0 || cursor_ >= size()) return std::string();
    int count = std::min(n, size() - cursor_);
    std::string s = data_->substr(cursor_, count);
    cursor_ += count;
    return s;
}

std::wstring SfntReader::readUniStr(int n)
{
    std::wstring s;
    for (int i = 0; i < n / 2; ++i)
        s.push_back(static_cast<wchar_t>(readC()));
    return s;
}
