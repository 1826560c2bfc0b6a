#include "algos/bestmoment/odx_bestmoment_algo.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "algos/bestmoment/bestmoment_event_listner.h"
#include "algos/common/odx_frame_sampling.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_log.h"
#include "ondrix_constants.h"

namespace norvi {
namespace {

AINNNodeRegisterar g_bestMomentRegisterar(OdxBestMomentAlgo::GetDescription(), NNNode_OdxBestMomentAlgo_Creator);

// Completion events the node listens to, in registration order.
constexpr const char* kFaceDoneEvent = "FSProcessDone";
constexpr const char* kActionDoneEvent = "ADProcessDone";
constexpr const char* kPetAttributeDoneEvent = "PETAttributeDone";
constexpr const char* kLastFrameEvent = "BMLastFrame";
// The 75th frame ends a capture even without "isLastFrame" (the stores keep 75 entries).
constexpr int32_t kLastFrameOfFullCapture = 74;

int32_t ReadContextInt(const AIContext& context, const char* key)
{
    return static_cast<int32_t>(std::strtol(context.GetPara(key).c_str(), nullptr, 10));
}

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxBestMomentAlgo_Creator()
{
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxBestMomentAlgo());
}

AINNNodeDescription OdxBestMomentAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_BEST_MOMENT_ALGO);
    return description;
}

OdxBestMomentAlgo::~OdxBestMomentAlgo() = default;

int32_t OdxBestMomentAlgo::Init(const AIConfig& /*config*/, const std::vector<AIModelDescription>& /*models*/)
{
    if (GetStatus() != BM_ALGO_UNINIT) {
        ODX_LOGW("Algo has been inited before.");
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        mListener_.reset();
    }
    // The node is always held by a shared pointer; the listener reaches it only while it lives.
    std::weak_ptr<OdxBestMomentAlgo> self = std::static_pointer_cast<OdxBestMomentAlgo>(weak_from_this().lock());
    mEventListener_ = std::shared_ptr<BestMomentEventListner>(new (std::nothrow) BestMomentEventListner(self));
    commonProxy_ = OdxCommonProxyMgr::GetInstance().GetLastCommonProxy();
    if (localSharpness_.init() != 0) {
        return 1;
    }
    if (mEventListener_ == nullptr || commonProxy_ == nullptr) {
        ODX_LOGE("mEventListener_ or commonProxy_ create failed.");
        return 1;
    }
    ClearData();
    lastActionFrame_.Set(0);
    lastFaceFrame_.Set(0);
    validActionSet_ = GetValidActionSet();
    validLandmarks_ = GetValidLandmarkSet();
    actionFuncMap_ = GetActionFuncMap();
    emotionFuncMap_ = GetEmotionFuncMap();
    OdxEventManager* eventManager = commonProxy_->GetOdxEventManager();
    for (const char* event : {kFaceDoneEvent, kActionDoneEvent, kPetAttributeDoneEvent, kLastFrameEvent}) {
        (void)eventManager->RegisterEventListener(event, mEventListener_);
    }
    SetStatus(BM_ALGO_READY);
    return 0;
}

int32_t OdxBestMomentAlgo::SetListener(std::shared_ptr<IAIListener> listener)
{
    if (listener == nullptr) {
        ODX_LOGE("%s is nullptr.", "listener");
        return 1;
    }
    std::lock_guard<std::mutex> lock(listenerMutex_);
    mListener_.swap(listener);  // the replaced one is released after the lock, in the parameter
    return 0;
}

int32_t OdxBestMomentAlgo::Process(AIContext& context, AITensorVec& /*inputs*/, AITensorVec& /*outputs*/,
                                   uint32_t /*timeout*/)
{
    if (GetStatus() != BM_ALGO_READY) {
        ODX_LOGE("Algo is not ready.");
        return 1;
    }
    const int32_t frameNumber = ReadContextInt(context, "frameNumber");
    ODX_LOGD("FrameNumber: %d.", frameNumber);
    const bool isLastFrame = ReadContextInt(context, "isLastFrame") != 0;
    imageWidth_ = ReadContextInt(context, "imageWidth");
    imageHeight_ = ReadContextInt(context, "imageHeight");
    // A capture has at most 75 frames: a negative or absurd number from the host would
    // size the frame-indexed ratings and is refused here.
    if (frameNumber < 0 || frameNumber > kMaxRatedFrameNumber) {
        ODX_LOGE("Frame number %d is out of range.", frameNumber);
        return 1;
    }
    if (!isLastFrame && frameNumber != kLastFrameOfFullCapture) {
        return 0;
    }
    return OnLastFrame(context, frameNumber);
}

int32_t OdxBestMomentAlgo::OnLastFrame(const AIContext& context, int32_t frameNumber)
{
    const bool lowerFrequency = UsesLowerFrequency(context);
    frameInterval_ = PeopleFrameInterval(context);
    actionLookBack_ = lowerFrequency ? 5 : 7;
    actionLookAhead_ = lowerFrequency ? 2 : 3;
    coverFrameNumber_ = ReadContextInt(context, "coverFrameNumber");
    captureScene_ = ReadContextInt(context, "BestMomentScene");
    lastFrameNumber_.Set(frameNumber);
    // Set last: the worker may check the run condition at any moment and must then see
    // this capture's last frame number and windows.
    lastFrameReceived_ = true;
    if (commonProxy_->GetOdxEventManager()->PostEvent(kLastFrameEvent, AIContext()) != 0) {
        return 1;
    }
    ODX_LOGD("LastFrame %d triggered.", frameNumber);
    return 0;
}

void OdxBestMomentAlgo::SetStatus(BM_ALGO_STATUS status)
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_ = status;
}

BM_ALGO_STATUS OdxBestMomentAlgo::GetStatus()
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

void OdxBestMomentAlgo::ClearData()
{
    frameNumbers_.clear();
    frameCount_ = 0;
    lastFrameReceived_ = false;
    lastFrameNumber_.Set(0);
}

void OdxBestMomentAlgo::OnEvent(const std::string& eventType, int32_t frameNumber)
{
    if (eventType == kActionDoneEvent) {
        lastActionFrame_.Set(frameNumber);
    } else if (eventType == kFaceDoneEvent) {
        lastFaceFrame_.Set(frameNumber);
    } else if (eventType == kPetAttributeDoneEvent) {
        lastPetFrame_.Set(frameNumber);
    }
    if (CheckRunCondition()) {
        SetStatus(BM_ALGO_RUNNING);
        (void)OnProcessDone();
        SetStatus(BM_ALGO_READY);
    }
}

std::set<int32_t> OdxBestMomentAlgo::GetValidActionSet()
{
    return {BM_ACTION_JUMP_UP,          BM_ACTION_BASKETBALL_SHOOT, BM_ACTION_JUMP_SPLIT,
            BM_ACTION_GOLF,             BM_ACTION_BASKETBALL_LAYUP, BM_ACTION_JUMP_SKATEBOARD,
            BM_ACTION_SOCCER_KICK,      BM_ACTION_TENNIS,           BM_ACTION_RUNNING};
}

std::vector<int32_t> OdxBestMomentAlgo::GetValidLandmarkSet()
{
    // The landmarks whose scores make up a face's visibility, in this order.
    return {65, 84, 121, 127, 136, 142, 68, 74, 87, 93, 104, 105, 115, 120, 33, 41, 57, 49, 23, 9, 27, 6, 0};
}

int32_t OdxBestMomentAlgo::LastFrameNumber() const
{
    const int32_t last = lastFrameNumber_.Get();
    return last < 0 ? -1 : std::min(last, kMaxRatedFrameNumber);
}

int32_t OdxBestMomentAlgo::FrameSpan() const
{
    return LastFrameNumber() + 1;
}

std::shared_ptr<IAIListener> OdxBestMomentAlgo::CurrentListener()
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    return mListener_;
}

int32_t OdxBestMomentAlgo::SampledFrameNumber(size_t index) const
{
    if (index < frameNumbers_.size()) {
        return frameNumbers_[index];
    }
    return static_cast<int32_t>(index) * frameInterval_;
}

}  // namespace norvi
