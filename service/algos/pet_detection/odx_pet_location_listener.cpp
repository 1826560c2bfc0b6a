#include "algos/pet_detection/odx_pet_location_listener.h"

#include "ai_securec.h"
#include "algos/pet_detection/odx_pet_answer.h"
#include "algos/pet_detection/odx_pet_location_algo.h"
#include "common/odx_log.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {

OdxPetLocationListener::OdxPetLocationListener(OdxPetLocationAlgo* node) : OdxModelListener<OdxPetLocationAlgo>(node)
{
}

void OdxPetLocationListener::OnProcessDone(const AIContext& /*context*/, int32_t result, const AITensorVec& outputs)
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    if (node_ == nullptr) {
        return;
    }
    OdxPendingRequest request;
    if (!node_->TakeAnsweredRequest(outputs, request)) {
        ODX_LOGW("mFrameNumbers empty.");
        return;
    }
    const OdxAnswerFiled filed(*node_, request);
    const uint32_t frameNumber = request.frameNumber;
    if (result != 0) {
        ODX_LOGE("Frame %u process not success.", frameNumber);
    } else {
        std::vector<PetLocationResult> faces;
        ConvertResult(outputs, faces);
        ODX_LOGI("Pet num %lu.", static_cast<unsigned long>(faces.size()));
        PetLocationStore::GetInstance().SetInfo(faces, frameNumber, request.capture);
    }
    node_->AnnounceFrame(OdxPetLocationAlgo::kDoneEvent, request);
}

void OdxPetLocationListener::ConvertResult(const AITensorVec& outputs, std::vector<PetLocationResult>& faces)
{
    const uint8_t* bytes = PetAnswerBytes(outputs, OdxPetLocationAlgo::kOutputBytes, kLogTag);
    if (bytes == nullptr) {
        return;
    }
    for (int32_t slot = 0; slot < OdxPetLocationAlgo::kFaceSlots; ++slot) {
        PetLocationResult face{};
        if (memcpy_s(&face, sizeof(face), bytes + sizeof(PetLocationResult) * static_cast<size_t>(slot),
                     sizeof(PetLocationResult)) != 0) {
            ODX_LOGE_CV("memcpy_s failed!");
            return;
        }
        if (face.score > 0.0f) {
            faces.push_back(face);
        }
    }
}

}  // namespace norvi
