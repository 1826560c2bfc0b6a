// The object service ("OdxObjectDetectionServiceV1"): answers with up to ten boxes in its
// 240-byte layout, ten slots of 24 bytes (left, top, right, bottom, score as floats, then
// the int32 label); a slot whose score is not above 0 holds no detection.
#ifndef AI_HOST_MODEL_SERVICES_OBJECT_DETECTION_SERVICE_H
#define AI_HOST_MODEL_SERVICES_OBJECT_DETECTION_SERVICE_H

#include <cstdint>
#include <vector>

#include "model_services/scripted_service.h"

namespace norvi {
namespace model_services {

constexpr const char* kObjectDetectionServiceType = "OdxObjectDetectionServiceV1";
constexpr uint32_t kObjectDetectionAnswerBytes = 240;
constexpr uint32_t kObjectSlotBytes = 24;
constexpr uint32_t kObjectSlots = 10;

// One slot as the service fills it; box normalised to the image.
struct ObjectDescription {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float score = 0.0f;
    int32_t label = 0;  // 1 person, 2 and 3 the two pet classes
};

// The slots in order; entries with a score of 0 stand for slots without a detection.
using ObjectDetectionAnswer = std::vector<ObjectDescription>;

// Writes the first ten entries into the slots of outputs[0]; slots without an entry are
// zero, bytes past the 240 of the layout are left as they are. 1 (nothing written) when
// outputs[0] is missing or smaller than the layout.
int32_t EncodeObjectDetectionAnswer(const ObjectDetectionAnswer& answer, const AITensorVec& outputs);

class ScriptedObjectDetectionService : public ScriptedService<ObjectDetectionAnswer> {
public:
    ScriptedObjectDetectionService()
        : ScriptedService<ObjectDetectionAnswer>(kObjectDetectionServiceType, EncodeObjectDetectionAnswer)
    {
    }
};

}  // namespace model_services
}  // namespace norvi

#endif
