/*
 * Files pooled frames under capture ids and counts the model requests those captures still wait
 * for. OnPooledFrame opens, continues or closes a capture and reports it in a verdict, which
 * Withdraw can take back while that capture is current. AddOutstanding runs the listener once a
 * count is used up, and SettleCapture drops the counts up to a given capture. One mutex guards the
 * changing state except settledThrough_, an atomic that is read without it.
 */
#include "common/odx_capture_tracker.h"

#include <atomic>
#include <utility>

#include "common/odx_log.h"

namespace norvi {
namespace {

// The low 40 bits hold the sequence and the 24 above them the client, so client 3 with sequence 5
// gives 3 * 2^40 + 5. Ids of one client therefore compare in sequence order.
constexpr OdxCaptureId kCaptureSequenceMask = (OdxCaptureId{1} << kCaptureClientShift) - 1;
constexpr OdxCaptureClient kCaptureClientMask = (OdxCaptureClient{1} << (64 - kCaptureClientShift)) - 1;

// Client parts run from 1 and wrap after 2^24 clients, leaving out 0.
OdxCaptureClient NextClient()
{
    static std::atomic<OdxCaptureClient> next{0};
    OdxCaptureClient client = 0;
    while (client == 0) {
        client = ++next & kCaptureClientMask;
    }
    return client;
}

// One sequence for the whole process: a capture's number is never below that of a
// capture of the same client that began before it.
OdxCaptureId NextSequence()
{
    static std::atomic<OdxCaptureId> next{kNoCapture + 1};
    return next++ & kCaptureSequenceMask;
}

}  // namespace

OdxCaptureTracker::OdxCaptureTracker() : client_(NextClient()) {}

OdxCaptureId OdxCaptureTracker::NextCapture() const
{
    return (static_cast<OdxCaptureId>(client_) << kCaptureClientShift) | NextSequence();
}

OdxCaptureTracker::FrameVerdict OdxCaptureTracker::OnPooledFrame(int64_t frameNumber, bool markedLast,
                                                                 bool lowerFrequency)
{
    std::lock_guard<std::mutex> lock(mutex_);
    FrameVerdict verdict;
    // Checked on the signed 64-bit value before the cast below, which would turn -1 into
    // 4294967295. A number that passes is also a valid index into captureOfFrame_.
    if (frameNumber < 0 || frameNumber > static_cast<int64_t>(kLastFrameNumber)) {
        ODX_LOGE("Frame number %lld is outside the capture range 0..%u, frame refused.",
                 static_cast<long long>(frameNumber), kLastFrameNumber);
        // A refused frame marked last still ends the capture it was meant to end, at the
        // last frame that did arrive.
        if (markedLast && open_) {
            open_ = false;
            verdict.closesCapture = true;
            verdict.capture = current_;
            verdict.lastFrameNumber = lastTaken_;
            verdict.framesTaken = framesTaken_;
        }
        return verdict;
    }
    const uint32_t number = static_cast<uint32_t>(frameNumber);
    // Only a lower number starts over: after 0, 3, 6 a second 6 stays in the capture, while a 3
    // opens a new one.
    if (!open_ || number < lastFiled_) {
        if (open_) {
            ODX_LOGW("Capture %llu ended without its last frame: frame %u starts a new one.",
                     static_cast<unsigned long long>(current_), number);
        }
        current_ = NextCapture();
        open_ = true;
        currentStart_ = CaptureStart{current_, ++begun_, number};
        framesTaken_ = 0;
        lowerFrequency_.emplace_back(current_, lowerFrequency);
        if (lowerFrequency_.size() > kSamplingsKept) {
            lowerFrequency_.pop_front();
        }
    }
    lastFiled_ = number;
    // Entries of earlier captures stay until their frame number is filed again, so a late answer
    // can still find its capture.
    captureOfFrame_[number] = currentStart_;
    // Keeps one step of history, which is all Withdraw can go back; it has to run before the next
    // frame is filed.
    takenBefore_ = lastTaken_;
    lastTaken_ = number;
    ++framesTaken_;
    verdict.accepted = true;
    verdict.capture = current_;
    if (markedLast || number == kLastFrameNumber) {
        open_ = false;
        verdict.closesCapture = true;
        verdict.lastFrameNumber = number;
        verdict.framesTaken = framesTaken_;
    }
    return verdict;
}

// If frames 0, 3 and 6 were taken and 6 closed the capture, withdrawing 6 leaves lastFrameNumber 3
// and framesTaken 2. The capture stays closed, and lastFiled_ still counts the withdrawn frame
// when the next one is compared. Clearing `accepted` makes a second call with the same verdict do
// nothing.
void OdxCaptureTracker::Withdraw(FrameVerdict& verdict)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!verdict.accepted || verdict.capture != current_ || framesTaken_ == 0) {
        return;
    }
    --framesTaken_;
    lastTaken_ = takenBefore_;
    verdict.accepted = false;
    if (verdict.closesCapture) {
        verdict.lastFrameNumber = lastTaken_;
        verdict.framesTaken = framesTaken_;
    }
}

OdxCaptureId OdxCaptureTracker::CaptureOfFrame(uint32_t frameNumber) const
{
    return CaptureStartOfFrame(frameNumber).capture;
}

OdxCaptureTracker::CaptureStart OdxCaptureTracker::CaptureStartOfFrame(uint32_t frameNumber) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frameNumber < kFramesPerCapture ? captureOfFrame_[frameNumber] : CaptureStart{};
}

bool OdxCaptureTracker::UsesLowerFrequency(OdxCaptureId capture, bool fallback) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& sampling : lowerFrequency_) {
        if (sampling.first == capture && capture != kNoCapture) {
            return sampling.second;
        }
    }
    return fallback;
}

OdxCaptureId OdxCaptureTracker::CurrentCapture() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

// settledThrough_ is left alone: the process-wide sequence runs on, so captures begun later get
// higher ids and don't count as settled. The listener is kept too.
void OdxCaptureTracker::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = kNoCapture;
    open_ = false;
    lastFiled_ = 0;
    framesTaken_ = 0;
    lastTaken_ = 0;
    takenBefore_ = 0;
    begun_ = 0;
    currentStart_ = CaptureStart{};
    captureOfFrame_.fill(CaptureStart{});
    lowerFrequency_.clear();
    outstanding_.clear();
}

void OdxCaptureTracker::SettleCapture(OdxCaptureId capture)
{
    if (capture == kNoCapture || ClientOfCapture(capture) != client_) {
        return;
    }
    OdxCaptureId settled = settledThrough_.load();
    // Only ever raises the mark. A failed exchange reloads `settled`, so the loop ends once this
    // call has stored its capture or another thread has stored one as high.
    while (settled < capture && !settledThrough_.compare_exchange_weak(settled, capture)) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // upper_bound includes the capture itself: with counts for sequences 5, 7 and 9, settling 7
    // leaves only 9.
    outstanding_.erase(outstanding_.begin(), outstanding_.upper_bound(capture));
}

void OdxCaptureTracker::AddOutstanding(OdxCaptureId capture, int32_t delta)
{
    if (capture == kNoCapture || IsSettled(capture)) {
        return;
    }
    std::function<void(OdxCaptureId)> onAnswered;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t& count = outstanding_[capture];
        count += delta;
        // Deltas of +2, -1, -1 give 2, 1, 0, and only the last goes on to the listener.
        if (count > 0) {
            return;
        }
        outstanding_.erase(capture);
        // Copied under the lock and called after it is released, because mutex_ is not recursive
        // and a listener that calls back into the tracker would deadlock.
        onAnswered = onAnswered_;
    }
    if (onAnswered) {
        onAnswered(capture);
    }
}

int32_t OdxCaptureTracker::Outstanding(OdxCaptureId capture) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = outstanding_.find(capture);
    return it == outstanding_.end() ? 0 : it->second;
}

void OdxCaptureTracker::SetOnAnswered(std::function<void(OdxCaptureId)> onAnswered)
{
    std::lock_guard<std::mutex> lock(mutex_);
    onAnswered_ = std::move(onAnswered);
}

bool OdxCaptureTracker::IsSettled(OdxCaptureId capture) const
{
    // The client must match before the ids are compared, since every id of a lower client is
    // numerically below those of a higher one.
    return capture != kNoCapture && ClientOfCapture(capture) == client_ && capture <= settledThrough_.load();
}

}  // namespace norvi
