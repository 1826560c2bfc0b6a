// Maps MoveNet's 17 body key points onto the pose service's 14 (right shoulder, elbow and
// wrist, left shoulder, elbow and wrist, right hip, knee and ankle, left hip, knee and ankle,
// head, neck), normalised to the frame: limbs one to one, the head from the nose, the neck
// midway between the shoulders. A key point scored below kMinScore (the neck: either
// shoulder) is reported as not found, (0, 0), as the service does for a point it cannot see.
#ifndef AI_HOST_LOCAL_DETECTORS_KEY_POINT_MAPPER_H
#define AI_HOST_LOCAL_DETECTORS_KEY_POINT_MAPPER_H

#include <array>

#include <opencv2/core.hpp>

#include "local_detectors/body_key_points.h"
#include "model_services/pose_estimation_service.h"

namespace norvi {
namespace local_detectors {

class KeyPointMapper {
public:
    static constexpr float kMinScore = 0.3f;
    static constexpr int kHeadSlot = 12;
    static constexpr int kNeckSlot = 13;

    // MoveNet's key point for each of the service's limb slots 0..11.
    static const std::array<BodyKeyPoint, 12>& LimbSources();

    static model_services::PersonPose ToPose(const BodyKeyPoints& keyPoints, cv::Size image);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
