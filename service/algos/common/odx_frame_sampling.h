// Which frames of a capture of people the analyses sample (scene, pose, action, faces): every
// third one, or every fourth one when "usingLowerFreq" asks for the lower frequency. The
// capture's first frame decides for all its frames (OdxCaptureTracker): the service
// dispatches by it, the pose node follows it, and the best-moment node rates on the same
// grid, so that every sampled frame has its analyses whichever frames carry the key.
#ifndef ONDRIX_ALGOS_COMMON_ODX_FRAME_SAMPLING_H
#define ONDRIX_ALGOS_COMMON_ODX_FRAME_SAMPLING_H

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ai_context.h"
#include "common/odx_names.h"

namespace norvi {

constexpr int32_t kPeopleFrameInterval = 3;
constexpr int32_t kLowerFreqFrameInterval = 4;
constexpr const char* kLowerFreqKey = keys::kUsingLowerFreq;

// True when the frame's "usingLowerFreq" is a non-zero number (absent reads 0).
inline bool UsesLowerFrequency(const AIContext& context)
{
    return std::strtol(context.GetPara(kLowerFreqKey).c_str(), nullptr, 10) != 0;
}

inline int32_t PeopleFrameInterval(bool lowerFrequency)
{
    return lowerFrequency ? kLowerFreqFrameInterval : kPeopleFrameInterval;
}

inline int32_t PeopleFrameInterval(const AIContext& context)
{
    return PeopleFrameInterval(UsesLowerFrequency(context));
}

}  // namespace norvi

#endif
