// A scripted service type whose answers are given as values of its own answer type and
// written into the request's outputs by the type's encoder, e.g. a list of faces for the
// face service. Unanswered scripting (failures, refusals, silence) goes through the
// untyped calls.
#ifndef AI_HOST_MODEL_SERVICES_SCRIPTED_SERVICE_H
#define AI_HOST_MODEL_SERVICES_SCRIPTED_SERVICE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "model_services/scripted_service_registration.h"

namespace norvi {
namespace model_services {

// Writes `answer` in the service type's layout into the outputs; 0 on success.
template <typename AnswerT>
using AnswerEncoder = std::function<int32_t(const AnswerT& answer, const AITensorVec& outputs)>;

template <typename AnswerT>
class ScriptedService : public ScriptedServiceRegistration {
public:
    ScriptedService(std::string serviceType, AnswerEncoder<AnswerT> encoder)
        : ScriptedServiceRegistration(std::move(serviceType)), encoder_(std::move(encoder))
    {
    }

    // The reply that answers with `answer`, for queues, defaults and responders.
    ModelReply AnswerReply(AnswerT answer, std::chrono::milliseconds delay = {}) const
    {
        AnswerEncoder<AnswerT> encoder = encoder_;
        return ModelReply::Answer(
            [encoder, answer = std::move(answer)](const AITensorVec& outputs) { return encoder(answer, outputs); },
            delay);
    }

    // Scripts the next unscripted request.
    void Answer(AnswerT answer, std::chrono::milliseconds delay = {})
    {
        Script().Queue(AnswerReply(std::move(answer), delay));
    }
    void Fail(int32_t result, std::chrono::milliseconds delay = {}) { Script().Queue(ModelReply::Fail(result, delay)); }
    void Refuse(int32_t code) { Script().Queue(ModelReply::Refuse(code)); }
    void NeverAnswer() { Script().Queue(ModelReply::NeverAnswer()); }
    // Answers every request not otherwise scripted with `answer`.
    void AnswerByDefault(AnswerT answer) { Script().SetDefaultReply(AnswerReply(std::move(answer))); }

private:
    AnswerEncoder<AnswerT> encoder_;
};

}  // namespace model_services
}  // namespace norvi

#endif
