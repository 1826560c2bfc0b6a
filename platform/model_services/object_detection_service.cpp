/*
 * Packs detections into the fixed slots of the first output, after AnswerBuffer has confirmed
 * there is room, so a failed call writes nothing.
 */
#include "model_services/object_detection_service.h"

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
constexpr size_t kLabel = 20;

void PutObject(uint8_t* slot, const ObjectDescription& object)
{
    PutFloat(slot, kLeft, object.left);
    PutFloat(slot, kTop, object.top);
    PutFloat(slot, kRight, object.right);
    PutFloat(slot, kBottom, object.bottom);
    PutFloat(slot, kScore, object.score);
    PutInt32(slot, kLabel, object.label);
}

}  // namespace

int32_t EncodeObjectDetectionAnswer(const ObjectDetectionAnswer& answer, const AITensorVec& outputs)
{
    uint32_t size = 0;
    uint8_t* buffer = AnswerBuffer(outputs, 0, kObjectDetectionAnswerBytes, size);
    if (buffer == nullptr) {
        return 1;
    }
    // Clearing first gives unused slots a score of 0, which reads as no detection.
    std::memset(buffer, 0, kObjectDetectionAnswerBytes);
    // Entries past the tenth are dropped without an error. The tenth starts at 24 * 9 = 216 and
    // ends exactly at byte 240.
    const size_t slots = std::min<size_t>(answer.size(), kObjectSlots);
    for (size_t i = 0; i < slots; ++i) {
        PutObject(buffer + kObjectSlotBytes * i, answer[i]);
    }
    return 0;
}

}  // namespace model_services
}  // namespace norvi
