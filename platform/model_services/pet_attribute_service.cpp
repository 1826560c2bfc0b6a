/*
 * Packs one label and two confidences into the first output, once AnswerBuffer has supplied a
 * large enough buffer.
 */
#include "model_services/pet_attribute_service.h"

#include "model_services/answer_buffer.h"

namespace norvi {
namespace model_services {
namespace {

constexpr size_t kLabel = 0;
constexpr size_t kOConf = 4;
constexpr size_t kRightConf = 8;

}  // namespace

int32_t EncodePetAttributeAnswer(const PetAttributeAnswer& answer, const AITensorVec& outputs)
{
    uint32_t size = 0;
    uint8_t* buffer = AnswerBuffer(outputs, 0, kPetAttributeAnswerBytes, size);
    if (buffer == nullptr) {
        return 1;
    }
    // No clearing is needed beforehand: three 4-byte fields at 0, 4 and 8 cover all 12 bytes.
    PutInt32(buffer, kLabel, answer.label);
    PutFloat(buffer, kOConf, answer.oConf);
    PutFloat(buffer, kRightConf, answer.rightConf);
    return 0;
}

}  // namespace model_services
}  // namespace norvi
