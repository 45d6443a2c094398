// The separator's allocator, alone in its file so that a test can link a failing one
// in its place.
#include "Enhancements/MRC/mrc.h"

#include <cstdlib>

void* MEM_ALLOC(std::size_t size)
{
    return std::calloc(size == 0 ? 1 : size, 1);
}

void MEM_FREE(void* p)
{
    std::free(p);
}
