/*
 * Fills the pose service's slots from the detected body points, scaled to fractions of the image.
 * Limb points and the nose are copied across, while the neck is computed from the shoulders. A
 * point scoring below the minimum leaves its slot at the default value.
 */
#include "local_detectors/key_point_mapper.h"

#include <algorithm>

namespace norvi {
namespace local_detectors {
namespace {

// A point normalised to the frame; never exactly 0, which would read as "not found".
model_services::PoseKeyPoint Normalised(const cv::Point2f& point, cv::Size image)
{
    static constexpr float kSmallest = 1e-6f;
    auto fraction = [](float value, int side) {
        // A pixel at -5 becomes the smallest value rather than 0, and one beyond the far side
        // becomes 1.
        return std::min(1.0f, std::max(kSmallest, value / static_cast<float>(side)));
    };
    return {fraction(point.x, image.width), fraction(point.y, image.height)};
}

}  // namespace

// The position in this array is the slot number, so reordering it would move limbs to other slots.
const std::array<BodyKeyPoint, 12>& KeyPointMapper::LimbSources()
{
    static const std::array<BodyKeyPoint, 12> sources = {
        kRightShoulder, kRightElbow, kRightWrist, kLeftShoulder, kLeftElbow, kLeftWrist,
        kRightHip,      kRightKnee,  kRightAnkle, kLeftHip,      kLeftKnee,  kLeftAnkle,
    };
    return sources;
}

model_services::PersonPose KeyPointMapper::ToPose(const BodyKeyPoints& keyPoints, cv::Size image)
{
    model_services::PersonPose pose;
    // Keeps the scaling below from dividing by zero.
    if (image.width <= 0 || image.height <= 0) {
        return pose;
    }
    auto seen = [&keyPoints](BodyKeyPoint k) { return keyPoints.scores[k] >= kMinScore; };
    const auto& sources = LimbSources();
    for (size_t slot = 0; slot < sources.size(); ++slot) {
        if (seen(sources[slot])) {
            pose.points[slot] = Normalised(keyPoints.points[sources[slot]], image);
        }
    }
    if (seen(kNose)) {
        pose.points[kHeadSlot] = Normalised(keyPoints.points[kNose], image);
    }
    // Both shoulders are required, because the neck is taken as their midpoint.
    if (seen(kLeftShoulder) && seen(kRightShoulder)) {
        const cv::Point2f neck = (keyPoints.points[kLeftShoulder] + keyPoints.points[kRightShoulder]) * 0.5f;
        pose.points[kNeckSlot] = Normalised(neck, image);
    }
    return pose;
}

}  // namespace local_detectors
}  // namespace norvi
