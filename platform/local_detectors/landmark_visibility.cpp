#include "local_detectors/landmark_visibility.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace norvi {
namespace local_detectors {
namespace {

constexpr float kOutside = -1.0f;
constexpr float kMinInsideShare = 0.5f;  // of a landmark's square
constexpr double kFlatFace = 1.0;        // grey-level deviation below which a face shows nothing

cv::Point2f EyeCentre(const DetectedFace& face, size_t first)
{
    cv::Point2f sum(0.0f, 0.0f);
    for (size_t k = first; k < first + 6; ++k) {
        sum += face.landmarks[k];
    }
    return sum * (1.0f / 6.0f);
}

}  // namespace

float LandmarkVisibility::ScoreOfDetail(float detail)
{
    if (detail < 0.0f) {
        return 0.0f;
    }
    const float t = std::min(1.0f, std::max(0.0f, (detail - kLowDetail) / (kHighDetail - kLowDetail)));
    return kLowScore + t * (kHighScore - kLowScore);
}

std::array<float, kDlibLandmarkCount> LandmarkVisibility::Details(const cv::Mat& gray, const DetectedFace& face)
{
    std::array<float, kDlibLandmarkCount> details;
    details.fill(kOutside);
    const float eyes = static_cast<float>(cv::norm(EyeCentre(face, 36) - EyeCentre(face, 42)));
    const cv::Rect frame(0, 0, gray.cols, gray.rows);
    const cv::Rect box = cv::Rect(face.box) & frame;
    if (gray.empty() || gray.type() != CV_8UC1 || eyes < 1.0f || box.area() == 0) {
        return details;
    }
    // The face box and a margin of one patch, at the common scale.
    const float radius = kPatchRadius * eyes;
    const cv::Rect region = cv::Rect(cvFloor(face.box.x - radius), cvFloor(face.box.y - radius),
                                     cvCeil(face.box.width + 2 * radius), cvCeil(face.box.height + 2 * radius)) &
                            frame;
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
        const cv::Rect2f square(p.x - radius, p.y - radius, 2 * radius, 2 * radius);
        const cv::Rect2f inside = square & cv::Rect2f(frame);
        if (!frame.contains(cv::Point(cvFloor(p.x), cvFloor(p.y))) || inside.area() < kMinInsideShare * square.area()) {
            continue;
        }
        const cv::Rect patch =
            cv::Rect(cvFloor((inside.x - region.x) * scale), cvFloor((inside.y - region.y) * scale),
                     std::max(1, cvRound(inside.width * scale)), std::max(1, cvRound(inside.height * scale))) &
            scaledFrame;
        if (patch.area() == 0) {
            continue;
        }
        details[k] = static_cast<float>(cv::mean(laplacian(patch))[0] / contrast);
    }
    return details;
}

LandmarkVisibility::Scores LandmarkVisibility::Estimate(const cv::Mat& gray, const DetectedFace& face)
{
    Scores scores;
    const auto details = Details(gray, face);
    for (size_t k = 0; k < scores.size(); ++k) {
        scores[k] = ScoreOfDetail(details[k]);
    }
    return scores;
}

}  // namespace local_detectors
}  // namespace norvi
