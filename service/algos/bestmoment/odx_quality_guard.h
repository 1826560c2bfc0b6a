// An optional check of the recommended frames against the frames of the same moment, off
// unless the host asks for it with "qualityGuard" = "1" on a capture's last frame.
//
// A recommended frame stands for the frames around it that the rating could not tell apart
// (those closer to it than the next sampled frame). When the pooled image of the
// recommended frame is clearly worse than one of them (blurred, noisy or badly exposed,
// measured by MeasureFrameQuality), it gives way to the neighbour with the fewest such
// faults, the nearest first. Only neighbours that show the same view belong to the moment
// (a frame panned away does not). Runs on the event worker inside the rating of a capture.
#ifndef ONDRIX_BESTMOMENT_ODX_QUALITY_GUARD_H
#define ONDRIX_BESTMOMENT_ODX_QUALITY_GUARD_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "algos/bestmoment/odx_frame_quality.h"
#include "common/odx_names.h"
#include "common/odx_publicbuf_mgr.h"

namespace norvi {

constexpr const char* kQualityGuardKey = keys::kQualityGuard;

class OdxQualityGuard {
public:
    static constexpr const char* kLogTag = "OdxQualityGuard";

    // What makes a frame clearly worse than the best of its moment.
    static constexpr float kBlurRatio = 0.7f;      // detail below 70 % of the sharpest
    static constexpr float kNoiseRatio = 1.5f;     // noise 1.5 times the quietest ...
    static constexpr float kNoiseMargin = 1.5f;    // ... and 1.5 grey levels above it
    static constexpr float kExposureStops = 0.5f;  // half a stop further from mid-grey
    static constexpr float kClippedMargin = 0.1f;  // a tenth more of the pixels clipped
    static constexpr float kMidGrey = 118.0f;
    // A neighbour is of the same moment only when it shows the same view: its thumbnail
    // correlates with the recommended frame's by at least this much. Faults are judged
    // among the frames of the moment only.
    static constexpr float kSameView = 0.8f;

    enum Fault : uint32_t { kBlurred = 1U, kNoisy = 2U, kBadlyExposed = 4U };

    // `pool` holds the capture's frames, `width` x `height` their luma planes.
    OdxQualityGuard(PublicBufMgr* pool, int32_t width, int32_t height, int32_t lastFrame);

    // The recommendation with every frame that gives way replaced, in order; frames stay
    // distinct. `radius`: how far from a recommended frame its moment reaches.
    std::vector<int32_t> Guard(const std::vector<int32_t>& frames, int32_t radius);

    // The faults of each measured frame of one moment, judged against the best of them.
    static std::map<int32_t, uint32_t> Faults(const std::map<int32_t, OdxFrameQuality>& moment);
    static std::string FaultNames(uint32_t faults);

private:
    std::optional<OdxFrameQuality> Measure(int32_t frame);
    // The frame that `frame` gives way to, or `frame` itself.
    int32_t BetterFrameOfMoment(int32_t frame, int32_t radius, const std::vector<int32_t>& taken);

    PublicBufMgr* pool_;
    int32_t width_;
    int32_t height_;
    int32_t lastFrame_;
    std::map<int32_t, std::optional<OdxFrameQuality>> measured_;
};

}  // namespace norvi

#endif
