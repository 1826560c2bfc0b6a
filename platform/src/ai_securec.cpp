/*
 * Copies and fills memory within a stated destination size, returning 1 and writing nothing on a
 * null pointer or a count that is too large.
 */
#include "ai_securec.h"

#include <cstring>

extern "C" int memcpy_s(void* dest, size_t destMax, const void* src, size_t count)
{
    if (dest == nullptr || src == nullptr || count > destMax) {
        return 1;
    }
    if (count > 0) {
        std::memmove(dest, src, count);
    }
    return 0;
}

extern "C" int memset_s(void* dest, size_t destMax, int c, size_t count)
{
    if (dest == nullptr || count > destMax) {
        return 1;
    }
    if (count > 0) {
        std::memset(dest, c, count);
    }
    return 0;
}
