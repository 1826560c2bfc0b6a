// The host's listener: records every result the service delivers, with a copy of the
// result tensors' bytes, and lets the host wait for the one it is after. Larger outputs
// (a photo's own frames, handed back with its report) are recorded empty: the tool never
// reads them, and copying them would double a large photo's memory.
#ifndef ONDRIX_TOOLS_HOST_LISTENER_H
#define ONDRIX_TOOLS_HOST_LISTENER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ai_host.h"

namespace ondrix_cli {

struct HostReport {
    int32_t result = 0;
    std::map<std::string, std::string> keys;
    std::vector<std::vector<uint8_t>> outputs;  // bytes of each result tensor (empty for a frame)
    std::chrono::steady_clock::time_point arrival;
};

class HostListener : public norvi::IAIListener {
public:
    void OnProcessDone(const norvi::AIContext& context, int32_t result, const norvi::AITensorVec& outputs) override;
    void OnServiceDied() override {}

    // Waits until a report that `wanted` accepts has arrived; false after the timeout.
    bool WaitFor(const std::function<bool(const HostReport&)>& wanted, std::chrono::milliseconds timeout,
                 HostReport& found) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<HostReport> reports_;
};

}  // namespace ondrix_cli

#endif
