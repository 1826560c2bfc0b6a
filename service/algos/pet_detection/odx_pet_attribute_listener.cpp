/*
 * Hands every answer to the node while a frame is open, failed and malformed ones too, because the
 * node counts answers and would otherwise keep waiting for the missing one.
 */
#include "algos/pet_detection/odx_pet_attribute_listener.h"

#include "ai_securec.h"
#include "algos/pet_detection/odx_pet_answer.h"
#include "algos/pet_detection/odx_pet_attribute_algo.h"
#include "common/odx_log.h"

namespace norvi {

OdxPetAttributeListener::OdxPetAttributeListener(OdxPetAttributeAlgo* node)
    : OdxModelListener<OdxPetAttributeAlgo>(node)
{
}

void OdxPetAttributeListener::OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs)
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    if (node_ == nullptr) {
        return;
    }
    if (!node_->HasOpenFrame()) {
        ODX_LOGW("mFrameNumbers empty.");
        return;
    }
    PetAttributeResult record;
    if (result == 0) {
        ConvertResult(outputs, record);
    } else {
        ODX_LOGE("Process not success.");
    }
    // The address of the first output tensor tells the node which frame was answered; null makes
    // it take the oldest open one.
    if (!node_->PostProcessResult(context, record, outputs.empty() ? nullptr : outputs[0].get())) {
        ODX_LOGW("mFrameNumbers empty.");
    }
}

void OdxPetAttributeListener::ConvertResult(const AITensorVec& outputs, PetAttributeResult& record)
{
    const uint8_t* bytes = PetAnswerBytes(outputs, OdxPetAttributeAlgo::kOutputBytes, kLogTag);
    if (bytes == nullptr) {
        return;
    }
    // The minimum checked above is kOutputBytes, so the record must not grow beyond it.
    if (memcpy_s(&record, sizeof(record), bytes, sizeof(PetAttributeResult)) != 0) {
        ODX_LOGE_CV("memcpy_s failed!");
    }
}

}  // namespace norvi
