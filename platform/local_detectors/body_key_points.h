// The 17 body key points of one person as MoveNet finds them, in pixels of the image they
// were found in, each with its score (0..1), in MoveNet's order: nose, left and right eye,
// left and right ear, then left and right shoulder, elbow, wrist, hip, knee and ankle.
#ifndef AI_HOST_LOCAL_DETECTORS_BODY_KEY_POINTS_H
#define AI_HOST_LOCAL_DETECTORS_BODY_KEY_POINTS_H

#include <array>
#include <numeric>

#include <opencv2/core.hpp>

namespace norvi {
namespace local_detectors {

constexpr int kBodyKeyPointCount = 17;

enum BodyKeyPoint {
    kNose,
    kLeftEye,
    kRightEye,
    kLeftEar,
    kRightEar,
    kLeftShoulder,
    kRightShoulder,
    kLeftElbow,
    kRightElbow,
    kLeftWrist,
    kRightWrist,
    kLeftHip,
    kRightHip,
    kLeftKnee,
    kRightKnee,
    kLeftAnkle,
    kRightAnkle,
};

struct BodyKeyPoints {
    std::array<cv::Point2f, kBodyKeyPointCount> points{};
    std::array<float, kBodyKeyPointCount> scores{};

    float MeanScore() const
    {
        return std::accumulate(scores.begin(), scores.end(), 0.0f) / static_cast<float>(kBodyKeyPointCount);
    }
};

}  // namespace local_detectors
}  // namespace norvi

#endif
