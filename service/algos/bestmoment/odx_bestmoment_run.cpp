// Run control of the best-moment node: when the capture's analyses have caught up with
// its last frame, rate it and deliver the recommendation.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "algos/bestmoment/odx_petsnaps_algo.h"
#include "algos/bestmoment/odx_quality_guard.h"
#include "algos/common/odx_neural_network_buffer.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "common/odx_status.h"
#include "diagnostics/odx_diagnostics_hub.h"
#include "statinfo/odx_capture_window.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

// Nine int32 slots: recommended frames, then display frames.
constexpr uint32_t kOutputSlots = 9;
// Upper bound passed to the stores when a pet capture or its sharpness is read for rating.
constexpr uint32_t kStoreWindow = 75;
constexpr int32_t kSharpnessFallbackCount = 3;
// A pet capture is ready once its attributes are within this many frames of the last one.
constexpr int64_t kPetFrameTolerance = 2;

// The operands are widened to 64 bits before the subtraction, so even the lowest and the highest
// int32 give a correct distance instead of overflowing.
int64_t Distance(int32_t a, int32_t b)
{
    return std::llabs(static_cast<int64_t>(a) - static_cast<int64_t>(b));
}

}  // namespace

bool OdxBestMomentAlgo::CheckRunCondition()
{
    if (GetStatus() != BM_ALGO_READY || !lastFrameReceived_) {
        return false;
    }
    const int32_t actionFrame = lastActionFrame_.Get();
    const int32_t faceFrame = lastFaceFrame_.Get();
    const int32_t petFrame = lastPetFrame_.Get();
    const int32_t lastFrame = lastFrameNumber_.Get();
    const int64_t interval = frameInterval_;
    const bool peopleCaughtUp =
        Distance(actionFrame, lastFrame) < interval && Distance(faceFrame, lastFrame) < interval;
    const bool petsCaughtUp = Distance(petFrame, lastFrame) <= kPetFrameTolerance;
    if (!peopleCaughtUp && !petsCaughtUp) {
        return false;
    }
    // Caught up with the last frame, but answers of earlier frames may still be on their
    // way (services answer in any order): the capture is rated on all of them.
    if (commonProxy_ != nullptr && commonProxy_->GetCaptureTracker()->Outstanding(loadedCapture_) > 0) {
        return false;
    }
    ODX_LOGD("Check condition success.");
    return true;
}

void OdxBestMomentAlgo::RateEndedCaptures()
{
    EndedCapture ended;
    size_t waiting = 0;
    while (LoadOldestEndedCapture(ended, waiting)) {
        const bool caughtUp = CheckRunCondition();
        // A later capture ended behind this one: its analyses are under way, this one's
        // are as complete as they will get.
        if (!caughtUp && !ended.deadlinePassed && waiting < 2) {
            return;
        }
        if (!caughtUp) {
            ODX_LOGW("Capture ending at frame %d rated before its analyses caught up: face %d, action %d, pet %d.",
                     ended.lastFrame, lastFaceFrame_.Get(), lastActionFrame_.Get(), lastPetFrame_.Get());
        }
        {
            std::lock_guard<std::mutex> lock(endedMutex_);
            endedCaptures_.pop_front();
            rating_ = true;
        }
        if (deadlines_ != nullptr) {
            deadlines_->Cancel(ended.sequence);
        }
        if (commonProxy_ != nullptr) {
            // Whatever is still outstanding for it would only be filed behind its result.
            commonProxy_->GetCaptureTracker()->SettleCapture(ended.capture);
        }
        if (ended.capture != kNoCapture) {
            lastRatedCapture_ = std::max(lastRatedCapture_, ended.capture);
            progress_.erase(progress_.begin(), progress_.upper_bound(ended.capture));
        } else {
            progress_.erase(kNoCapture);
        }
        SetStatus(BM_ALGO_RUNNING);
        deliveredCapture_ = ended;
        {
            // The rating reads this capture's analyses by its identity (ReadAnalyses).
            ratedCapture_ = ended.capture;
            OdxDiagnosticsHub::CaptureScope diagnostics(ended.clientId, ended.sequenceInClient, ended.firstFrame,
                                                        ended.lastFrame);
            if (!OnProcessDone().IsOk()) {
                // Whatever failed, the host hears of this capture once.
                DeliverFailure(1);
            }
            ratedCapture_ = kNoCapture;
        }
        SetStatus(BM_ALGO_READY);
        std::lock_guard<std::mutex> lock(endedMutex_);
        rating_ = false;
    }
}

void OdxBestMomentAlgo::UseCaptureValues(const EndedCapture& ended)
{
    frameInterval_ = ended.frameInterval;
    actionLookBack_ = ended.lowerFrequency ? 5 : 7;
    actionLookAhead_ = ended.lowerFrequency ? 2 : 3;
    coverFrameNumber_ = ended.coverFrame;
    captureScene_ = ended.scene;
    imageWidth_ = ended.width;
    imageHeight_ = ended.height;
    qualityGuard_ = ended.qualityGuard;
    lastFrameNumber_.Set(ended.lastFrame);
}

bool OdxBestMomentAlgo::LoadOldestEndedCapture(EndedCapture& ended, size_t& waiting)
{
    {
        std::lock_guard<std::mutex> lock(endedMutex_);
        waiting = endedCaptures_.size();
        if (waiting == 0) {
            lastFrameReceived_ = false;
            return false;
        }
        ended = endedCaptures_.front();
    }
    UseCaptureValues(ended);
    loadedCapture_ = ended.capture;
    auto progress = progress_.find(ended.capture);
    if (progress != progress_.end()) {
        lastFaceFrame_.Set(progress->second.face);
        lastActionFrame_.Set(progress->second.action);
        lastPetFrame_.Set(progress->second.pet);
    } else if (ended.capture != kNoCapture) {
        lastFaceFrame_.Set(0);
        lastActionFrame_.Set(0);
        lastPetFrame_.Set(0);
    }
    lastFrameReceived_ = true;
    return true;
}

OdxStatus OdxBestMomentAlgo::OnProcessDone()
{
    BestMomentResult result;
    // Everything the rating reads of the capture's analyses, read once.
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    bool ratedAlike = false;
    if (captureScene_ != 0) {
        std::vector<PetLocationInfo> locations =
            EntriesInFrameOrder(NewestEntries(analyses.petLocations, kStoreWindow));
        std::vector<PetAttributeInfo> attributes =
            EntriesInFrameOrder(NewestEntries(analyses.petAttributes, kStoreWindow));
        std::vector<SharpnessInfo> sharpness = NewestEntries(analyses.sharpness, kStoreWindow);
        OdxPetSnapsAlgo petSnaps(lastFrameNumber_.Get());
        OdxDiagnosticsHub::RatingPath("pets", "a pet capture");
        if (petSnaps.GetPetRecommendResult(result, locations, attributes, sharpness) == 1) {
            ODX_LOGE("Process fail.");
            return OdxStatus::Failed();
        }
    } else {
        ratedAlike = RatePeopleCapture(analyses, result);
    }
    if (result.bestFrames.empty()) {
        ODX_LOGI("Frame chosen failed, use sharpness.");
        OdxDiagnosticsHub::RatingPath("sharpness-fallback", ratedAlike ? "the rating path rated every frame alike"
                                                                       : "the rating path recommended no frame");
        RatingOver(analyses).GetNonSupportRateResult(result, kSharpnessFallbackCount);
    }
    if (result.bestFrames.empty()) {
        ODX_LOGE("No analysis of the capture came, nothing to recommend.");
        DeliverFailure(1);
        return OdxStatus::Failed();
    }
    if (qualityGuard_) {
        // A recommended frame's moment: the frames closer to it than the next sampled one.
        OdxQualityGuard guard(commonProxy_->GetPublicBufMgr(), imageWidth_, imageHeight_, LastFrameNumber());
        result.bestFrames = guard.Guard(result.bestFrames, std::max<int32_t>(frameInterval_ - 1, 1));
    }
    for (int32_t frame : result.bestFrames) {
        ODX_LOGD("Frame chosen: %d.", frame);
    }
    BestMomentStore::GetInstance().SetInfo(result, 0);
    const std::shared_ptr<IAIListener> listener = CurrentListener();
    if (listener == nullptr) {
        ODX_LOGE("%s is nullptr.", "mListener_");
        return OdxStatus::Failed();
    }
    const int32_t recommended = static_cast<int32_t>(result.bestFrames.size());
    AIContext context;
    context.AddPara(keys::kBestMomentFrameCount, std::to_string(recommended));
    int32_t displayCount = recommended < static_cast<int32_t>(kOutputSlots) ? kOutputSlots - recommended : 0;
    AITensorVec outputs = CreateOutputTensorVec(result.bestFrames, displayCount);
    context.AddPara(keys::kDisplayFrameCount, std::to_string(displayCount));
    context.AddPara(keys::kBestMomentTask, "9");
    AddCaptureKeys(context);
    HandOver(*listener, context, 0, outputs);
    return OdxStatus::Ok();
}

void OdxBestMomentAlgo::DeliverFailure(int32_t result)
{
    const std::shared_ptr<IAIListener> listener = CurrentListener();
    if (listener == nullptr) {
        ResetCapture();
        return;
    }
    AIContext context;
    context.AddPara(keys::kBestMomentTask, "9");
    AddCaptureKeys(context);
    HandOver(*listener, context, result, AITensorVec());
}

void OdxBestMomentAlgo::AddCaptureKeys(AIContext& context) const
{
    context.AddPara(keys::kCaptureSequence, std::to_string(deliveredCapture_.sequenceInClient));
    context.AddPara(keys::kCaptureFirstFrame, std::to_string(deliveredCapture_.firstFrame));
    context.AddPara(keys::kCaptureLastFrame, std::to_string(deliveredCapture_.lastFrame));
}

void OdxBestMomentAlgo::HandOver(IAIListener& listener, const AIContext& context, int32_t result,
                                 const AITensorVec& outputs)
{
    // The capture is done with before the host hears of it: nothing of it is left to do
    // once the callback returns, and frames given inside the callback find a clean state.
    ResetCapture();
    // The destructor clears the mark on every way out of the callback, an exception included.
    struct DeliveryMark {
        std::atomic<std::thread::id>& thread;
        ~DeliveryMark() { thread = std::thread::id(); }
    } mark{deliveringThread_};
    deliveringThread_ = std::this_thread::get_id();
    listener.OnProcessDone(context, result, outputs);
}

// Outside a delivery the member holds a default id, which equals no running thread's id, so the
// answer is false.
bool OdxBestMomentAlgo::DeliveringOnThisThread() const
{
    return deliveringThread_ == std::this_thread::get_id();
}

void OdxBestMomentAlgo::ResetCapture()
{
    frameNumbers_.clear();
    frameCount_ = 0;
    lastFrameReceived_ = false;
    lastFrameNumber_.Set(0);
    // The analyses start over with the next capture: kept, this capture's last analysed
    // frames would let the next one be rated before its own analyses caught up.
    lastActionFrame_.Set(0);
    lastFaceFrame_.Set(0);
    lastPetFrame_.Set(0);
}

std::shared_ptr<IAITensor> OdxBestMomentAlgo::CreateNeuralNetworkBuffer(const TensorDimension& dimension)
{
    return CreateNodeBuffer(dimension, kLogTag);
}

// Recommended frames come first, then display frames spread over the capture. With 30, 45, 60
// recommended, last frame 89, six display slots and cover 40, the step is 15 and the cover takes
// slot 2: the display frames are 0, 15, 40, 46, 61, 75. Slots beyond both counts are not written
// here.
AITensorVec OdxBestMomentAlgo::CreateOutputTensorVec(std::vector<int32_t> frames, int32_t& displayCount)
{
    // The loop needs the original number, as displayCount shrinks while it runs.
    const int32_t slotsForDisplay = displayCount;
    AITensorVec outputs;
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(CreateNeuralNetworkBuffer({1, 1, 1, kOutputSlots * 4}));
    outputs.push_back(tensor);
    if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
        ODX_LOGE("%s is nullptr.", "tensor addr");
        return outputs;
    }
    auto* slots = static_cast<int32_t*>(tensor->GetBuffer());
    uint32_t next = 0;
    std::set<int32_t> used;
    auto write = [&](int32_t frame) {
        // Frames beyond the ninth are not written, which keeps the writes inside the buffer.
        if (next < kOutputSlots) {
            slots[next++] = frame;
        }
        used.insert(frame);
    };
    for (int32_t frame : frames) {
        write(frame);
    }

    const int32_t lastFrame = lastFrameNumber_.Get();
    int32_t cover = coverFrameNumber_;
    if (cover < 0 || cover > lastFrame) {
        // No display slot is the cover's: the slots are spread over the capture alone.
        ODX_LOGW("Cover frame %d is outside the capture 0..%d, ignored.", cover, lastFrame);
        cover = -1;
    }
    // A capture with fewer frames than slots gives a step of 0, raised to 1 below so that the
    // division by it stays valid.
    int32_t step = slotsForDisplay > 0 ? (lastFrame + 1) / slotsForDisplay : 0;
    if (step <= 0) {
        step = 1;
    }
    // The rounded-down step can put a late cover past the end: with last frame 99 and six slots
    // the step is 16 and cover 98 gives 6, which is held at slot 5.
    const int32_t coverSlot = cover < 0 ? -1 : std::min(slotsForDisplay - 1, cover / step);
    for (int32_t i = 0; i < slotsForDisplay; ++i) {
        if (i == coverSlot && used.count(cover) == 0) {
            write(cover);
            continue;
        }
        int32_t j = i * step;
        // A taken frame moves the slot to the next free one. The search stops at the last frame,
        // which may itself be taken, hence the second test below.
        while (j < lastFrame && used.count(j) != 0) {
            ++j;
        }
        if (j > lastFrame || used.count(j) != 0) {
            // No free frame is left for this slot. With 0, 1, 2 recommended and last frame 3, only
            // frame 3 can be added, so six requested display frames shrink to one.
            --displayCount;
            continue;
        }
        write(j);
    }
    return outputs;
}

}  // namespace norvi
