// Receives the pet attribute service's answers, one per pet face: converts the 12-byte
// output into an attribute record (the default one when the answer failed) and hands it
// to the node, which files it under the face index the answer names.
#ifndef ONDRIX_PET_DETECTION_ODX_PET_ATTRIBUTE_LISTENER_H
#define ONDRIX_PET_DETECTION_ODX_PET_ATTRIBUTE_LISTENER_H

#include "algos/common/odx_model_listener.h"
#include "algos/pet_detection/odx_pet_types.h"

namespace norvi {

class OdxPetAttributeAlgo;

class OdxPetAttributeListener : public OdxModelListener<OdxPetAttributeAlgo> {
public:
    static constexpr const char* kLogTag = "OdxPetAttributeListener";

    explicit OdxPetAttributeListener(OdxPetAttributeAlgo* node);
    ~OdxPetAttributeListener() override = default;

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    // Fills the record from the first 12 bytes of the output; leaves it as it is on a
    // malformed output.
    void ConvertResult(const AITensorVec& outputs, PetAttributeResult& record);
};

}  // namespace norvi

#endif
