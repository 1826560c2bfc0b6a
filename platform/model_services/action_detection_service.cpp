/*
 * Writes ranked action candidates as consecutive 8-byte pairs, class first and confidence second.
 */
#include "model_services/action_detection_service.h"

#include <algorithm>
#include <cstring>

#include "model_services/answer_buffer.h"

namespace norvi {
namespace model_services {
namespace {

constexpr size_t kPairBytes = 8;

}  // namespace

int32_t EncodeActionDetectionAnswer(const ActionDetectionAnswer& answer, const AITensorVec& outputs)
{
    uint32_t size = 0;
    uint8_t* buffer = AnswerBuffer(outputs, 0, kActionDetectionAnswerBytes, size);
    if (buffer == nullptr) {
        return 1;
    }
    // Clears the layout first, so unused pairs read as zero; bytes of a larger tensor beyond it
    // stay untouched.
    std::memset(buffer, 0, kActionDetectionAnswerBytes);
    const size_t pairs = std::min<size_t>(answer.size(), kActionPairs);
    // Pair 2 has its class at byte 16 and its confidence at 20; pair 14 ends exactly at byte 120.
    for (size_t i = 0; i < pairs; ++i) {
        PutInt32(buffer, kPairBytes * i, answer[i].actionType);
        PutFloat(buffer, kPairBytes * i + 4, answer[i].confidence);
    }
    return 0;
}

}  // namespace model_services
}  // namespace norvi
