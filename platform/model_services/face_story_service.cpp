/*
 * Encodes face descriptions into a fixed layout of a count and equally sized records.
 * EncodeFaceStoryAnswer checks and clears the buffer, then PutFace fills the known fields of one
 * record after another.
 */
#include "model_services/face_story_service.h"

#include <algorithm>
#include <cstring>

#include "model_services/answer_buffer.h"

namespace norvi {
namespace model_services {
namespace {

// Byte offsets inside one face record.
constexpr size_t kScore = 4;
constexpr size_t kLeft = 8;
constexpr size_t kTop = 12;
constexpr size_t kRight = 16;
constexpr size_t kBottom = 20;
constexpr size_t kLandmarks = 28;  // x, y per landmark
// Follows the points directly: 28 + 145 * 8 = 1188. The scores take 145 * 4 bytes and end at 1768,
// before the yaw.
constexpr size_t kLandmarkScores = 1188;
constexpr size_t kYaw = 1772;
constexpr size_t kAge = 1808;
constexpr size_t kSmile = 1828;
constexpr size_t kEyeClose = 1836;
constexpr size_t kSurprise = 1840;
constexpr size_t kCry = 1844;

constexpr size_t kCountBytes = 4;

// Writes only the fields with an offset above, so the record must already be zeroed for the bytes
// in between.
void PutFace(uint8_t* record, const FaceDescription& face)
{
    PutFloat(record, kScore, face.score);
    PutFloat(record, kLeft, face.left);
    PutFloat(record, kTop, face.top);
    PutFloat(record, kRight, face.right);
    PutFloat(record, kBottom, face.bottom);
    for (size_t k = 0; k < face.landmarks.size(); ++k) {
        PutFloat(record, kLandmarks + 8 * k, face.landmarks[k].x);
        PutFloat(record, kLandmarks + 8 * k + 4, face.landmarks[k].y);
        PutFloat(record, kLandmarkScores + 4 * k, face.landmarkScores[k]);
    }
    PutFloat(record, kYaw, face.yaw);
    PutFloat(record, kAge, face.age);
    PutFloat(record, kSmile, face.smileScore);
    PutFloat(record, kEyeClose, face.eyeCloseScore);
    PutFloat(record, kSurprise, face.surpriseScore);
    PutFloat(record, kCry, face.cryScore);
}

}  // namespace

int32_t EncodeFaceStoryAnswer(const FaceStoryAnswer& answer, const AITensorVec& outputs)
{
    uint32_t size = 0;
    uint8_t* buffer = AnswerBuffer(outputs, 0, kFaceStoryAnswerBytes, size);
    if (buffer == nullptr) {
        return 1;
    }
    std::memset(buffer, 0, kFaceStoryAnswerBytes);
    PutUint32(buffer, 0, static_cast<uint32_t>(answer.size()));
    // Only the records are capped; the count written above is not. Twelve faces give a count of 12
    // and ten records.
    const size_t slots = std::min<size_t>(answer.size(), kFaceSlots);
    for (size_t i = 0; i < slots; ++i) {
        // Record 1 starts at 4 + 6004 = 6008, and the tenth ends at 60044, the full size of the
        // layout.
        PutFace(buffer + kCountBytes + kFaceRecordBytes * i, answer[i]);
    }
    return 0;
}

}  // namespace model_services
}  // namespace norvi
