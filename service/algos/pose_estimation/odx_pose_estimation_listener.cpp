/*
 * Unpacks an answer buffer, a person count followed by fixed-size records, and rescales its
 * coordinates. OnProcessDone matches the answer with a pending request and hands FileAndAnnounce a
 * step that converts the buffer and stores the persons. The request's frame number serves twice in
 * that step: it selects the crop the coordinates go back through and it labels the stored entry.
 * Problems during conversion shorten or empty the list, which is then stored as it is.
 */
#include "algos/pose_estimation/odx_pose_estimation_listener.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "ai_securec.h"
#include "algos/pose_estimation/odx_pose_estimation_algo.h"
#include "common/odx_log.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

// Records follow the 4-byte count without a gap, so record i starts at 4 + 112 * i: record 2 at
// byte 228.
constexpr uint32_t kCountBytes = sizeof(int32_t);
constexpr uint32_t kRecordBytes = sizeof(PoseEstimationResult);
constexpr uint32_t kScratchBytes = kRecordBytes * PoseEstimationListener::kMaxPersons;

// Relative to the model input: values past its side are not key points.
float FromModelSpace(float v)
{
    // NaN compares false with everything, so the upper limit alone would let it through. 98
    // becomes 0.5, 196 is still accepted and becomes 1, 200 becomes 0.
    if (!std::isfinite(v) || v > PoseEstimationListener::kModelInputSide) {
        return 0.0f;
    }
    return v / PoseEstimationListener::kModelInputSide;
}

// Through the crop to the whole image; 0 (not found) stays 0.
float ThroughCrop(float v, int32_t cropSide, int32_t cropOrigin, int32_t imageSide)
{
    // Without this test a missing coordinate would land on the crop's origin and look like a found
    // one.
    if (v == 0.0f || imageSide == 0) {
        return v;
    }
    // With v 0.5, a crop side of 400 starting at 100 and an image side of 1000: (200 + 100) / 1000
    // = 0.3.
    const float mapped =
        (v * static_cast<float>(cropSide) + static_cast<float>(cropOrigin)) / static_cast<float>(imageSide);
    return std::isfinite(mapped) ? mapped : 0.0f;
}

}  // namespace

PoseEstimationListener::PoseEstimationListener(OdxPoseEstimationAlgo* node)
    : OdxModelListener<OdxPoseEstimationAlgo>(node)
{
}

void PoseEstimationListener::OnProcessDone(const AIContext& /*context*/, int32_t result, const AITensorVec& outputs)
{
    const Answer answer(listenerMutex_, node_, outputs, {ODX_LOG_LEVEL_DEBUG, kLogTag, "mFrameNumbers_ empty."});
    if (!answer) {
        return;
    }
    // The step refers to outputs by reference, so it may run only while this call is in progress.
    FileAndAnnounce(answer.Request(), result, kLogTag, OdxPoseEstimationAlgo::kDoneEvent,
                    [this, &outputs](const OdxPendingRequest& request) {
                        std::vector<PoseEstimationResult> persons;
                        ConvertResult(outputs, persons, static_cast<int32_t>(request.frameNumber));
                        PoseEstimationStore::GetInstance().SetInfo(persons, request.frameNumber, request.capture);
                    });
}

void PoseEstimationListener::ConvertResult(const AITensorVec& outputs, std::vector<PoseEstimationResult>& persons,
                                           int32_t frameNumber)
{
    auto tensor = outputs.size() == 1 ? std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]) : nullptr;
    if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
        ODX_LOGE("Output error.");
        return;
    }
    const auto* buffer = static_cast<const uint8_t*>(tensor->GetBuffer());
    const uint32_t size = tensor->GetSize();
    int32_t count = 0;
    if (size < kCountBytes || memcpy_s(&count, sizeof(count), buffer, kCountBytes) != 0) {
        ODX_LOGE("Memcpy fail.");
        return;
    }
    // The cap keeps every slot inside the scratch block. A negative count passes through and
    // simply gives no loop rounds.
    count = std::min(count, kMaxPersons);
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kScratchBytes]());
    if (scratch == nullptr) {
        ODX_LOGE("%s is nullptr.", "memory alloc error, result");
        return;
    }
    // With a count of 3 but only 300 bytes, records 0 and 1 end at 116 and 228, while record 2
    // would need 340: two persons are kept.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = kCountBytes + kRecordBytes * static_cast<uint32_t>(i);
        uint8_t* slot = scratch.get() + kRecordBytes * static_cast<uint32_t>(i);
        // The count comes from the service: a buffer shorter than it claims ends the list.
        if (offset + kRecordBytes > size || memcpy_s(slot, kScratchBytes - kRecordBytes * static_cast<uint32_t>(i),
                                                     buffer + offset, kRecordBytes) != 0) {
            ODX_LOGE("Memcpy error.");
            break;
        }
        PoseEstimationResult person;
        std::memcpy(&person, slot, kRecordBytes);
        persons.push_back(person);
    }
    // Rescales the whole list, not just the persons added here, so the list should come in empty,
    // as OnProcessDone passes it.
    NormalziePose(persons, frameNumber);
}

void PoseEstimationListener::NormalziePose(std::vector<PoseEstimationResult>& persons, int32_t frameNumber)
{
    PoseCrop crop;
    const bool cropped = node_ != nullptr && node_->FindFrameCrop(frameNumber, crop);
    for (PoseEstimationResult& person : persons) {
        for (PosePoint& point : person.points) {
            // Model space comes first because ThroughCrop expects a fraction of the crop, not
            // pixels. Each axis is judged alone, so one may be 0 while the other is found.
            point.x = FromModelSpace(point.x);
            point.y = FromModelSpace(point.y);
            if (cropped) {
                point.x = ThroughCrop(point.x, crop.width, crop.left, crop.imageWidth);
                point.y = ThroughCrop(point.y, crop.height, crop.top, crop.imageHeight);
            }
        }
    }
}

}  // namespace norvi
