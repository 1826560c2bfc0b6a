// Bounds-checked memory functions: the destination size is passed explicitly.
#ifndef AI_HOST_AI_SECUREC_H
#define AI_HOST_AI_SECUREC_H

#include <cstddef>

extern "C" {
// 0 on success; non-zero when a pointer is null or count exceeds destMax, and then the
// destination is left untouched.
int memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
int memset_s(void* dest, size_t destMax, int c, size_t count);
}

#endif
