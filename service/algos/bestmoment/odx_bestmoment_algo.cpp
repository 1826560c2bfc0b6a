#include "algos/bestmoment/odx_bestmoment_algo.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "algos/bestmoment/bestmoment_event_listner.h"
#include "algos/bestmoment/odx_quality_guard.h"
#include "algos/common/odx_frame_sampling.h"
#include "algos/pet_detection/odx_pet_algo_base.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "common/odx_node_table.h"
#include "ondrix_constants.h"

namespace norvi {
namespace {

AINNNodeRegisterar g_bestMomentRegisterar(OdxBestMomentAlgo::GetDescription(), NNNode_OdxBestMomentAlgo_Creator);

// The events the node consumes (common/odx_node_table.cpp subscribes it to them).
constexpr const char* kFaceDoneEvent = events::kFacesDone;
constexpr const char* kActionDoneEvent = events::kActionsDone;
constexpr const char* kPetAttributeDoneEvent = events::kPetAttributesDone;
constexpr const char* kLastFrameEvent = events::kBestMomentLastFrame;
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
        return OdxStatus::Failed();
    }
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        mListener_.reset();
    }
    // The node is always held by a shared pointer; the listener reaches it only while it lives.
    std::weak_ptr<OdxBestMomentAlgo> self = std::static_pointer_cast<OdxBestMomentAlgo>(weak_from_this().lock());
    mEventListener_ = std::shared_ptr<BestMomentEventListner>(new (std::nothrow) BestMomentEventListner(self));
    commonProxy_ = OdxCommonProxyMgr::GetInstance().GetBoundCommonProxy();
    if (localSharpness_.init() != 0) {
        return OdxStatus::Failed();
    }
    if (mEventListener_ == nullptr || commonProxy_ == nullptr) {
        ODX_LOGE("mEventListener_ or commonProxy_ create failed.");
        return OdxStatus::Failed();
    }
    ClearData();
    deadlines_.reset(new (std::nothrow) OdxDeadlineTimer([this](uint64_t sequence) { OnCaptureDeadline(sequence); }));
    lastActionFrame_.Set(0);
    lastFaceFrame_.Set(0);
    validActionSet_ = GetValidActionSet();
    validLandmarks_ = GetValidLandmarkSet();
    actionFuncMap_ = GetActionFuncMap();
    emotionFuncMap_ = GetEmotionFuncMap();
    if (!SubscribeNode(*commonProxy_->GetOdxEventManager(), ODX_BEST_MOMENT_ALGO, mEventListener_).IsOk()) {
        ODX_LOGE("Events of %s are not all subscribed to: the node will not run.", ODX_BEST_MOMENT_ALGO);
    }
    // The last outstanding answer of a capture may be one no completion event of ours
    // follows (an object answer): it wakes the worker to look again.
    commonProxy_->GetCaptureTracker()->SetOnAnswered([self](OdxCaptureId) {
        if (auto node = self.lock()) {
            node->WakeIfWaiting();
        }
    });
    SetStatus(BM_ALGO_READY);
    return 0;
}

int32_t OdxBestMomentAlgo::SetListener(std::shared_ptr<IAIListener> listener)
{
    if (listener == nullptr) {
        ODX_LOGE("%s is nullptr.", "listener");
        return OdxStatus::Failed();
    }
    std::lock_guard<std::mutex> lock(listenerMutex_);
    mListener_.swap(listener);  // the replaced one is released after the lock, in the parameter
    return 0;
}

int32_t OdxBestMomentAlgo::Process(AIContext& context, AITensorVec& /*inputs*/, AITensorVec& /*outputs*/,
                                   uint32_t /*timeout*/)
{
    const BM_ALGO_STATUS status = GetStatus();
    const int32_t frameNumber = ReadContextInt(context, keys::kFrameNumber);
    const bool isLastFrame = ReadContextInt(context, keys::kIsLastFrame) != 0;
    const bool endsCapture = isLastFrame || frameNumber == kLastFrameOfFullCapture;
    // The last frame of a capture is taken even while an earlier capture is being rated:
    // refused, its capture would never get a result. So is every frame the host gives from
    // inside its result callback: the capture it was told of is rated, the host has moved
    // on to the next one.
    if (status == BM_ALGO_UNINIT || (status != BM_ALGO_READY && !endsCapture && !DeliveringOnThisThread())) {
        ODX_LOGE("Algo is not ready.");
        return OdxStatus::Failed();
    }
    ODX_LOGD("FrameNumber: %d.", frameNumber);
    // A capture has at most 75 frames: a negative or absurd number from the host would
    // size the frame-indexed ratings and is refused here.
    if (frameNumber < 0 || frameNumber > kMaxRatedFrameNumber) {
        ODX_LOGE("Frame number %d is out of range.", frameNumber);
        return OdxStatus::Failed();
    }
    // A capture that begins does not cut short the wait of the ended ones: the stores hold
    // the entries of eight captures per client, and an ended capture is rated once its
    // analyses have caught up with its last frame (or at its deadline).
    if (commonProxy_ != nullptr) {
        const OdxCaptureTracker::CaptureStart start =
            commonProxy_->GetCaptureTracker()->CaptureStartOfFrame(static_cast<uint32_t>(frameNumber));
        if (openCapture_.exchange(start.capture) != start.capture) {
            openStart_ = start;
        }
    }
    if (!endsCapture) {
        return 0;
    }
    return OnLastFrame(context, frameNumber);
}

OdxStatus OdxBestMomentAlgo::OnLastFrame(const AIContext& context, int32_t frameNumber)
{
    EndedCapture ended;
    ended.capture = openCapture_;
    ended.clientId = context.GetPara(keys::kClientId);
    ended.sequenceInClient = openStart_.capture == ended.capture ? openStart_.sequenceInClient : 0;
    ended.firstFrame = openStart_.capture == ended.capture ? openStart_.firstFrameNumber : 0;
    ended.lastFrame = frameNumber;
    ended.coverFrame = ReadContextInt(context, keys::kCoverFrameNumber);
    ended.scene = ReadContextInt(context, keys::kBestMomentScene);
    // The grid the capture's frames were analysed on: its first frame's sampling.
    ended.lowerFrequency = commonProxy_ == nullptr ? UsesLowerFrequency(context)
                                                   : commonProxy_->GetCaptureTracker()->UsesLowerFrequency(
                                                         ended.capture, UsesLowerFrequency(context));
    ended.frameInterval = PeopleFrameInterval(ended.lowerFrequency);
    ended.width = ReadContextInt(context, keys::kImageWidth);
    ended.height = ReadContextInt(context, keys::kImageHeight);
    ended.qualityGuard = context.GetPara(kQualityGuardKey) == "1";
    ended.sequence = ++endedSequence_;
    {
        std::lock_guard<std::mutex> lock(endedMutex_);
        // Nothing ahead of it: the node shows this capture's values at once (the worker
        // loads them again before it rates).
        if (endedCaptures_.empty() && !rating_) {
            UseCaptureValues(ended);
            lastFrameReceived_ = true;
        }
        endedCaptures_.push_back(ended);
    }
    if (deadlines_ != nullptr && !deadlines_->Arm(ended.sequence, captureDeadline_.load())) {
        ODX_LOGW("No deadline for the capture: it is rated when all of its answers are in.");
    }
    if (commonProxy_->GetOdxEventManager()->PostEvent(kLastFrameEvent, AIContext(), ODX_BEST_MOMENT_ALGO) != 0) {
        return OdxStatus::Failed();
    }
    ODX_LOGD("LastFrame %d triggered.", frameNumber);
    return OdxStatus::Ok();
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
    {
        std::lock_guard<std::mutex> lock(endedMutex_);
        endedCaptures_.clear();
    }
    frameNumbers_.clear();
    frameCount_ = 0;
    lastFrameReceived_ = false;
    lastFrameNumber_.Set(0);
}

void OdxBestMomentAlgo::OnEvent(const std::string& eventType, int32_t frameNumber, OdxCaptureId capture, bool givenUp)
{
    RecordProgress(eventType, frameNumber, capture, givenUp);
    RateEndedCaptures();
}

void OdxBestMomentAlgo::RecordProgress(const std::string& eventType, int32_t frameNumber, OdxCaptureId capture,
                                       bool givenUp)
{
    const bool face = eventType == kFaceDoneEvent;
    const bool action = eventType == kActionDoneEvent;
    const bool pet = eventType == kPetAttributeDoneEvent;
    if (!face && !action && !pet) {
        return;
    }
    if (capture != kNoCapture && capture <= lastRatedCapture_) {
        ODX_LOGW("Late %s of frame %d of an earlier capture dropped.", eventType.c_str(), frameNumber);
        return;
    }
    if (capture == kNoCapture) {
        // Announced without a capture: it belongs to the oldest ended capture, or to the
        // capture under way.
        std::lock_guard<std::mutex> lock(endedMutex_);
        capture = endedCaptures_.empty() ? openCapture_.load() : endedCaptures_.front().capture;
    }
    CaptureProgress& progress = progress_[capture];
    const size_t analysis = face ? 0 : action ? 1 : 2;
    if (givenUp) {
        progress.givenUp[analysis].insert(frameNumber);
    } else {
        progress.answered[analysis] = frameNumber;
    }
    // A frame given up counts once the analysis has come as far as the sampled frame
    // before it: the answers of the frames before it are in or on their way by then.
    const int32_t step = pet ? static_cast<int32_t>(OdxPetAlgoBase::kFrameInterval) : CaptureFrameStep(capture);
    int32_t reached = progress.answered[analysis];
    while (progress.givenUp[analysis].count(reached + step) != 0) {
        reached += step;
    }
    (face ? progress.face : action ? progress.action : progress.pet) = reached;
    (face ? lastFaceFrame_ : action ? lastActionFrame_ : lastPetFrame_).Set(reached);
    constexpr size_t kCapturesTracked = 8;
    while (progress_.size() > kCapturesTracked) {
        progress_.erase(progress_.begin());
    }
}

int32_t OdxBestMomentAlgo::CaptureFrameStep(OdxCaptureId capture) const
{
    const bool lowerFrequency =
        commonProxy_ != nullptr && commonProxy_->GetCaptureTracker()->UsesLowerFrequency(capture, false);
    return PeopleFrameInterval(lowerFrequency);
}

void OdxBestMomentAlgo::WakeIfWaiting()
{
    {
        std::lock_guard<std::mutex> lock(endedMutex_);
        if (endedCaptures_.empty()) {
            return;
        }
    }
    // A wake-up: a bus that cannot take it has logged why, and the next event wakes the worker.
    commonProxy_->GetOdxEventManager()->PostEvent(kLastFrameEvent, AIContext(), ODX_BEST_MOMENT_ALGO).IgnoreError();
}

void OdxBestMomentAlgo::OnCaptureDeadline(uint64_t sequence)
{
    {
        std::lock_guard<std::mutex> lock(endedMutex_);
        for (auto& ended : endedCaptures_) {
            ended.deadlinePassed = ended.deadlinePassed || ended.sequence == sequence;
        }
    }
    // Wakes the worker, which rates the capture on what came.
    if (commonProxy_ != nullptr) {
        commonProxy_->GetOdxEventManager()->PostEvent(kLastFrameEvent, AIContext(), ODX_BEST_MOMENT_ALGO).IgnoreError();
    }
}

void OdxBestMomentAlgo::PassCaptureDeadlines()
{
    if (deadlines_ != nullptr) {
        deadlines_->RunAhead(captureDeadline_.load());
    }
}

std::set<int32_t> OdxBestMomentAlgo::GetValidActionSet()
{
    return {BM_ACTION_JUMP_UP,     BM_ACTION_BASKETBALL_SHOOT, BM_ACTION_JUMP_SPLIT,
            BM_ACTION_GOLF,        BM_ACTION_BASKETBALL_LAYUP, BM_ACTION_JUMP_SKATEBOARD,
            BM_ACTION_SOCCER_KICK, BM_ACTION_TENNIS,           BM_ACTION_RUNNING};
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

}  // namespace norvi
