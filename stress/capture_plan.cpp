#include "capture_plan.h"

#include <algorithm>
#include <cstdlib>

#include "signature_book.h"

namespace norvi {
namespace stress {
namespace {

// Even sizes (the sharpness measure needs them), wide enough for four edges eight columns
// apart.
constexpr FrameSize kSizes[] = {{64, 48}, {96, 64}, {48, 32}};
constexpr uint32_t kShortestCapture = 20;
constexpr uint32_t kLastFrameNumber = 74;
constexpr uint32_t kLengthStep = 5;
// Sharp frames at least this far apart: the sharpness fallback passes over the two frames
// on either side of a frame it picked.
constexpr int32_t kSharpSpacing = 3;
constexpr int kSignatureAttempts = 1000;
// A rating that finds fewer than three sharp frames fills up with the first grey ones
// (0, 3, ...): sharp frames start later, so that such a result never reads as a signature.
constexpr int32_t kFirstSharpFrame = 8;

bool WellSpaced(const Signature& frames)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        for (size_t j = i + 1; j < frames.size(); ++j) {
            if (std::abs(frames[i] - frames[j]) < kSharpSpacing) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

uint32_t CapturePlan::EdgesOf(uint32_t frameNumber) const
{
    for (size_t i = 0; i < sharpFrames.size(); ++i) {
        if (sharpFrames[i] == static_cast<int32_t>(frameNumber)) {
            return 4 - static_cast<uint32_t>(i);
        }
    }
    return 0;
}

void CapturePlan::Paint(uint32_t frameNumber, uint8_t* image) const
{
    constexpr uint8_t kDark = 16;
    constexpr uint8_t kBright = 240;
    constexpr uint8_t kGrey = 128;
    constexpr uint32_t kEdgeSpacing = 8;
    std::fill(image, image + FrameBytes(), kGrey);
    const uint32_t edges = EdgesOf(frameNumber);
    if (edges == 0) {
        return;
    }
    for (uint32_t y = 0; y < size.height; ++y) {
        uint8_t level = kDark;
        uint8_t* row = image + static_cast<size_t>(y) * size.width;
        for (uint32_t x = 0; x < size.width; ++x) {
            const uint32_t step = x / kEdgeSpacing;
            if (x % kEdgeSpacing == 0 && step >= 1 && step <= edges) {
                level = level == kDark ? kBright : kDark;
            }
            row[x] = level;
        }
    }
}

CapturePlanner::CapturePlanner(uint64_t seed, const FaultMix& faults) : random_(seed), faults_(faults)
{
    previousSize_ = kSizes[0];
}

bool CapturePlanner::Chance(double rate)
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < rate;
}

FrameSize CapturePlanner::NextSize()
{
    if (faults_.resize && Chance(faults_.resizeRate)) {
        const size_t count = sizeof(kSizes) / sizeof(kSizes[0]);
        FrameSize size = previousSize_;
        while (size == previousSize_) {
            size = kSizes[std::uniform_int_distribution<size_t>(0, count - 1)(random_)];
        }
        previousSize_ = size;
    }
    return previousSize_;
}

bool CapturePlanner::NextSignature(uint32_t lastFrame, Signature& frames)
{
    std::uniform_int_distribution<int32_t> frame(kFirstSharpFrame, static_cast<int32_t>(lastFrame));
    for (int attempt = 0; attempt < kSignatureAttempts; ++attempt) {
        frames = {frame(random_), frame(random_), frame(random_)};
        if (WellSpaced(frames) && SignatureBook::Instance().Claim(frames)) {
            return true;
        }
    }
    return false;
}

CapturePlan CapturePlanner::Next()
{
    CapturePlan plan;
    plan.lastFrame = std::uniform_int_distribution<uint32_t>(kShortestCapture, kLastFrameNumber)(random_);
    // Frame 74 ends a capture by its number alone; shorter ones need the flag.
    plan.flagLast = plan.lastFrame < kLastFrameNumber || Chance(0.5);
    plan.size = NextSize();
    plan.cover = std::uniform_int_distribution<int32_t>(0, static_cast<int32_t>(plan.lastFrame))(random_);
    // A capture too short to find a free signature is made longer.
    while (!NextSignature(plan.lastFrame, plan.sharpFrames) && plan.lastFrame < kLastFrameNumber) {
        plan.lastFrame = std::min(plan.lastFrame + kLengthStep, kLastFrameNumber);
    }
    if (faults_.teardown && Chance(faults_.teardownRate)) {
        plan.teardownAfter = std::uniform_int_distribution<uint32_t>(1, plan.lastFrame + 1)(random_);
    }
    if (faults_.late && Chance(faults_.lateRate)) {
        plan.lateAnswers = true;
        if (!plan.TornDown()) {
            plan.teardownAfter = std::uniform_int_distribution<uint32_t>(1, plan.lastFrame + 1)(random_);
        }
    }
    plan.hurried = faults_.overlap && Chance(faults_.overlapRate);
    return plan;
}

}  // namespace stress
}  // namespace norvi
