// Overwrites secret bytes (keys, padded passwords, intermediate digests) before the
// memory is released, in a way the optimiser may not drop.
#pragma once

#include <cstddef>
#include <vector>

namespace wyr {

inline void secureWipe(void* data, std::size_t size)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size--)
        *p++ = 0;
}

template <typename T>
inline void secureWipe(std::vector<T>& v)
{
    if (!v.empty()) secureWipe(v.data(), v.size() * sizeof(T));
}

// Wipes and then empties the vector.
template <typename T>
inline void secureClear(std::vector<T>& v)
{
    secureWipe(v);
    v.clear();
}

} // namespace wyr
