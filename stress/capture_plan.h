// What the host does in one capture of a stress run, drawn from the client's random
// stream: the frames it feeds, their size, the three frames it makes sharp and whether it
// tears the service down or hurries on to the next capture.
//
// Every frame but three is uniform grey. The three sharp ones (four, three and two edges,
// at least three frames apart) are what a capture that shows nobody is rated on, so their
// numbers, in that order, are the capture's signature: a result carrying another capture's
// signature was rated on that capture's frames.
#ifndef ONDRIX_STRESS_CAPTURE_PLAN_H
#define ONDRIX_STRESS_CAPTURE_PLAN_H

#include <array>
#include <cstdint>
#include <random>

#include "fault_mix.h"

namespace norvi {
namespace stress {

using Signature = std::array<int32_t, 3>;

struct FrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const FrameSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const FrameSize& other) const { return !(*this == other); }
};

struct CapturePlan {
    uint32_t lastFrame = 74;  // frames 0 .. lastFrame
    bool flagLast = false;    // "isLastFrame" 1 on the last frame
    FrameSize size;
    int32_t cover = 0;
    Signature sharpFrames{};  // four, three and two edges
    // Frames fed before the service is released; lastFrame + 1 releases it right after
    // the last frame. 0: no teardown.
    uint32_t teardownAfter = 0;
    bool hurried = false;  // the next capture does not wait for this one's result
    // Torn down while the model services hold the capture's answers, which they give
    // only after the service was released.
    bool lateAnswers = false;

    bool TornDown() const { return teardownAfter > 0; }
    // Vertical edges of the frame: 4, 3 or 2 for the sharp frames, else 0.
    uint32_t EdgesOf(uint32_t frameNumber) const;
    // Bytes of a 4:2:0 frame of the capture's size.
    uint32_t FrameBytes() const { return size.width * size.height * 3 / 2; }
    // Draws the frame into `image` (FrameBytes() long): grey, or a luma plane of full-height
    // steps between dark and bright eight columns apart.
    void Paint(uint32_t frameNumber, uint8_t* image) const;
};

class CapturePlanner {
public:
    CapturePlanner(uint64_t seed, const FaultMix& faults);
    // The next capture; the signature is one no other capture of the run has.
    CapturePlan Next();
    std::mt19937_64& Random() { return random_; }

private:
    FrameSize NextSize();
    // A signature no capture of the run has yet, within frames 0..lastFrame; false when
    // none was found (short captures run out of them first).
    bool NextSignature(uint32_t lastFrame, Signature& frames);
    bool Chance(double rate);

    std::mt19937_64 random_;
    FaultMix faults_;
    FrameSize previousSize_;
};

}  // namespace stress
}  // namespace norvi

#endif
