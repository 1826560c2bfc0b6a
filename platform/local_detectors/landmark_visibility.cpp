/*
 * Measures how clearly a face and its landmarks show in a grey frame and turns that into landmark
 * scores. Measure does the work: it finds the whole face's factor, asks Details for the local
 * texture at the landmarks, and keeps the smallest factor per landmark in a FaceEvidence. ScoresOf
 * maps that evidence to scores without touching pixels again, so it can be repeated with a lower
 * limit. A negative detail or factor marks a landmark outside the picture through all these steps.
 */
#include "local_detectors/landmark_visibility.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace norvi {
namespace local_detectors {
namespace {

constexpr float kOutside = -1.0f;
constexpr float kMinInsideShare = 0.5f;  // of a landmark's square
// Also the smallest divisor Details uses, so an evenly grey face box neither divides by zero nor
// blows tiny noise up into detail.
constexpr double kFlatFace = 1.0;        // grey-level deviation below which a face shows nothing

// The factors' good and bad values (see the header's table).
constexpr float kSharpEdges = 7.3f;
constexpr float kBlurredEdges = 7.8f;
constexpr float kDimStops = -0.5f;
constexpr float kDarkStops = -1.0f;
constexpr float kFaceFewClipped = 0.03f;
constexpr float kFaceManyClipped = 0.10f;
constexpr float kFewClipped = 0.05f;
constexpr float kManyClipped = 0.25f;
// Here the good value is the larger one: a ratio of 0.5 or more gives 1, a ratio of 0.25 or less
// gives 0.
constexpr float kDetailed = 0.5f;  // of the face's median landmark detail
constexpr float kCovered = 0.25f;

// The mean of six consecutive landmarks starting at `first`; with 36 and 42 these are the two eye
// outlines of the 68-point layout.
cv::Point2f EyeCentre(const DetectedFace& face, size_t first)
{
    cv::Point2f sum(0.0f, 0.0f);
    for (size_t k = first; k < first + 6; ++k) {
        sum += face.landmarks[k];
    }
    return sum * (1.0f / 6.0f);
}

float EyeDistance(const DetectedFace& face)
{
    return static_cast<float>(cv::norm(EyeCentre(face, 36) - EyeCentre(face, 42)));
}

cv::Rect2f SquareAround(const cv::Point2f& p, float radius)
{
    return cv::Rect2f(p.x - radius, p.y - radius, 2 * radius, 2 * radius);
}

}  // namespace

// Filters the enlarged face region once and then averages the result in a small square per
// landmark, which is cheaper than filtering 68 patches and avoids false edges at patch borders.
std::array<float, kDlibLandmarkCount> LandmarkVisibility::Details(const cv::Mat& gray, const DetectedFace& face)
{
    std::array<float, kDlibLandmarkCount> details;
    details.fill(kOutside);
    const float eyes = EyeDistance(face);
    const cv::Rect frame(0, 0, gray.cols, gray.rows);
    const cv::Rect box = cv::Rect(face.box) & frame;
    // The eye distance is a divisor below, so eyes less than a pixel apart end here with the
    // landmarks still marked as outside.
    if (gray.empty() || gray.type() != CV_8UC1 || eyes < 1.0f || box.area() == 0) {
        return details;
    }
    // The face box and a margin of one patch, at the common scale.
    const float radius = kPatchRadius * eyes;
    const cv::Rect region = cv::Rect(cvFloor(face.box.x - radius), cvFloor(face.box.y - radius),
                                     cvCeil(face.box.width + 2 * radius), cvCeil(face.box.height + 2 * radius)) &
                            frame;
    // Only shrinks: eyes 64 pixels apart give 0.5, while eyes 16 apart stay at 1 instead of 2,
    // since enlarging adds no detail and would weaken the Laplacian.
    const double scale = std::min(1.0, static_cast<double>(kCanonicalEyeDistance / eyes));
    cv::Mat scaled;
    cv::resize(gray(region), scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat laplacian;
    cv::Laplacian(scaled, laplacian, CV_32F);
    laplacian = cv::abs(laplacian);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(gray(box), mean, deviation);
    const double contrast = std::max(deviation[0], kFlatFace);
    const cv::Rect scaledFrame(0, 0, laplacian.cols, laplacian.rows);
    for (size_t k = 0; k < details.size(); ++k) {
        const cv::Point2f& p = face.landmarks[k];
        const cv::Rect2f square = SquareAround(p, radius);
        const cv::Rect2f inside = square & cv::Rect2f(frame);
        // A landmark exactly in the picture's corner has about a quarter of its square inside,
        // less than kMinInsideShare, and so stays marked as outside.
        if (!frame.contains(cv::Point(cvFloor(p.x), cvFloor(p.y))) || inside.area() < kMinInsideShare * square.area()) {
            continue;
        }
        // Moves the square from frame pixels to the scaled region's own. With eyes 64 apart the
        // square is 32 pixels wide and the patch 16. The minimum of one pixel keeps tiny faces
        // from rounding to nothing, and the final clip catches rounding past the edge.
        const cv::Rect patch =
            cv::Rect(cvFloor((inside.x - region.x) * scale), cvFloor((inside.y - region.y) * scale),
                     std::max(1, cvRound(inside.width * scale)), std::max(1, cvRound(inside.height * scale))) &
            scaledFrame;
        if (patch.area() == 0) {
            continue;
        }
        // Dividing by the face's contrast makes a softly lit face comparable with a harshly lit
        // one.
        details[k] = static_cast<float>(cv::mean(laplacian(patch))[0] / contrast);
    }
    return details;
}

float LandmarkVisibility::ExposureFactor(const cv::Mat& face)
{
    return std::min(PictureClarity::Ramp(PictureClarity::Brightness(face), kDimStops, kDarkStops),
                    PictureClarity::Ramp(PictureClarity::ClippedShare(face), kFaceFewClipped, kFaceManyClipped));
}

// Skips the negative markers, which would otherwise drag the median down for a cut-off face. For
// an even count it takes the upper of the two middle values: 0.1, 0.2, 0.4, 0.6 gives 0.4.
float LandmarkVisibility::MedianDetail(const std::array<float, kDlibLandmarkCount>& details)
{
    std::vector<float> inside;
    for (float detail : details) {
        if (detail >= 0.0f) {
            inside.push_back(detail);
        }
    }
    if (inside.empty()) {
        return 0.0f;
    }
    std::nth_element(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(inside.size() / 2), inside.end());
    return inside[inside.size() / 2];
}

// Runs the whole of Measure, landmarks included; a caller that already holds the evidence can read
// faceFactor from it.
float LandmarkVisibility::FaceFactor(const cv::Mat& gray, const DetectedFace& face, const FrameClarity& frame)
{
    return Measure(gray, face, frame).faceFactor;
}

FaceEvidence LandmarkVisibility::Measure(const cv::Mat& gray, const DetectedFace& face, const FrameClarity& frame)
{
    FaceEvidence evidence;
    evidence.face = face;
    evidence.frame = gray.size();
    // Set before the early return, so an unusable picture or face comes out of ScoresOf with 0 for
    // all landmarks.
    evidence.factors.fill(kOutside);
    const cv::Rect bounds(0, 0, gray.cols, gray.rows);
    const cv::Rect box = cv::Rect(face.box) & bounds;
    const float eyes = EyeDistance(face);
    if (gray.empty() || gray.type() != CV_8UC1 || box.area() == 0 || eyes < 1.0f) {
        return evidence;
    }
    // Edges are measured at the common scale: how far blur spreads them relative to the face.
    const double scale = kCanonicalEyeDistance / eyes;
    cv::Mat common;
    // Unlike Details, this also enlarges: eyes 16 pixels apart give a scale of 2. The edge-width
    // limits hold for one face size, so small faces must be brought up to it.
    cv::resize(gray(box), common, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
    evidence.edgeWidth = PictureClarity::EdgeWidth(common).widestDirection;
    evidence.brightness = PictureClarity::Brightness(gray(box));
    const float blur = PictureClarity::Ramp(evidence.edgeWidth, kSharpEdges, kBlurredEdges);
    evidence.faceFactor = std::min({blur, PictureClarity::FrameFactor(frame), ExposureFactor(gray(box))});
    const auto details = Details(gray, face);
    const float radius = kPatchRadius * eyes;
    const float median = MedianDetail(details);
    for (size_t k = 0; k < evidence.factors.size(); ++k) {
        if (details[k] < 0.0f) {
            continue;  // outside the picture
        }
        const cv::Rect patch = cv::Rect(SquareAround(face.landmarks[k], radius)) & bounds;
        const float clipped =
            PictureClarity::Ramp(PictureClarity::ClippedShare(gray(patch)), kFewClipped, kManyClipped);
        // Compared with the face's own median, so general blur or softness does not read as a
        // cover. With a median of 0.4, a detail of 0.1 has the ratio 0.25 and gives 0. A median of
        // 0 leaves nothing to compare with and counts as covered.
        const float covered = median > 0.0f ? PictureClarity::Ramp(details[k] / median, kDetailed, kCovered) : 0.0f;
        evidence.factors[k] = std::min({evidence.faceFactor, clipped, covered});
    }
    return evidence;
}

// A factor of 0.5 gives 0.3 + 0.5 * 0.6 = 0.6, and a factor of 0 still gives 0.3. Just the
// negative marker gives 0, so it must be tested before the limit is applied.
LandmarkVisibility::Scores LandmarkVisibility::ScoresOf(const FaceEvidence& evidence, float limit)
{
    Scores scores;
    for (size_t k = 0; k < scores.size(); ++k) {
        const float factor = evidence.factors[k];
        scores[k] = factor < 0.0f ? 0.0f : kLowScore + std::min(factor, limit) * (kHighScore - kLowScore);
    }
    return scores;
}

LandmarkVisibility::Scores LandmarkVisibility::Estimate(const cv::Mat& gray, const DetectedFace& face,
                                                        const FrameClarity& frame)
{
    return ScoresOf(Measure(gray, face, frame));
}

}  // namespace local_detectors
}  // namespace norvi
