// Argument checks shared by the RC4 engines: a key range and an input/output range
// must lie inside their vectors, so that no call reads or writes past them.
#pragma once

#include <cstddef>
#include <vector>

namespace wyr {

inline bool rangeInside(const std::vector<unsigned char>& v, int offset, int length)
{
    return offset >= 0 && length >= 0 && (size_t)offset <= v.size()
        && (size_t)length <= v.size() - (size_t)offset;
}

} // namespace wyr
