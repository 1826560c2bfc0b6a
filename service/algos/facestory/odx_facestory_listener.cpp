#include "algos/facestory/odx_facestory_listener.h"

#include <algorithm>
#include <cstring>

#include "ai_securec.h"
#include "algos/common/odx_model_algo_types.h"
#include "algos/facestory/odx_facestory_algo.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

constexpr uint32_t kCountBytes = sizeof(int32_t);
constexpr uint32_t kRecordBytes = sizeof(vq::aiFSResult);

}  // namespace

FaceStoryListener::FaceStoryListener(OdxFaceStoryAlgo* node) : OdxModelListener<OdxFaceStoryAlgo>(node) {}

void FaceStoryListener::OnProcessDone(const AIContext& /*context*/, int32_t result, const AITensorVec& outputs)
{
    const Answer answer(listenerMutex_, node_, outputs, {ODX_LOG_LEVEL_DEBUG, kLogTag, "mFrameNumbers empty."});
    if (!answer) {
        return;
    }
    const OdxPendingRequest& request = answer.Request();
    const uint32_t frameNumber = request.frameNumber;
    const int32_t processType = request.metadata.processType;
    if (result != 0) {
        ODX_LOGW("Frame %u process isn't success, status: %d.", frameNumber, result);
    } else {
        const std::optional<std::vector<vq::aiFSResult>> decoded = DecodeFaces(outputs);
        if (!decoded.has_value()) {
            ODX_LOGE("Answer of frame %u could not be read: taken as no faces.", frameNumber);
        }
        const std::vector<vq::aiFSResult> faces = decoded.value_or(std::vector<vq::aiFSResult>());
        const bool singleImage = OdxFaceStoryAlgo::IsSingleImagePath(processType);
        FaceStoryStore::GetInstance().SetInfo(faces, singleImage ? kSingleImageFrameNumber : frameNumber,
                                              request.capture);
    }
    Announce(processType, request);
}

// A bus that cannot take the event logs why; a capture's deadline still rates it.
void FaceStoryListener::Announce(int32_t processType, const OdxPendingRequest& request)
{
    switch (processType) {
        case ODX_PROCESS_BEST_MOMENT:
            node_->AnnounceFrame(events::kFacesDone, request).IgnoreError();
            break;
        case ODX_PROCESS_AUTO_OPTIMIZE:
            node_->SendEvent(events::kAutoOptimizeFacesDone, AIContext()).IgnoreError();
            break;
        case ODX_PROCESS_REFLECTION_REMOVAL:
            node_->SendEvent(events::kReflectionRemovalFacesDone, AIContext()).IgnoreError();
            break;
        default:
            break;
    }
}

void FaceStoryListener::ConvertResult(const AITensorVec& outputs, std::vector<vq::aiFSResult>& faces)
{
    std::optional<std::vector<vq::aiFSResult>> decoded = DecodeFaces(outputs);
    if (decoded.has_value()) {
        faces.insert(faces.end(), decoded->begin(), decoded->end());
    }
}

std::optional<std::vector<vq::aiFSResult>> FaceStoryListener::DecodeFaces(const AITensorVec& outputs)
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
    // The size is checked before the count is read, so that a buffer shorter than the
    // count itself is never read.
    const uint32_t size = tensor->GetSize();
    if (size < OdxFaceStoryAlgo::kOutputBytes) {
        ODX_LOGE("Process output buffer error. GetSize: %d, resultBuffer: %d.", static_cast<int>(size), 0);
        return std::nullopt;
    }
    const auto* buffer = static_cast<const uint8_t*>(tensor->GetBuffer());
    int32_t count = 0;
    std::memcpy(&count, buffer, kCountBytes);
    count = std::min(count, kMaxFaces);
    std::vector<vq::aiFSResult> faces;
    if (count > 0) {
        faces.reserve(static_cast<size_t>(count));
    }
    for (int32_t i = 0; i < count; ++i) {
        vq::aiFSResult record{};
        if (memcpy_s(&record, sizeof(record), buffer + kCountBytes + kRecordBytes * static_cast<uint32_t>(i),
                     kRecordBytes) != 0) {
            ODX_LOGE("Memcpy fail.");
            return std::nullopt;
        }
        faces.push_back(record);
    }
    return faces;
}

}  // namespace norvi
