/*
 * Finds the checked output bytes for an encoder and writes 32-bit values into them byte by byte.
 */
#include "model_services/answer_buffer.h"

#include <cstring>

#include "ai_tensor.h"

namespace norvi {
namespace model_services {

uint8_t* AnswerBuffer(const AITensorVec& outputs, size_t index, uint32_t minBytes, uint32_t& size)
{
    size = 0;
    if (index >= outputs.size()) {
        return nullptr;
    }
    // The cast gives null for an empty pointer or another kind of tensor. The returned address is
    // valid only while the tensor in `outputs` lives.
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(outputs[index]);
    if (tensor == nullptr || tensor->GetBuffer() == nullptr || tensor->GetSize() < minBytes) {
        return nullptr;
    }
    size = tensor->GetSize();
    return static_cast<uint8_t*>(tensor->GetBuffer());
}

void PutUint32(uint8_t* buffer, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01, at any alignment.
        buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void PutInt32(uint8_t* buffer, size_t offset, int32_t value)
{
    PutUint32(buffer, offset, static_cast<uint32_t>(value));
}

void PutFloat(uint8_t* buffer, size_t offset, float value)
{
    uint32_t bits = 0;
    // Copies the float's bit pattern; a value conversion would drop the fraction.
    std::memcpy(&bits, &value, sizeof(bits));
    PutUint32(buffer, offset, bits);
}

}  // namespace model_services
}  // namespace norvi
