#include "algos/bestmoment/odx_quality_guard.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "common/odx_log.h"
#include "diagnostics/odx_diagnostics_hub.h"

namespace norvi {
namespace {

// How far a mean grey level lies from mid-grey, in stops; a black frame lies furthest.
float StopsFromMidGrey(float brightness)
{
    constexpr float kBlackFrame = 8.0f;
    return brightness > 0.0f ? std::fabs(std::log2(brightness / OdxQualityGuard::kMidGrey)) : kBlackFrame;
}

size_t FaultCount(uint32_t faults)
{
    return std::bitset<32>(faults).count();
}

bool Contains(const std::vector<int32_t>& frames, int32_t frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// The measure a move is reported with: the first fault the frame had.
void ReportMove(int32_t from, int32_t to, int32_t start, int32_t end, uint32_t faults, const OdxFrameQuality& before,
                const OdxFrameQuality& after)
{
    const char* measure = "quality guard: brightness";
    float fromValue = before.brightness;
    float toValue = after.brightness;
    if ((faults & OdxQualityGuard::kBlurred) != 0) {
        measure = "quality guard: detail";
        fromValue = before.detail;
        toValue = after.detail;
    } else if ((faults & OdxQualityGuard::kNoisy) != 0) {
        measure = "quality guard: noise";
        fromValue = before.noise;
        toValue = after.noise;
    }
    OdxDiagnosticsHub::Move(OdxRefinementMove{from, to, start, end, measure, fromValue, toValue, OdxCaptureKeys{}});
}

}  // namespace

OdxQualityGuard::OdxQualityGuard(PublicBufMgr* pool, int32_t width, int32_t height, int32_t lastFrame)
    : pool_(pool), width_(width), height_(height), lastFrame_(lastFrame)
{
}

std::vector<int32_t> OdxQualityGuard::Guard(const std::vector<int32_t>& frames, int32_t radius)
{
    std::vector<int32_t> guarded = frames;
    for (size_t i = 0; i < guarded.size(); ++i) {
        guarded[i] = BetterFrameOfMoment(frames[i], radius, guarded);
    }
    return guarded;
}

std::map<int32_t, uint32_t> OdxQualityGuard::Faults(const std::map<int32_t, OdxFrameQuality>& moment)
{
    std::map<int32_t, uint32_t> faults;
    if (moment.empty()) {
        return faults;
    }
    float quietest = std::numeric_limits<float>::max();
    float leastClipped = std::numeric_limits<float>::max();
    float bestExposed = std::numeric_limits<float>::max();
    for (const auto& entry : moment) {
        quietest = std::min(quietest, entry.second.noise);
        leastClipped = std::min(leastClipped, entry.second.clipped);
        bestExposed = std::min(bestExposed, StopsFromMidGrey(entry.second.brightness));
    }
    auto noisy = [quietest](const OdxFrameQuality& q) {
        return q.noise > kNoiseRatio * quietest && q.noise - quietest > kNoiseMargin;
    };
    // Noise lifts the gradients a little: the sharpest frame is looked for among the quiet
    // ones, unless every frame is noisy.
    float sharpest = 0.0f;
    float sharpestOfAll = 0.0f;
    for (const auto& entry : moment) {
        sharpestOfAll = std::max(sharpestOfAll, entry.second.detail);
        if (!noisy(entry.second)) {
            sharpest = std::max(sharpest, entry.second.detail);
        }
    }
    sharpest = sharpest > 0.0f ? sharpest : sharpestOfAll;
    for (const auto& entry : moment) {
        const OdxFrameQuality& q = entry.second;
        uint32_t found = 0;
        if (q.detail < kBlurRatio * sharpest) {
            found |= kBlurred;
        }
        if (noisy(q)) {
            found |= kNoisy;
        }
        if (StopsFromMidGrey(q.brightness) - bestExposed > kExposureStops ||
            q.clipped - leastClipped > kClippedMargin) {
            found |= kBadlyExposed;
        }
        faults[entry.first] = found;
    }
    return faults;
}

std::string OdxQualityGuard::FaultNames(uint32_t faults)
{
    std::string names;
    for (const auto& fault : {std::make_pair(kBlurred, "blurred"), std::make_pair(kNoisy, "noisy"),
                              std::make_pair(kBadlyExposed, "badly exposed")}) {
        if ((faults & fault.first) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(fault.second);
        }
    }
    return names;
}

std::optional<OdxFrameQuality> OdxQualityGuard::Measure(int32_t frame)
{
    const auto known = measured_.find(frame);
    if (known != measured_.end()) {
        return known->second;
    }
    std::optional<OdxFrameQuality>& quality = measured_[frame];
    if (pool_ == nullptr || width_ <= 0 || height_ <= 0) {
        return quality;
    }
    // Found by frame number alone, and held until measured.
    const FrameInfo info{static_cast<uint32_t>(frame), 0, 0, ODX_IMAGE_FORMAT_YUV420_NV21};
    const std::shared_ptr<ShareImageBuf> buf = pool_->GetValidBuf(info);
    const auto tensor = buf == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
    void* luma = tensor == nullptr ? nullptr : tensor->GetBuffer();
    const uint64_t lumaBytes = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
    if (luma == nullptr || static_cast<uint64_t>(tensor->GetSize()) < lumaBytes) {
        ODX_LOGD("Frame %d has no pooled image to measure.", frame);
        return quality;
    }
    quality = MeasureFrameQuality(cv::Mat(height_, width_, CV_8UC1, luma));
    ODX_LOGD("Frame %d: detail %f, noise %f, brightness %f, clipped %f.", frame, quality->detail, quality->noise,
             quality->brightness, quality->clipped);
    return quality;
}

int32_t OdxQualityGuard::BetterFrameOfMoment(int32_t frame, int32_t radius, const std::vector<int32_t>& taken)
{
    const int32_t start = std::max(frame - radius, 0);
    const int32_t end = std::min(frame + radius, lastFrame_);
    const std::optional<OdxFrameQuality> own = Measure(frame);
    if (!own.has_value()) {
        return frame;
    }
    // The moment: the frames around it that show the same view (a frame panned away is
    // neither a better frame of the moment nor a measure of what the moment should be).
    std::map<int32_t, OdxFrameQuality> moment;
    for (int32_t candidate = start; candidate <= end; ++candidate) {
        const std::optional<OdxFrameQuality> quality = Measure(candidate);
        if (quality.has_value() && (candidate == frame || ViewSimilarity(*own, *quality) >= kSameView)) {
            moment[candidate] = *quality;
        }
    }
    const std::map<int32_t, uint32_t> faults = Faults(moment);
    const uint32_t ownFaults = faults.at(frame);
    if (ownFaults == 0) {
        return frame;
    }
    // Fewest faults first, then the nearest, then the most detail.
    int32_t best = frame;
    auto rank = [&](int32_t candidate) {
        return std::make_tuple(FaultCount(faults.at(candidate)), std::abs(candidate - frame),
                               -moment.at(candidate).detail);
    };
    for (const auto& entry : faults) {
        const int32_t candidate = entry.first;
        if (candidate == frame || Contains(taken, candidate) || FaultCount(entry.second) >= FaultCount(ownFaults)) {
            continue;
        }
        if (best == frame || rank(candidate) < rank(best)) {
            best = candidate;
        }
    }
    if (best == frame) {
        ODX_LOGD("Frame %d is %s; no better frame of its moment.", frame, FaultNames(ownFaults).c_str());
        return frame;
    }
    ODX_LOGI("Frame %d gives way to frame %d of the same moment: it is %s.", frame, best,
             FaultNames(ownFaults).c_str());
    ReportMove(frame, best, start, end, ownFaults, moment.at(frame), moment.at(best));
    return best;
}

}  // namespace norvi
