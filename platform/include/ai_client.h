/**
 * @file ai_client.h
 * @brief Model-service clients, created per service type by the client factory.
 */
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

/**
 * @brief A client of one remote model service; answers arrive through the listener.
 *
 * The library makes one client per model-backed node. `Process` only takes the request;
 * the service answers later, on a thread of its own, by calling the listener's
 * IAIListener::OnProcessDone with the request's context, a result code and the request's
 * output tensors filled in.
 */
class IAIServiceClient {
public:
    /// Stops the client; no answer may reach the listener afterwards.
    virtual ~IAIServiceClient() = default;
    /**
     * @brief Prepares the client.
     * @param config The node's configuration.
     * @param models The model descriptions (the library passes none).
     * @return 0 on success.
     */
    virtual int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) = 0;
    /**
     * @brief Sets the listener that receives the answers.
     * @param listener The library's model listener of the node.
     * @return 0 on success.
     */
    virtual int32_t SetListener(std::shared_ptr<IAIListener> listener) = 0;
    /**
     * @brief Submits one request.
     * @param context The request's keys (frame size, format, frame number ...).
     * @param inputs  The image tensors of the request.
     * @param outputs The buffers the answer is written into, allocated by the library.
     * @param timeout Time the library allows for the answer, in milliseconds.
     * @return 0 when the request was taken.
     */
    virtual int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, int32_t timeout) = 0;
};

/// Makes a new client of one service type; called once per client the factory hands out.
using AIServiceProvider = std::function<std::shared_ptr<IAIServiceClient>()>;

/**
 * @brief The host's factory of model-service clients, one provider per service type.
 *
 * One instance per process (in libaihost.so). Providers have to be registered before the
 * first frame of a client: the nodes create their clients then and never ask again.
 */
class AIClientFactory {
public:
    /// The process-wide factory.
    static AIClientFactory* Instance();

    /**
     * @brief A new client of the service type.
     * @param serviceType For example "AIEngineFaceStoryV2".
     * @return The provider's client; empty when no provider serves the type.
     */
    std::shared_ptr<IAIServiceClient> CreateAIClient(const std::string& serviceType);

    /**
     * @brief Registers (or replaces) the provider of a service type.
     * @param serviceType The type the provider serves.
     * @param provider    Makes a new client per call.
     */
    void RegisterServiceProvider(const std::string& serviceType, AIServiceProvider provider);
    /**
     * @brief Stops serving a type; clients made before keep working.
     * @param serviceType The type to forget.
     */
    void UnRegisterServiceProvider(const std::string& serviceType);
    /// Forgets every provider.
    void ClearServiceProviders();

private:
    std::mutex mutex_;
    std::map<std::string, AIServiceProvider> providers_;
};

}  // namespace norvi

#endif
