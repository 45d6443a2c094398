// Big-endian reader over a font file held in memory. Every read is checked against
// the end of the data: a 1-, 2- or 4-byte read that would pass it throws the C string
// "EOF"; the block reads stop at the end instead.
#pragma once

#include <string>
#include <vector>

class SfntReader {
public:
    explicit SfntReader(const std::string& data) : data_(&data) {}

    void rfMoveTo(int position) { cursor_ = position; }
    int getFilePointer() const { return cursor_; }
    int size() const { return static_cast<int>(data_->size()); }
    // Advances by n, never past the end of the data.
    void skip(int n);
    // The byte at the cursor (0-255), or -1 without moving when the cursor is outside.
    int get1Byte();
    int readU_Byte();
    int readU_Short();
    int readC() { return readU_Short(); }
    int readShort();
    int read4Byte();
    // The next v.size() bytes as signed 8-bit values (fewer at the end of the data).
    void readAll(std::vector<int>& v);
    std::string readStdStr(int n);
    // n / 2 UTF-16 code units, one character each.
    std::wstring readUniStr(int n);

private:
    // Throws "EOF" unless n bytes lie at the cursor.
    void need(int n) const;
    const std::string* data_;
    int cursor_ = 0;
};
