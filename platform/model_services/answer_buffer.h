// Helpers of the encoders: the output buffer an answer goes into, and little-endian
// writes at byte offsets (the layouts are fixed byte for byte, whatever the host's order).
#ifndef AI_HOST_MODEL_SERVICES_ANSWER_BUFFER_H
#define AI_HOST_MODEL_SERVICES_ANSWER_BUFFER_H

#include <cstddef>
#include <cstdint>

#include "ai_nn_node.h"

namespace norvi {
namespace model_services {

// The writable bytes of outputs[index] when it exists and holds at least `minBytes`;
// null otherwise. `size` receives the buffer's full size.
uint8_t* AnswerBuffer(const AITensorVec& outputs, size_t index, uint32_t minBytes, uint32_t& size);

void PutUint32(uint8_t* buffer, size_t offset, uint32_t value);
void PutInt32(uint8_t* buffer, size_t offset, int32_t value);
void PutFloat(uint8_t* buffer, size_t offset, float value);

}  // namespace model_services
}  // namespace norvi

#endif
