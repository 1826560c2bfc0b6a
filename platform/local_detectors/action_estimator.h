// Actions estimated from the pose track of a capture's main person, where the key points
// alone show them; no action model runs. Only a jump is estimated: at a frame the hips and
// the ankles both lie higher than at their lowest within the window the action service
// would see (this frame and up to eleven before it, every third frame, as the library
// samples), each by at least kJumpRise trunk lengths (neck to the middle of the hips, the
// window's median). The ankles must rise too, so that standing up from a crouch is not a
// jump; a camera moving up by as much would be taken for one. Such a frame gets one
// action, "jump up" (1), with the confidence min(1, rise / trunk) of the hips; every other
// frame gets none (an empty answer).
#ifndef AI_HOST_LOCAL_DETECTORS_ACTION_ESTIMATOR_H
#define AI_HOST_LOCAL_DETECTORS_ACTION_ESTIMATOR_H

#include <vector>

#include "model_services/action_detection_service.h"
#include "model_services/pose_estimation_service.h"

namespace norvi {
namespace local_detectors {

class ActionEstimator {
public:
    static constexpr int32_t kJumpUp = 1;
    static constexpr float kJumpRise = 0.4f;
    static constexpr int kWindow = 12;
    static constexpr int kSampleStep = 3;

    // persons[i]: the poses of frame i (normalised key points, the service's 14-point order);
    // the person with the tallest key points is the main one. One answer per frame.
    static std::vector<model_services::ActionDetectionAnswer> Estimate(
        const std::vector<model_services::PoseEstimationAnswer>& persons);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
