// Model-service clients, created per service type by the client factory.
#ifndef AI_HOST_AI_CLIENT_H
#define AI_HOST_AI_CLIENT_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_nn_node.h"

namespace norvi {

// A client of one remote model service: answers arrive through the listener.
class IAIServiceClient {
public:
    virtual ~IAIServiceClient() = default;
    virtual int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) = 0;
    virtual int32_t SetListener(std::shared_ptr<IAIListener> listener) = 0;
    virtual int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, int32_t timeout) = 0;
};

using AIServiceProvider = std::function<std::shared_ptr<IAIServiceClient>()>;

class AIClientFactory {
public:
    static AIClientFactory* Instance();

    // A new client of the service type; empty when no provider serves the type.
    std::shared_ptr<IAIServiceClient> CreateAIClient(const std::string& serviceType);

    void RegisterServiceProvider(const std::string& serviceType, AIServiceProvider provider);
    void UnRegisterServiceProvider(const std::string& serviceType);
    void ClearServiceProviders();

private:
    std::mutex mutex_;
    std::map<std::string, AIServiceProvider> providers_;
};

}  // namespace norvi

#endif
