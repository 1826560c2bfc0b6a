/*
 * Turns the boolean outcome of the timed wait into a status code.
 */
#include "ondrix.h"

#include <chrono>

#include "ondrix_service.h"

extern "C" int32_t OndrixWaitForDeferredTeardowns(uint32_t timeoutMs)
{
    return norvi::OndrixService::WaitForDeferredTeardowns(std::chrono::milliseconds(timeoutMs)) ? 0 : 1;
}
