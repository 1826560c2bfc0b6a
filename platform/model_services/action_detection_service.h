// The action service ("AiActionDetectionService"): answers with fifteen (int32 action
// class, float confidence) pairs, best first, in its 120-byte layout.
#ifndef AI_HOST_MODEL_SERVICES_ACTION_DETECTION_SERVICE_H
#define AI_HOST_MODEL_SERVICES_ACTION_DETECTION_SERVICE_H

#include <cstdint>
#include <vector>

#include "model_services/scripted_service.h"

namespace norvi {
namespace model_services {

constexpr const char* kActionDetectionServiceType = "AiActionDetectionService";
constexpr uint32_t kActionDetectionAnswerBytes = 120;
constexpr uint32_t kActionPairs = 15;

struct ActionCandidate {
    int32_t actionType = 0;
    float confidence = 0.0f;
};

// The classes the service ranked, best first.
using ActionDetectionAnswer = std::vector<ActionCandidate>;

// Writes the answer into outputs[0]: the first fifteen candidates in their order; pairs
// beyond those given are zero. 1 (nothing written) when outputs[0] is missing or smaller
// than the layout.
int32_t EncodeActionDetectionAnswer(const ActionDetectionAnswer& answer, const AITensorVec& outputs);

class ScriptedActionDetectionService : public ScriptedService<ActionDetectionAnswer> {
public:
    ScriptedActionDetectionService()
        : ScriptedService<ActionDetectionAnswer>(kActionDetectionServiceType, EncodeActionDetectionAnswer)
    {
    }
};

}  // namespace model_services
}  // namespace norvi

#endif
