// How well each of a face's 68 landmarks can be seen in the picture, estimated from the
// pixels around it, so that a blurred, covered or cut-off face reads as poorly visible.
//
// The face is brought to a common scale (eye centres kCanonicalEyeDistance pixels apart; a
// smaller face keeps its size). Around each landmark, in a square of half a side
// kPatchRadius times the eye distance, the detail is the mean absolute Laplacian divided
// by the standard deviation of the grey levels over the whole face box: fine structure
// relative to the face's own contrast, so neither exposure nor skin tone moves it, while
// blur, a uniform cover or a flat over- or under-exposed area takes it away. A landmark
// outside the picture, or whose square lies mostly outside, scores 0. The score rises
// linearly from kLowScore at a detail of kLowDetail to kHighScore at kHighDetail, so the
// library's visibility threshold (0.6) sits midway between the two details. Measured on the
// faces of the test photos: sharp faces give details of 0.10 to 1.0 at most landmarks,
// the same faces blurred by a Gaussian of 0.08 eye distances 0.02 to 0.08.
#ifndef AI_HOST_LOCAL_DETECTORS_LANDMARK_VISIBILITY_H
#define AI_HOST_LOCAL_DETECTORS_LANDMARK_VISIBILITY_H

#include <array>

#include <opencv2/core.hpp>

#include "local_detectors/detected_face.h"

namespace norvi {
namespace local_detectors {

class LandmarkVisibility {
public:
    static constexpr float kCanonicalEyeDistance = 32.0f;
    static constexpr float kPatchRadius = 0.25f;
    static constexpr float kLowDetail = 0.06f;
    static constexpr float kHighDetail = 0.14f;
    static constexpr float kLowScore = 0.3f;
    static constexpr float kHighScore = 0.9f;

    using Scores = std::array<float, kDlibLandmarkCount>;

    // `face` in pixels of `gray` (8-bit, one channel).
    static Scores Estimate(const cv::Mat& gray, const DetectedFace& face);
    // The score of a detail measure, as above.
    static float ScoreOfDetail(float detail);
    // The detail of every landmark (negative: outside the picture), for calibration and tests.
    static std::array<float, kDlibLandmarkCount> Details(const cv::Mat& gray, const DetectedFace& face);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
