// The pet face service ("AiPetFaceLocationService"): answers with up to five pet faces in
// its 320-byte layout, five slots of 64 bytes. A slot: box left, top, right, bottom and
// score (floats at 0, 4, 8, 12, 16), 4 reserved bytes, then five key points (x, y) at
// 24 + 8k. A slot holds a face when its score is above 0.
#ifndef AI_HOST_MODEL_SERVICES_PET_LOCATION_SERVICE_H
#define AI_HOST_MODEL_SERVICES_PET_LOCATION_SERVICE_H

#include <array>
#include <cstdint>
#include <vector>

#include "model_services/scripted_service.h"

namespace norvi {
namespace model_services {

constexpr const char* kPetLocationServiceType = "AiPetFaceLocationService";
constexpr uint32_t kPetLocationAnswerBytes = 320;
constexpr uint32_t kPetFaceSlotBytes = 64;
constexpr uint32_t kPetFaceSlots = 5;
constexpr int kPetFaceKeyPoints = 5;

struct PetFaceKeyPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// One slot as the service writes it: box normalised to the image, key points in the
// service's own units.
struct PetFaceDescription {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float score = 0.0f;
    std::array<PetFaceKeyPoint, kPetFaceKeyPoints> keyPoints{};
};

// Slots 0, 1, ... in order; a description with a score of 0 or below is written all the
// same, as an empty slot the service leaves between faces.
using PetLocationAnswer = std::vector<PetFaceDescription>;

// Writes the first five descriptions into the slots of outputs[0]; every other byte of the
// layout is zero, bytes past it are left alone. 1 (nothing written) when outputs[0] is
// missing or smaller than the layout.
int32_t EncodePetLocationAnswer(const PetLocationAnswer& answer, const AITensorVec& outputs);

class ScriptedPetLocationService : public ScriptedService<PetLocationAnswer> {
public:
    ScriptedPetLocationService() : ScriptedService<PetLocationAnswer>(kPetLocationServiceType, EncodePetLocationAnswer)
    {
    }
};

}  // namespace model_services
}  // namespace norvi

#endif
