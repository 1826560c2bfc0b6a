// The face service ("AIEngineFaceStoryV2"): answers with up to ten faces in its 60044-byte
// layout, an int32 face count followed by ten 6004-byte face records.
#ifndef AI_HOST_MODEL_SERVICES_FACE_STORY_SERVICE_H
#define AI_HOST_MODEL_SERVICES_FACE_STORY_SERVICE_H

#include <array>
#include <cstdint>
#include <vector>

#include "model_services/scripted_service.h"

namespace norvi {
namespace model_services {

constexpr const char* kFaceStoryServiceType = "AIEngineFaceStoryV2";
constexpr uint32_t kFaceStoryAnswerBytes = 60044;
constexpr uint32_t kFaceRecordBytes = 6004;
constexpr uint32_t kFaceSlots = 10;
constexpr int kFaceLandmarks = 145;

struct FaceLandmark {
    float x = 0.0f;
    float y = 0.0f;
};

// One face as the service reports it; box and landmarks normalised to the image.
struct FaceDescription {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float score = 0.0f;
    float yaw = 0.0f;  // degrees, signed
    float age = 0.0f;
    float smileScore = 0.0f;
    float eyeCloseScore = 0.0f;
    float surpriseScore = 0.0f;
    float cryScore = 0.0f;
    std::array<FaceLandmark, kFaceLandmarks> landmarks{};
    std::array<float, kFaceLandmarks> landmarkScores{};
};

using FaceStoryAnswer = std::vector<FaceDescription>;

// Writes the answer into outputs[0]: the count of faces given (it may exceed the ten
// slots, as a service that found more faces reports), then the first ten faces in slot
// order; every byte of the layout not named here is zero. 1 (nothing written) when
// outputs[0] is missing or smaller than the layout.
int32_t EncodeFaceStoryAnswer(const FaceStoryAnswer& answer, const AITensorVec& outputs);

class ScriptedFaceStoryService : public ScriptedService<FaceStoryAnswer> {
public:
    ScriptedFaceStoryService() : ScriptedService<FaceStoryAnswer>(kFaceStoryServiceType, EncodeFaceStoryAnswer) {}
};

}  // namespace model_services
}  // namespace norvi

#endif
