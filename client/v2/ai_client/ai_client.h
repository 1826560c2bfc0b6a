// The library's handle on one remote model service: creates the host's client for a
// service type once and forwards Init, SetListener and Process to it, refusing them when
// the host had no client for that type.
#ifndef ONDRIX_CLIENT_AI_CLIENT_H
#define ONDRIX_CLIENT_AI_CLIENT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The platform umbrella: a plain "ai_client.h" here would name this very file.
#include "ai_host.h"

namespace norvi {

class AIClient {
public:
    static constexpr const char* kLogTag = "AIClient";

    explicit AIClient(const std::string& serviceType);
    ~AIClient() = default;
    AIClient(const AIClient&) = delete;
    AIClient& operator=(const AIClient&) = delete;

    // The client's result, or 1 when there is no client.
    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models);
    // The client's result, or 2 when there is no client.
    int32_t SetListener(std::shared_ptr<IAIListener> listener);
    // Only submits the work: the answer arrives through the listener. The client's result,
    // or 2 when there is no client.
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, int32_t timeout);

    const std::string& GetServiceType() const { return serviceType_; }
    bool IsInited() const { return inited_; }

private:
    std::shared_ptr<IAIServiceClient> client_;
    std::string serviceType_;
    bool inited_ = false;
};

}  // namespace norvi

#endif
