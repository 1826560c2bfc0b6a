#include "algos/object_detection/odx_object_detection_listener.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ai_securec.h"
#include "algos/common/odx_model_algo_types.h"
#include "algos/object_detection/odx_object_detection_algo.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "event/odx_frame_event.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

constexpr const char* kChainStageKey = keys::kSingleImageStage;
// Stage of the single-image chain that a cover-image person test finishes.
constexpr const char* kObjectDetectionStage = "2";
constexpr const char* kPersonFlagKey = keys::kObjectDetectionDone;
constexpr const char* kBestMomentSceneKey = keys::kBestMomentScene;

bool IsFinite(const DetectionBox& box)
{
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom) &&
           std::isfinite(box.score);
}

bool HasPerson(const std::vector<DetectionBox>& boxes)
{
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const DetectionBox& box) { return box.label == kObjectLabelPerson; });
}

// Not empty, and every box is one of the two pet classes.
bool ShowsOnlyPets(const std::vector<DetectionBox>& boxes)
{
    return !boxes.empty() && std::all_of(boxes.begin(), boxes.end(), [](const DetectionBox& box) {
        return box.label == kObjectLabelPetA || box.label == kObjectLabelPetB;
    });
}

}  // namespace

OdxObjectDetectionListener::OdxObjectDetectionListener(OdxObjectDetectionAlgo* node)
    : OdxModelListener<OdxObjectDetectionAlgo>(node)
{
}

void OdxObjectDetectionListener::OnProcessDone(const AIContext& /*context*/, int32_t result, const AITensorVec& outputs)
{
    const Answer answer(listenerMutex_, node_, outputs,
                        {ODX_LOG_LEVEL_DEBUG, kLogTag, "mFrameNumbers empty.", /*whenDetached=*/true});
    if (!answer) {
        return;
    }
    const OdxPendingRequest& request = answer.Request();
    auto proxy = node_->GetCommonProxy();
    if (proxy == nullptr) {
        ODX_LOGE("%s is nullptr.", "commonProxy_");
        return;
    }
    const uint32_t frameNumber = request.frameNumber;
    // The path of the frame answered, as it was sent: the host thread rewrites the client's
    // metadata for every later frame meanwhile (a cover image answered after the capture
    // has started is still the cover image's).
    const OdxMetadata& metadata = request.metadata;
    const int32_t processType = metadata.processType;
    const bool bestMomentCover = metadata.isCoverImage && processType == ODX_PROCESS_BEST_MOMENT;

    if (result == 0) {
        std::optional<std::vector<DetectionBox>> decoded = DecodeBoxes(outputs);
        if (!decoded.has_value()) {
            ODX_LOGE("Answer of frame %u could not be read: taken as no boxes.", frameNumber);
        }
        std::vector<DetectionBox> boxes = decoded.value_or(std::vector<DetectionBox>());
        if (bestMomentCover) {
            OnBestMomentCoverProcessDone(boxes);
        } else if (processType == ODX_PROCESS_AUTO_OPTIMIZE && !decoded.has_value()) {
            OnUnreadableAutoOptimizeAnswer();
        } else if (processType == ODX_PROCESS_AUTO_OPTIMIZE) {
            OnAutoOptimizeProcessDone(boxes);
        } else {
            StoreAndAnnounce(boxes, request);
        }
        return;
    }

    // A failed answer reads as "nothing found" on the cover paths and as a frame without
    // boxes on the capture path.
    ODX_LOGD("Frame %u process isn't success, status: %d.", frameNumber, result);
    if (bestMomentCover) {
        OnBestMomentCoverProcessDone({});
        return;
    }
    if (metadata.isCoverImage) {
        OnCoverImageProcessDone(false);
    }
    if (processType != ODX_PROCESS_AUTO_OPTIMIZE) {
        Announce(request);
    }
}

void OdxObjectDetectionListener::StoreAndAnnounce(const std::vector<DetectionBox>& boxes,
                                                  const OdxPendingRequest& request)
{
    ODX_LOGD("Object Cnt: %lu, Frame Number: %u.", static_cast<unsigned long>(boxes.size()), request.frameNumber);
    ObjectDetectionStore::GetInstance().SetInfo(boxes, request.frameNumber, request.capture);
    Announce(request);
}

void OdxObjectDetectionListener::Announce(const OdxPendingRequest& request)
{
    // The analyses that follow a frame's boxes are those of its own kind of capture (pose
    // for people, pet faces for pets), whatever capture the host has moved on to.
    // A bus that cannot take the event logs why; the capture's deadline still rates it.
    node_
        ->SendEvent(events::kObjectsDone,
                    EncodeFrameEvent(request.frameNumber, request.capture, request.metadata.bestMomentScene))
        .IgnoreError();
}

void OdxObjectDetectionListener::ConvertResult(const AITensorVec& outputs, std::vector<DetectionBox>& boxes)
{
    std::optional<std::vector<DetectionBox>> decoded = DecodeBoxes(outputs);
    if (decoded.has_value()) {
        boxes.insert(boxes.end(), decoded->begin(), decoded->end());
    }
}

std::optional<std::vector<DetectionBox>> OdxObjectDetectionListener::DecodeBoxes(const AITensorVec& outputs)
{
    if (outputs.size() != 1) {
        ODX_LOGE("Output result number error.");
        return std::nullopt;
    }
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
    if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
        ODX_LOGE("nnTensor or GetBuffer is nullptr.");
        return std::nullopt;
    }
    const uint32_t size = tensor->GetSize();
    if (size < OdxObjectDetectionAlgo::kOutputBytes) {
        ODX_LOGE("Process output buffer error. GetSize: %d, resultBuffer: %d.", static_cast<int>(size), 0);
        return std::nullopt;
    }
    std::vector<DetectionBox> boxes;
    const auto* slots = static_cast<const uint8_t*>(tensor->GetBuffer());
    for (uint32_t i = 0; i < OdxObjectDetectionAlgo::kSlotCount; ++i) {
        DetectionBox box{};
        if (memcpy_s(&box, sizeof(box), slots + sizeof(DetectionBox) * i, sizeof(DetectionBox)) != 0) {
            ODX_LOGE_CV("memcpy_s failed!");
            return std::nullopt;
        }
        if (!(box.score > 0.0f)) {
            continue;  // no detection in this slot
        }
        if (!IsFinite(box)) {
            // A box that cannot be measured would carry NaN or infinity into the ratings.
            ODX_LOGE("Slot %u holds a number that is not finite, skipped.", i);
            continue;
        }
        boxes.push_back(box);
    }
    return boxes;
}

void OdxObjectDetectionListener::OnAutoOptimizeProcessDone(std::vector<DetectionBox>& boxes)
{
    auto proxy = node_->GetCommonProxy();
    if (proxy != nullptr && proxy->GetOdxMetadataSnapshot().isSaving == 1) {
        boxes = node_->GetSavedBoxes();
    } else {
        node_->SetSavedBoxes(boxes);
    }
    OnCoverImageProcessDone(HasPerson(boxes));
}

void OdxObjectDetectionListener::OnUnreadableAutoOptimizeAnswer()
{
    auto proxy = node_->GetCommonProxy();
    const bool saving = proxy != nullptr && proxy->GetOdxMetadataSnapshot().isSaving == 1;
    OnCoverImageProcessDone(saving && HasPerson(node_->GetSavedBoxes()));
}

void OdxObjectDetectionListener::OnCoverImageProcessDone(bool personFound)
{
    auto listener = node_->GetListener();
    if (listener == nullptr) {
        return;
    }
    AIContext report;
    report.AddPara(kPersonFlagKey, personFound ? "0" : "1");
    report.AddPara(kChainStageKey, kObjectDetectionStage);
    listener->OnProcessDone(report, 0, AITensorVec());
}

void OdxObjectDetectionListener::OnBestMomentCoverProcessDone(const std::vector<DetectionBox>& boxes)
{
    const int32_t onlyPets = ShowsOnlyPets(boxes) ? 1 : 0;
    auto listener = node_->GetListener();
    if (listener == nullptr) {
        return;
    }
    AIContext report;
    report.AddPara(kBestMomentSceneKey, std::to_string(onlyPets));
    ODX_LOGD("BestMomentScene: %d.", onlyPets);
    listener->OnProcessDone(report, 0, AITensorVec());
}

}  // namespace norvi
