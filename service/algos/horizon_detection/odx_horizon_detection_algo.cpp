#include "algos/horizon_detection/odx_horizon_detection_algo.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "algos/horizon_detection/horizon_detection_event_listner.h"
#include "algos/horizon_detection/tilt_correction/tilt_correction.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "common/odx_node_table.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

constexpr const char* kEventName = events::kHorizonDone;
constexpr size_t kPhotoInputIndex = 2;
constexpr double kRotAngleThresh = 10.0;
// The face story node stores the faces of a single photo under this frame number.
constexpr uint32_t kSinglePhotoFrame = 23205;
// A failed look is followed by a 30 ms sleep, so the event worker is held for about 10 * 30 = 300
// ms at worst.
constexpr int kFaceWaitTries = 10;
constexpr auto kFaceWaitStep = std::chrono::milliseconds(30);
// Events dropped at shut-down leave their snapshot behind; keep only a few.
constexpr size_t kMaxSnapshots = 16;

AINNNodeRegisterar g_horizonRegisterar(OdxHorizonDetectionAlgo::GetDescription(),
                                       NNNode_OdxHorizonDetectionAlgo_Creator);

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxHorizonDetectionAlgo_Creator()
{
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxHorizonDetectionAlgo());
}

AINNNodeDescription OdxHorizonDetectionAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_HORIZON_DETECTION_ALGO);
    return description;
}

OdxHorizonDetectionAlgo::~OdxHorizonDetectionAlgo()
{
    ODX_LOGI("Enter.");
    commonProxy_.reset();
    eventListener_.reset();
    inputs_.clear();
    listener_.reset();
}

int32_t OdxHorizonDetectionAlgo::Init(const AIConfig& /*config*/, const std::vector<AIModelDescription>& /*models*/)
{
    if (inited_) {
        ODX_LOGW("Algo has inited.");
        return 0;
    }
    eventListener_ =
        std::shared_ptr<HorizonDetectionEventListner>(new (std::nothrow) HorizonDetectionEventListner(this));
    commonProxy_ = OdxCommonProxyMgr::GetInstance().GetBoundCommonProxy();
    if (eventListener_ == nullptr || commonProxy_ == nullptr) {
        ODX_LOGE("eventListener_ create failed.");
        return OdxStatus::Failed();
    }
    if (!SubscribeNode(*commonProxy_->GetOdxEventManager(), ODX_HORIZON_DETECTION_ALGO, eventListener_).IsOk()) {
        ODX_LOGE("Events of %s are not all subscribed to: the node will not run.", ODX_HORIZON_DETECTION_ALGO);
    }
    inited_ = true;
    return 0;
}

int32_t OdxHorizonDetectionAlgo::SetListener(std::shared_ptr<IAIListener> listener)
{
    if (!inited_) {
        ODX_LOGE("Algo is not inited.");
        return OdxStatus::Failed();
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    listener_.swap(listener);  // the one replaced is let go after the lock, in the parameter
    return 0;
}

int32_t OdxHorizonDetectionAlgo::Process(AIContext& context, AITensorVec& inputs, AITensorVec& /*outputs*/,
                                         uint32_t /*timeout*/)
{
    if (!inited_) {
        ODX_LOGE("Algo is not inited.");
        return OdxStatus::Failed();
    }
    if (inputs.size() < kPhotoInputIndex + 1) {
        ODX_LOGE("Buffer count error.");
        return OdxStatus::Failed();
    }
    const long isSaving = std::strtol(context.GetPara(keys::kIsSaving).c_str(), nullptr, 10);
    if (isSaving == 0) {
        auto photo = std::dynamic_pointer_cast<AINeuralNetworkBuffer>(inputs[kPhotoInputIndex]);
        const int width = photo == nullptr ? 0 : photo->GetWidth();
        const int height = photo == nullptr ? 0 : photo->GetHeight();
        // The tilt reads width x height x 3 bytes: refuse a tensor that does not hold them.
        const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3U;
        if (photo == nullptr || photo->GetBuffer() == nullptr || width <= 0 || height <= 0 ||
            photo->GetSize() < needed) {
            ODX_LOGE("Photo tensor is invalid: %d x %d pixels need %llu bytes, the tensor holds %u.", width, height,
                     static_cast<unsigned long long>(needed), photo == nullptr ? 0U : photo->GetSize());
            return OdxStatus::Failed();
        }
        MeasureTilt(inputs);
    }
    return PostPhotoState().IsOk() ? OdxStatus::Ok() : OdxStatus::Failed();
}

// Relies on Process having checked the photo: neither the cast nor the buffer is tested again
// here.
void OdxHorizonDetectionAlgo::MeasureTilt(const AITensorVec& inputs)
{
    auto photo = std::dynamic_pointer_cast<AINeuralNetworkBuffer>(inputs[kPhotoInputIndex]);
    const int width = photo->GetWidth();
    const int height = photo->GetHeight();
    ODX_LOGE("image size %d %d.", width, height);
    TiltCorrection tilt(static_cast<const unsigned char*>(photo->GetBuffer()), width, height, width);
    tilt.SetRotAngleThresh(kRotAngleThresh);
    // Runs before the mutex is taken, so the event worker is not blocked while the image is
    // analysed.
    const int detected = tilt.DetectRotAngle();

    std::lock_guard<std::mutex> lock(stateMutex_);
    // Cleared first, so a failed detection reports no horizon instead of the previous photo's.
    // rotAngle_ may stay stale, as it is only reported together with hasHorizon.
    hasHorizon_ = false;
    inputs_ = inputs;
    if (detected != 0) {
        ODX_LOGE("detectRotAngle err.");
        return;
    }
    rotAngle_ = static_cast<float>(tilt.GetRotAngle());
    hasHorizon_ = tilt.GetHasHorizon();
}

OdxStatus OdxHorizonDetectionAlgo::PostPhotoState()
{
    uint64_t id = 0;
    const int32_t processType = commonProxy_->GetOdxMetadataSnapshot().processType;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        id = nextSnapshotId_++;
        processType_ = processType;
        snapshots_[id] = PhotoState{hasHorizon_, rotAngle_, inputs_, processType_};
        while (snapshots_.size() > kMaxSnapshots) {
            snapshots_.erase(snapshots_.begin());
        }
    }
    AIContext payload;
    payload.AddPara(kSnapshotKey, std::to_string(id));
    if (commonProxy_->GetOdxEventManager()->PostEvent(kEventName, payload, ODX_HORIZON_DETECTION_ALGO) != 0) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        snapshots_.erase(id);
        return OdxStatus::Failed();
    }
    return OdxStatus::Ok();
}

OdxHorizonDetectionAlgo::PhotoState OdxHorizonDetectionAlgo::TakeSnapshot(const AIContext& eventContext)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    const std::string idText = eventContext.GetPara(kSnapshotKey);
    // The empty test matters: strtoull would turn empty text into 0, which is the id of the first
    // photo.
    auto it = idText.empty() ? snapshots_.end() : snapshots_.find(std::strtoull(idText.c_str(), nullptr, 10));
    if (it == snapshots_.end()) {
        return PhotoState{hasHorizon_, rotAngle_, inputs_, processType_};
    }
    PhotoState state = std::move(it->second);
    snapshots_.erase(it);
    return state;
}

OdxStatus OdxHorizonDetectionAlgo::HandleHorizonEvent(const AIContext& eventContext)
{
    const PhotoState state = TakeSnapshot(eventContext);
    AIContext result;
    if (state.hasHorizon) {
        result.AddPara(keys::kPhotoSmartProcessTask, "5");
        result.AddPara(keys::kHorizonAdjustResult, std::to_string(state.rotAngle));
        ODX_LOGI("---------- rotAngle:%f -----------.", state.rotAngle);
    } else {
        result.AddPara(keys::kPhotoSmartProcessTask, "7");
        if (!AddFaceAdjustments(result, state.processType)) {
            return OdxStatus::Failed();
        }
    }
    std::shared_ptr<IAIListener> listener;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        listener = listener_;
    }
    if (listener != nullptr) {
        listener->OnProcessDone(result, 0, state.inputs);
    }
    return OdxStatus::Ok();
}

bool OdxHorizonDetectionAlgo::AddFaceAdjustments(AIContext& result, int32_t processType)
{
    std::vector<FaceStoryInfo> newest;
    for (int attempt = 0; attempt < kFaceWaitTries; ++attempt) {
        newest = FaceStoryStore::GetInstance().GetInfo(1);
        if (!newest.empty() && newest[0].frameNumber == kSinglePhotoFrame) {
            break;
        }
        std::this_thread::sleep_for(kFaceWaitStep);
    }
    if (newest.empty()) {
        ODX_LOGE("Need to run face story.");
        return false;
    }
    const char* saturation = "10";
    if (processType != 0 || newest[0].frameNumber != kSinglePhotoFrame) {
        ODX_LOGI("---------- face result lost -----------.");
    } else if (newest[0].result.empty()) {
        ODX_LOGI("---------- no face -----------.");
    } else {
        saturation = "2";
        ODX_LOGI("---------- has face -----------.");
    }
    result.AddPara(keys::kBrightnessValue, "5");
    result.AddPara(keys::kContrastValue, "5");
    result.AddPara(keys::kSaturationValue, saturation);
    return true;
}

}  // namespace norvi
