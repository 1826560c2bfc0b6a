// The pet face attribute service ("AiPetFaceAttributeService"): answers each request, one
// pet face, with 12 bytes: int32 label, then two float confidences.
#ifndef AI_HOST_MODEL_SERVICES_PET_ATTRIBUTE_SERVICE_H
#define AI_HOST_MODEL_SERVICES_PET_ATTRIBUTE_SERVICE_H

#include <cstdint>

#include "model_services/scripted_service.h"

namespace norvi {
namespace model_services {

constexpr const char* kPetAttributeServiceType = "AiPetFaceAttributeService";
constexpr uint32_t kPetAttributeAnswerBytes = 12;

struct PetAttributeAnswer {
    int32_t label = 0;
    float oConf = 0.0f;
    float rightConf = 0.0f;
};

// Writes the answer into the first 12 bytes of outputs[0]; bytes past them are left
// alone. 1 (nothing written) when outputs[0] is missing or smaller than 12 bytes.
int32_t EncodePetAttributeAnswer(const PetAttributeAnswer& answer, const AITensorVec& outputs);

class ScriptedPetAttributeService : public ScriptedService<PetAttributeAnswer> {
public:
    ScriptedPetAttributeService()
        : ScriptedService<PetAttributeAnswer>(kPetAttributeServiceType, EncodePetAttributeAnswer)
    {
    }
};

}  // namespace model_services
}  // namespace norvi

#endif
