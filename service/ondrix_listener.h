// The one listener all algorithm nodes report to: forwards results to the host, or lets
// the single-image chain start its next step first; drops everything once stopped.
#ifndef ONDRIX_ONDRIX_LISTENER_H
#define ONDRIX_ONDRIX_LISTENER_H

#include <memory>
#include <mutex>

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

private:
    void NotifyHost(const AIContext& context, int32_t result, const AITensorVec& outputs);

    std::mutex mtx_;
    OndrixService* service_;
    std::shared_ptr<IAIListener> listener_;
    bool stopped_ = false;
};

}  // namespace norvi

#endif
