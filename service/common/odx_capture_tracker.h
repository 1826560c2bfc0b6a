// Which capture a client's pooled frames belong to. Every capture gets an identity of its
// own, unique in the process, so that requests, answers, history entries and events of one
// capture are never taken for another's, whatever frame numbers the two share. The
// identity names the client (the tracker) in its upper bits, so that the process-wide
// history stores can hold and release each client's captures apart from the others';
// a client's captures are numbered in the order they begin, from 1 (the number a host
// sees in a result's "CaptureSequence").
//
// A capture begins with the first pooled frame after the previous capture's last frame,
// or with a frame numbered below the frame before it (the host gave up the capture and
// started over). Its last frame is the one marked "isLastFrame" or numbered 74. A frame
// numbered outside 0..74 is not part of any capture and is refused. A filed frame that
// the service then cannot take (no buffer, a copy refused) is withdrawn: the capture ends
// at the last frame it took, and a capture that took none is no capture to rate.
#ifndef ONDRIX_COMMON_ODX_CAPTURE_TRACKER_H
#define ONDRIX_COMMON_ODX_CAPTURE_TRACKER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace norvi {

using OdxCaptureId = uint64_t;
// Requests, entries and events that belong to no capture (single images, direct calls).
constexpr OdxCaptureId kNoCapture = 0;

// The client part of a capture identity; 0 for identities made outside any tracker.
using OdxCaptureClient = uint32_t;
constexpr unsigned kCaptureClientShift = 40;

constexpr OdxCaptureClient ClientOfCapture(OdxCaptureId capture)
{
    return static_cast<OdxCaptureClient>(capture >> kCaptureClientShift);
}

class OdxCaptureTracker {
public:
    OdxCaptureTracker();

    static constexpr const char* kLogTag = "OdxCaptureTracker";
    static constexpr uint32_t kFramesPerCapture = 75;
    static constexpr uint32_t kLastFrameNumber = kFramesPerCapture - 1;

    // A capture as its client knows it: its number among the client's captures, from 1,
    // and the number of its first frame.
    struct CaptureStart {
        OdxCaptureId capture = kNoCapture;
        uint32_t sequenceInClient = 0;
        uint32_t firstFrameNumber = 0;
    };

    struct FrameVerdict {
        bool accepted = false;       // the frame belongs to `capture`
        bool closesCapture = false;  // it is (or, refused, stands in for) the capture's last frame
        OdxCaptureId capture = kNoCapture;
        uint32_t lastFrameNumber = 0;  // the capture's frame that ends it when closesCapture
        uint32_t framesTaken = 0;      // when closesCapture: the frames the capture took
    };

    // Files a pooled frame of the host thread under its capture. `lowerFrequency` is the
    // frame's "usingLowerFreq": the first frame of a capture fixes it for the whole capture,
    // so that all its frames are sampled on one grid whichever of them carry the key.
    FrameVerdict OnPooledFrame(int64_t frameNumber, bool markedLast, bool lowerFrequency = false);
    // The frame just filed (and accepted) could not be taken after all: it no longer
    // counts for its capture, and a verdict that closes the capture ends it at the frame
    // taken before.
    void Withdraw(FrameVerdict& verdict);
    // Whether the capture is sampled at the lower frequency, as its first frame said;
    // `fallback` for a capture not among the client's latest ones (or kNoCapture).
    bool UsesLowerFrequency(OdxCaptureId capture, bool fallback) const;
    // The capture a frame number was last filed under; kNoCapture when none.
    OdxCaptureId CaptureOfFrame(uint32_t frameNumber) const;
    // The capture a frame number was last filed under, with its number in the client and
    // its first frame; a capture of kNoCapture when none.
    CaptureStart CaptureStartOfFrame(uint32_t frameNumber) const;
    OdxCaptureId CurrentCapture() const;
    // The client part of every capture this tracker hands out, unique in the process.
    OdxCaptureClient Client() const { return client_; }
    // Forgets every capture (client set up again or removed).
    void Reset();
    // The capture has been rated (its analyses caught up, or its deadline passed): the
    // requests still outstanding for it, and for the captures before it, are given up.
    void SettleCapture(OdxCaptureId capture);
    // True for a capture of this tracker that is settled; never for kNoCapture.
    bool IsSettled(OdxCaptureId capture) const;

    // Model requests of a capture still waiting for their answers, counted by the nodes
    // that send them: the capture is rated on all of its answers, so its rating waits
    // while any is outstanding (bounded by its deadline). A count that drops to 0 calls
    // the listener set with SetOnAnswered (outside the tracker's lock).
    void AddOutstanding(OdxCaptureId capture, int32_t delta);
    int32_t Outstanding(OdxCaptureId capture) const;
    void SetOnAnswered(std::function<void(OdxCaptureId)> onAnswered);

private:
    OdxCaptureId NextCapture() const;

    const OdxCaptureClient client_;
    mutable std::mutex mutex_;
    OdxCaptureId current_ = kNoCapture;
    bool open_ = false;         // the current capture's last frame has not come yet
    uint32_t lastFiled_ = 0;    // highest frame number of the current capture so far
    uint32_t framesTaken_ = 0;  // frames of the current capture taken so far
    uint32_t lastTaken_ = 0;    // the latest of them
    uint32_t takenBefore_ = 0;  // the one before the frame filed last, for Withdraw
    uint32_t begun_ = 0;        // captures begun since the client was set up
    CaptureStart currentStart_;
    std::array<CaptureStart, kFramesPerCapture> captureOfFrame_{};
    // The sampling of the client's latest captures, oldest first.
    static constexpr size_t kSamplingsKept = 8;
    std::deque<std::pair<OdxCaptureId, bool>> lowerFrequency_;
    // The latest settled capture; the client's captures are numbered in the order they
    // begin and rated in that order. Read on the answer threads without the lock.
    std::atomic<OdxCaptureId> settledThrough_{kNoCapture};
    std::map<OdxCaptureId, int32_t> outstanding_;  // captures not settled, with requests out
    std::function<void(OdxCaptureId)> onAnswered_;
};

}  // namespace norvi

#endif
