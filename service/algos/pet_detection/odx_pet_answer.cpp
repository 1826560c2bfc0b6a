/*
 * Checks the shape of a pet model's answer before its bytes are read; an answer that fails a check
 * is logged under the caller's tag and gives null.
 */
#include "algos/pet_detection/odx_pet_answer.h"

#include "common/odx_log.h"

namespace norvi {

const uint8_t* PetAnswerBytes(const AITensorVec& outputs, uint32_t minBytes, const char* logTag)
{
    if (outputs.size() != 1) {
        ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_ERROR, logTag, "Output result number error.");
        return nullptr;
    }
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
    if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
        ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_ERROR, logTag, "nnTensor or GetBuffer is nullptr.");
        return nullptr;
    }
    if (tensor->GetSize() < minBytes) {
        ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_ERROR, logTag, "Process output buffer error. GetSize: %d, resultBuffer: %d.",
                         static_cast<int>(tensor->GetSize()), 0);
        return nullptr;
    }
    // Nothing is copied: the pointer leads into the tensor held by `outputs`, so use it only while
    // that lives.
    return static_cast<const uint8_t*>(tensor->GetBuffer());
}

}  // namespace norvi
