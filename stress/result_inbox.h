// The host listener of one client session: keeps every result the library delivers until
// the client looks at it, and once the session's service has been released counts what
// still arrives instead.
#ifndef ONDRIX_STRESS_RESULT_INBOX_H
#define ONDRIX_STRESS_RESULT_INBOX_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "ai_host.h"

namespace norvi {
namespace stress {

struct Delivery {
    int32_t result = 0;
    bool wellFormed = false;                   // one 36-byte tensor and the three result keys
    std::vector<int32_t> frames;               // the recommended frames (the first "BestMomentFrameCount" slots)
    std::chrono::steady_clock::time_point at;  // when it was delivered
};

class ResultInbox : public IAIListener {
public:
    explicit ResultInbox(std::atomic<uint64_t>& afterTeardown) : afterTeardown_(afterTeardown) {}

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    void OnServiceDied() override {}

    // Waits until a result is waiting; false after the timeout.
    bool WaitForDelivery(std::chrono::milliseconds timeout);
    std::vector<Delivery> Take();
    // Called once the service has been released: what arrives from now on is counted
    // as a result after teardown.
    void MarkTornDown();

private:
    static Delivery Read(const AIContext& context, int32_t result, const AITensorVec& outputs);

    std::atomic<uint64_t>& afterTeardown_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Delivery> waiting_;
    bool tornDown_ = false;
};

}  // namespace stress
}  // namespace norvi

#endif
