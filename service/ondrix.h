/**
 * @file ondrix.h
 * @brief What libondrix.so offers a host beyond its nodes.
 *
 * A host loads libondrix.so by name; while it loads, the library registers its nodes
 * with the host's node factory, and the host creates the service node by the name
 * kOndrixServiceNode. The functions a host calls directly are GetProperty and, before
 * it unloads the library, OndrixWaitForDeferredTeardowns. ondrix_version.h, included
 * here, gives the version at compile time.
 */
#ifndef ONDRIX_ONDRIX_H
#define ONDRIX_ONDRIX_H

#include <cstdint>

#include "ondrix_export.h"
#include "ondrix_version.h"

namespace norvi {

/// Name under which the host's node factory creates the service node of the library.
constexpr const char kOndrixServiceNode[] = "OndrixService";

/// Size of the value buffer that GetProperty fills, terminating NUL included.
constexpr unsigned int kOndrixPropertyLength = 92;

}  // namespace norvi

/**
 * @brief Reads a system parameter the way the library reads its own.
 *
 * @param name  NUL-terminated parameter name, for example "vendor.engine.cie.log.level".
 * @param value Zero-filled buffer of at least norvi::kOndrixPropertyLength (92) bytes
 *              that receives the NUL-terminated value.
 * @return The number of bytes copied; below 1 when the parameter is unset or cannot be
 *         read, -1 when either pointer is null.
 */
extern "C" ONDRIX_EXPORT int32_t GetProperty(const char* name, char* value);

/**
 * @brief Waits until every service released inside its own result callback has removed
 *        its client.
 *
 * A service released inside its listener's OnProcessDone only stops; its client is
 * removed on a thread of its own once the callback has returned. A host that unloads the
 * library soon after such a release calls this first.
 *
 * @param timeoutMs How long to wait at most, in milliseconds.
 * @return 0 when no such removal is pending any more, 1 when the timeout passed first.
 */
extern "C" ONDRIX_EXPORT int32_t OndrixWaitForDeferredTeardowns(uint32_t timeoutMs);

#endif
