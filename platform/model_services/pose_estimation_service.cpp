/*
 * Packs a person count and fixed-size key point records into the first output, clearing the layout
 * before filling it.
 */
#include "model_services/pose_estimation_service.h"

#include <algorithm>
#include <cstring>

#include "model_services/answer_buffer.h"

namespace norvi {
namespace model_services {
namespace {

constexpr size_t kCountBytes = 4;
constexpr size_t kPointBytes = 8;

}  // namespace

int32_t EncodePoseEstimationAnswer(const PoseEstimationAnswer& answer, const AITensorVec& outputs)
{
    uint32_t size = 0;
    uint8_t* buffer = AnswerBuffer(outputs, 0, kPoseEstimationAnswerBytes, size);
    if (buffer == nullptr) {
        return 1;
    }
    std::memset(buffer, 0, kPoseEstimationAnswerBytes);
    // The count is not capped, unlike the records: 12 persons give a count of 12 and ten records.
    PutUint32(buffer, 0, static_cast<uint32_t>(answer.size()));
    const size_t slots = std::min<size_t>(answer.size(), kPoseSlots);
    for (size_t i = 0; i < slots; ++i) {
        // Record 9 starts at 4 + 112 * 9 = 1012 and ends at 1124, the end of the layout.
        uint8_t* record = buffer + kCountBytes + kPoseRecordBytes * i;
        for (size_t k = 0; k < answer[i].points.size(); ++k) {
            PutFloat(record, kPointBytes * k, answer[i].points[k].x);
            PutFloat(record, kPointBytes * k + 4, answer[i].points[k].y);
        }
    }
    return 0;
}

}  // namespace model_services
}  // namespace norvi
