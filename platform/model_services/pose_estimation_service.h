// The pose service ("AiPoseEstimationService"): answers with the key points of up to ten
// persons in its 1124-byte layout, an int32 person count followed by ten 112-byte records
// of 14 (x, y) floats in pixels of the service's 196 x 196 model input.
#ifndef AI_HOST_MODEL_SERVICES_POSE_ESTIMATION_SERVICE_H
#define AI_HOST_MODEL_SERVICES_POSE_ESTIMATION_SERVICE_H

#include <array>
#include <cstdint>
#include <vector>

#include "model_services/scripted_service.h"

namespace norvi {
namespace model_services {

constexpr const char* kPoseEstimationServiceType = "AiPoseEstimationService";
constexpr uint32_t kPoseEstimationAnswerBytes = 1124;
constexpr uint32_t kPoseRecordBytes = 112;
constexpr uint32_t kPoseSlots = 10;
constexpr int kPoseKeyPoints = 14;

// A key point in model-input pixels; (0, 0) is a key point not found.
struct PoseKeyPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// One person, key points in the order right shoulder, right elbow, right wrist, left
// shoulder, left elbow, left wrist, right hip, right knee, right ankle, left hip, left
// knee, left ankle, head, neck.
struct PersonPose {
    std::array<PoseKeyPoint, kPoseKeyPoints> points{};
};

using PoseEstimationAnswer = std::vector<PersonPose>;

// Writes the answer into outputs[0]: the count of persons given (it may exceed the ten
// slots, as a service that found more reports), then the first ten persons in slot order;
// every other byte of the layout is zero. 1 (nothing written) when outputs[0] is missing
// or smaller than the layout.
int32_t EncodePoseEstimationAnswer(const PoseEstimationAnswer& answer, const AITensorVec& outputs);

class ScriptedPoseEstimationService : public ScriptedService<PoseEstimationAnswer> {
public:
    ScriptedPoseEstimationService()
        : ScriptedService<PoseEstimationAnswer>(kPoseEstimationServiceType, EncodePoseEstimationAnswer)
    {
    }
};

}  // namespace model_services
}  // namespace norvi

#endif
