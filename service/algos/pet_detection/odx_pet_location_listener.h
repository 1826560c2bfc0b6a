// Receives the pet face service's answers: converts the 320-byte output into pet faces,
// files them in the pet location history under the answered frame and announces
// "PETLocationDone" for it, also when the answer failed.
#ifndef ONDRIX_PET_DETECTION_ODX_PET_LOCATION_LISTENER_H
#define ONDRIX_PET_DETECTION_ODX_PET_LOCATION_LISTENER_H

#include <optional>
#include <vector>

#include "algos/common/odx_model_listener.h"
#include "algos/pet_detection/odx_pet_types.h"

namespace norvi {

class OdxPetLocationAlgo;

class OdxPetLocationListener : public OdxModelListener<OdxPetLocationAlgo> {
public:
    static constexpr const char* kLogTag = "OdxPetLocationListener";

    explicit OdxPetLocationListener(OdxPetLocationAlgo* node);
    ~OdxPetLocationListener() override = default;

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    // Appends the faces of the slots whose score is above 0, in slot order; nothing on a
    // malformed output.
    void ConvertResult(const AITensorVec& outputs, std::vector<PetLocationResult>& faces);
    // Those faces (possibly none); nothing when the answer cannot be read.
    static std::optional<std::vector<PetLocationResult>> DecodeFaces(const AITensorVec& outputs);

private:
    // Files the faces of a good answer under its frame (an unreadable one as none, logged).
    static void FileFaces(const OdxPendingRequest& request, const AITensorVec& outputs);
};

}  // namespace norvi

#endif
