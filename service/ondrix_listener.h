// The one listener all algorithm nodes report to: forwards results to the host, or lets
// the single-image chain start its next step first; drops everything once stopped.
#ifndef ONDRIX_ONDRIX_LISTENER_H
#define ONDRIX_ONDRIX_LISTENER_H

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "ai_nn_node.h"

namespace norvi {

class OndrixService;

class OndrixListener : public IAIListener {
public:
    static constexpr const char* kLogTag = "OndrixListener";

    OndrixListener(OndrixService* service, std::shared_ptr<IAIListener> listener);
    ~OndrixListener() override;

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    void OnServiceDied() override;
    void SetStopped();
    // True on the thread that is inside OnProcessDone right now (a host releasing the
    // service from its callback).
    bool InCallbackOnThisThread() const { return callbackThread_ == std::this_thread::get_id(); }
    // SetStopped for that thread, which holds `mtx_` already.
    void SetStoppedFromCallback() { stopped_ = true; }

private:
    void NotifyHost(const AIContext& context, int32_t result, const AITensorVec& outputs);

    std::mutex mtx_;
    OndrixService* service_;
    std::shared_ptr<IAIListener> listener_;
    bool stopped_ = false;
    std::atomic<std::thread::id> callbackThread_{};
};

}  // namespace norvi

#endif
