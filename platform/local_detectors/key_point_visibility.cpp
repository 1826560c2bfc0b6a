/*
 * Rates how well one person's box is shown and dims that person's key-point scores to match.
 * PersonFactor cuts the box out of the grey frame, ramps its blur, darkness and clipping, and
 * takes the smallest of these and the frame-wide factor. Apply then multiplies that result into
 * the scores.
 */
#include "local_detectors/key_point_visibility.h"

#include <algorithm>

namespace norvi {
namespace local_detectors {
namespace {

// The factors' good and bad values (see the header's table).
constexpr float kSharpEdges = 6.6f;
constexpr float kBlurredEdges = 7.2f;
constexpr float kDimStops = -1.0f;
constexpr float kDarkStops = -1.4f;
constexpr float kFewClipped = 0.05f;
constexpr float kManyClipped = 0.12f;

}  // namespace

float KeyPointVisibility::PersonFactor(const cv::Mat& gray, const cv::Rect2f& box, const FrameClarity& frame)
{
    // Clipped first because cutting a box that reaches past the picture would throw. A box wholly
    // outside yields 0, which zeroes the scores.
    const cv::Rect inside = cv::Rect(box) & cv::Rect(0, 0, gray.cols, gray.rows);
    if (gray.empty() || gray.type() != CV_8UC1 || inside.area() == 0) {
        return 0.0f;
    }
    const cv::Mat person = gray(inside);
    const float blur = PictureClarity::Ramp(PictureClarity::EdgeWidth(person).overall, kSharpEdges, kBlurredEdges);
    const float noiseAndBlocks = PictureClarity::FrameFactor(frame);
    const float dark = PictureClarity::Ramp(PictureClarity::Brightness(person), kDimStops, kDarkStops);
    const float clipped = PictureClarity::Ramp(PictureClarity::ClippedShare(person), kFewClipped, kManyClipped);
    return std::min({blur, noiseAndBlocks, dark, clipped});
}

BodyKeyPoints KeyPointVisibility::Apply(BodyKeyPoints keyPoints, float factor)
{
    // A score of 0.5 with factor 0.5 becomes 0.25, below KeyPointMapper::kMinScore.
    for (float& score : keyPoints.scores) {
        score *= factor;
    }
    return keyPoints;
}

}  // namespace local_detectors
}  // namespace norvi
