/**
 * @file ai_securec.h
 * @brief Bounds-checked memory functions: the destination size is passed explicitly.
 */
#ifndef AI_HOST_AI_SECUREC_H
#define AI_HOST_AI_SECUREC_H

#include <cstddef>

extern "C" {
/**
 * @brief Copies `count` bytes when they fit into the destination.
 * @param dest    Destination.
 * @param destMax Size of the destination in bytes.
 * @param src     Source.
 * @param count   Bytes to copy.
 * @return 0 on success; non-zero when a pointer is null or count exceeds destMax, and then
 *         the destination is left untouched.
 */
int memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
/**
 * @brief Fills `count` bytes when they fit into the destination.
 * @param dest    Destination.
 * @param destMax Size of the destination in bytes.
 * @param c       The byte value.
 * @param count   Bytes to fill.
 * @return 0 on success; non-zero when the pointer is null or count exceeds destMax, and
 *         then the destination is left untouched.
 */
int memset_s(void* dest, size_t destMax, int c, size_t count);
}

#endif
