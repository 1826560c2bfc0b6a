// An optional check of the recommended frames against the frames around them, off unless
// the host asks for it with "qualityGuard" = "1" on a capture's last frame.
//
// A recommended frame stands for the frames around it that the rating could not tell apart.
// Each recommended frame is judged against its neighbourhood: the frames closer to it than
// the next-but-one sampled frame. When its pooled image is clearly worse than the rest of the
// neighbourhood (blurred, noisy, badly exposed, blocky, with flat patches, showing something
// else than the neighbourhood does, or unlike it; measured by MeasureFrameQuality), it gives way
// to the neighbour with the fewest faults, one of its own moment first, then the one most
// like the neighbourhood. Runs on the event worker inside the rating of a capture.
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

    // What makes a frame clearly worse than its neighbourhood. Each bound lies well outside
    // the spread of clean frames of one scene and inside the damage it is meant for.
    // Blurred: in some direction, edge detail below 80 % of the sharpest quiet frame's (a
    // motion blur softens one direction; clean frames of a scene stay within about 5 %).
    static constexpr float kBlurRatio = 0.8f;
    // Noisy: noise 1.5 times the quietest frame's, and 1.5 grey levels above it.
    static constexpr float kNoiseRatio = 1.5f;
    static constexpr float kNoiseMargin = 1.5f;
    // Badly exposed: brightness more than 0.4 stops from the exposure most of the
    // neighbourhood agrees on (clean frames of a scene vary by about 0.15), or a tenth more of
    // the pixels blown to white than the least blown frame.
    static constexpr float kExposureStops = 0.4f;
    static constexpr float kClippedMargin = 0.1f;
    // Blocky: the 8-pixel grid's steps 1.5 times the median frame's blockiness (a picture
    // is near 1; the benchmark's JPEG frames of quality 10 to 20 measure 1.7 to 3.8).
    static constexpr float kBlockyRatio = 1.5f;
    // Flat patches: half a percent more of the picture flat than the median quiet,
    // well-exposed frame (a bar over a small face covers about one percent).
    static constexpr float kFlatMargin = 0.005f;
    // Turned away: the frame's view correlates with what the neighbourhood shows in common
    // by less than this. Only frames that show the neighbourhood's view set the references
    // the other faults are judged by.
    static constexpr float kSameView = 0.8f;
    // Unlike its neighbours (judged only on a frame with no other fault): its view departs
    // from the neighbourhood's (1 - likeness) three times as far as the median frame's does,
    // and by at least 0.02: a frame jolted off the common framing, or covered in a part large
    // enough to show in the view. The median clean frame of the benchmark's captures departs by
    // about 0.005.
    static constexpr float kUnlikeRatio = 3.0f;
    static constexpr float kUnlikeFloor = 0.02f;

    enum Fault : uint32_t {
        kBlurred = 1U,
        kNoisy = 2U,
        kBadlyExposed = 4U,
        kBlocky = 8U,
        kFlatPatches = 16U,
        kTurnedAway = 32U,
        kUnlike = 64U,
    };

    // One frame of a neighbourhood, judged against the others.
    struct Judgement {
        uint32_t faults = 0;
        float likeness = 1.0f;  // its view's correlation with the neighbourhood's
    };
    using Neighbourhood = std::map<int32_t, OdxFrameQuality>;

    // `pool` holds the capture's frames, `width` x `height` their luma planes.
    OdxQualityGuard(PublicBufMgr* pool, int32_t width, int32_t height, int32_t lastFrame);

    // The recommendation with every frame that gives way replaced, in order; frames stay
    // distinct. `radius`: how far from a recommended frame its moment reaches (the frames
    // closer than the next sampled frame); the neighbourhood reaches 2 * radius + 1.
    std::vector<int32_t> Guard(const std::vector<int32_t>& frames, int32_t radius);

    // Every frame of one neighbourhood, judged against the others.
    static std::map<int32_t, Judgement> Judge(const Neighbourhood& neighbourhood);
    // The frame `frame` gives way to: of the frames with fewer faults that are not `taken`,
    // the one with fewest faults, then one of its own moment (within `radius`) before one
    // further away, then the one most like the neighbourhood, then the nearest, then the
    // one with most detail; `frame` itself when there is none.
    static int32_t Replacement(int32_t frame, int32_t radius, const Neighbourhood& neighbourhood,
                               const std::map<int32_t, Judgement>& judged, const std::vector<int32_t>& taken);
    static std::string FaultNames(uint32_t faults);

private:
    std::optional<OdxFrameQuality> Measure(int32_t frame);
    // The frame that `frame` gives way to, or `frame` itself.
    int32_t GiveWay(int32_t frame, int32_t radius, const std::vector<int32_t>& taken);

    PublicBufMgr* pool_;
    int32_t width_;
    int32_t height_;
    int32_t lastFrame_;
    std::map<int32_t, std::optional<OdxFrameQuality>> measured_;
};

}  // namespace norvi

#endif
