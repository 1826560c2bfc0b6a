// A development model service: one instance per client the factory hands out. Each
// instance answers the requests it accepts on threads of its own (one unless the script
// asks for more: then in any order), as its script says; destroying it stops those
// threads and drops what is still pending, unless the script makes it answer after
// release: then the threads answer what is pending first, to the listener they hold,
// and end afterwards.
#ifndef AI_HOST_MODEL_SERVICES_SCRIPTED_MODEL_SERVICE_H
#define AI_HOST_MODEL_SERVICES_SCRIPTED_MODEL_SERVICE_H

#include <memory>
#include <thread>
#include <vector>

#include "ai_client.h"
#include "model_services/model_service_script.h"

namespace norvi {
namespace model_services {

class ScriptedModelService : public IAIServiceClient {
public:
    // Starts the answer threads; Create returns an empty pointer when it cannot.
    static std::shared_ptr<ScriptedModelService> Create(std::shared_ptr<ModelServiceScript> script);
    ~ScriptedModelService() override;
    ScriptedModelService(const ScriptedModelService&) = delete;
    ScriptedModelService& operator=(const ScriptedModelService&) = delete;

    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    // Records the request and, unless the script refuses it, queues its answer. The
    // outputs are kept until the answer is written into them.
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, int32_t timeout) override;

private:
    struct Core;
    explicit ScriptedModelService(std::shared_ptr<Core> core);

    // Shared with the answer thread, which may outlive this object when the last owner
    // lets it go from inside an answer.
    std::shared_ptr<Core> core_;
    std::vector<std::thread> workers_;
};

}  // namespace model_services
}  // namespace norvi

#endif
