/*
 * Packs pet faces into the fixed slots of the first output: the layout is cleared, then each face
 * is written at its slot's offset.
 */
#include "model_services/pet_location_service.h"

#include <algorithm>
#include <cstring>

#include "model_services/answer_buffer.h"

namespace norvi {
namespace model_services {
namespace {

// Byte offsets inside one slot.
constexpr size_t kLeft = 0;
constexpr size_t kTop = 4;
constexpr size_t kRight = 8;
constexpr size_t kBottom = 12;
constexpr size_t kScore = 16;
constexpr size_t kKeyPoints = 24;  // x, y per key point

void PutPetFace(uint8_t* slot, const PetFaceDescription& face)
{
    PutFloat(slot, kLeft, face.left);
    PutFloat(slot, kTop, face.top);
    PutFloat(slot, kRight, face.right);
    PutFloat(slot, kBottom, face.bottom);
    PutFloat(slot, kScore, face.score);
    // The last point (k = 4) has x at 24 + 32 = 56 and y at 60, which fills the 64-byte slot
    // exactly.
    for (size_t k = 0; k < face.keyPoints.size(); ++k) {
        PutFloat(slot, kKeyPoints + 8 * k, face.keyPoints[k].x);
        PutFloat(slot, kKeyPoints + 8 * k + 4, face.keyPoints[k].y);
    }
}

}  // namespace

int32_t EncodePetLocationAnswer(const PetLocationAnswer& answer, const AITensorVec& outputs)
{
    uint32_t size = 0;
    uint8_t* buffer = AnswerBuffer(outputs, 0, kPetLocationAnswerBytes, size);
    if (buffer == nullptr) {
        return 1;
    }
    // PutPetFace skips bytes 20 to 23 of a slot, so their zeros come from this clear, as do those
    // of unused slots.
    std::memset(buffer, 0, kPetLocationAnswerBytes);
    const size_t slots = std::min<size_t>(answer.size(), kPetFaceSlots);
    for (size_t i = 0; i < slots; ++i) {
        PutPetFace(buffer + kPetFaceSlotBytes * i, answer[i]);
    }
    return 0;
}

}  // namespace model_services
}  // namespace norvi
