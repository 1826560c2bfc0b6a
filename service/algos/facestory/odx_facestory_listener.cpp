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
    std::lock_guard<std::mutex> lock(listenerMutex_);
    if (node_ == nullptr) {
        return;
    }
    OdxPendingRequest request;
    if (!node_->TakeAnsweredRequest(outputs, request)) {
        ODX_LOGD("mFrameNumbers empty.");
        return;
    }
    const OdxAnswerFiled filed(*node_, request);
    const uint32_t frameNumber = request.frameNumber;
    const int32_t processType = request.metadata.processType;
    if (result != 0) {
        ODX_LOGW("Frame %u process isn't success, status: %d.", frameNumber, result);
    } else {
        std::vector<vq::aiFSResult> faces;
        ConvertResult(outputs, faces);
        const bool singleImage = OdxFaceStoryAlgo::IsSingleImagePath(processType);
        FaceStoryStore::GetInstance().SetInfo(faces, singleImage ? kSingleImageFrameNumber : frameNumber,
                                              request.capture);
    }
    Announce(processType, request);
}

void FaceStoryListener::Announce(int32_t processType, const OdxPendingRequest& request)
{
    switch (processType) {
        case ODX_PROCESS_BEST_MOMENT:
            node_->AnnounceFrame(events::kFacesDone, request);
            break;
        case ODX_PROCESS_AUTO_OPTIMIZE:
            node_->SendEvent(events::kAutoOptimizeFacesDone, AIContext());
            break;
        case ODX_PROCESS_REFLECTION_REMOVAL:
            node_->SendEvent(events::kReflectionRemovalFacesDone, AIContext());
            break;
        default:
            break;
    }
}

void FaceStoryListener::ConvertResult(const AITensorVec& outputs, std::vector<vq::aiFSResult>& faces)
{
    if (outputs.size() != 1) {
        ODX_LOGE("Output result number error.");
        return;
    }
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
    if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
        ODX_LOGE("nnTensor or GetBuffer is nullptr.");
        return;
    }
    // The size is checked before the count is read, so that a buffer shorter than the
    // count itself is never read.
    const uint32_t size = tensor->GetSize();
    if (size < OdxFaceStoryAlgo::kOutputBytes) {
        ODX_LOGE("Process output buffer error. GetSize: %d, resultBuffer: %d.", static_cast<int>(size), 0);
        return;
    }
    const auto* buffer = static_cast<const uint8_t*>(tensor->GetBuffer());
    int32_t count = 0;
    std::memcpy(&count, buffer, kCountBytes);
    count = std::min(count, kMaxFaces);
    if (count > 0) {
        faces.reserve(faces.size() + static_cast<size_t>(count));
    }
    for (int32_t i = 0; i < count; ++i) {
        vq::aiFSResult record{};
        if (memcpy_s(&record, sizeof(record), buffer + kCountBytes + kRecordBytes * static_cast<uint32_t>(i),
                     kRecordBytes) != 0) {
            ODX_LOGE("Memcpy fail.");
            return;
        }
        faces.push_back(record);
    }
}

}  // namespace norvi
