// Reading a pet service's answer: the checks both pet model listeners make before they
// read the one output buffer.
#ifndef ONDRIX_PET_DETECTION_ODX_PET_ANSWER_H
#define ONDRIX_PET_DETECTION_ODX_PET_ANSWER_H

#include <cstdint>

#include "ai_nn_node.h"

namespace norvi {

// The bytes of the answer: the buffer of the only output tensor when it holds at least
// `minBytes`. Null otherwise, after "Output result number error.", "nnTensor or GetBuffer
// is nullptr." or "Process output buffer error. GetSize: %d, resultBuffer: %d." (level 3)
// under `logTag`.
const uint8_t* PetAnswerBytes(const AITensorVec& outputs, uint32_t minBytes, const char* logTag);

}  // namespace norvi

#endif
