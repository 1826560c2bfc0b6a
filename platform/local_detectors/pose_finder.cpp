/*
 * Estimates a person's key points by cutting a square around the box, running the model on it and
 * mapping the answer back to the frame. Estimate takes the square from CropAround, rounds it to
 * whole pixels and gives that same square to Decode.
 */
#include "local_detectors/pose_finder.h"

#include <algorithm>

namespace norvi {
namespace local_detectors {
namespace {

const char* const kInputName = "input";
const char* const kKeyPointsName = "Identity";

}  // namespace

PoseFinder::PoseFinder(std::shared_ptr<const OnnxModel> model) : model_(std::move(model)) {}

// A 100 x 200 box at (50, 50) gives a side of 250 and a square from (-25, 25).
cv::Rect2f PoseFinder::CropAround(const cv::Rect2f& box)
{
    const float side = std::max(box.width, box.height) * kCropMargin;
    const cv::Point2f centre(box.x + box.width / 2.0f, box.y + box.height / 2.0f);
    return cv::Rect2f(centre.x - side / 2.0f, centre.y - side / 2.0f, side, side);
}

BodyKeyPoints PoseFinder::Decode(const std::vector<float>& output, const cv::Rect2f& crop)
{
    BodyKeyPoints keyPoints;
    // Output that is too short leaves the remaining points as constructed. The model gives y
    // before x.
    for (size_t k = 0; k < keyPoints.points.size() && 3 * k + 2 < output.size(); ++k) {
        keyPoints.points[k] = {crop.x + output[3 * k + 1] * crop.width, crop.y + output[3 * k] * crop.height};
        keyPoints.scores[k] = output[3 * k + 2];
    }
    return keyPoints;
}

BodyKeyPoints PoseFinder::Estimate(const cv::Mat& bgr, const cv::Rect2f& box) const
{
    const cv::Rect2f crop = CropAround(box);
    if (bgr.empty() || bgr.type() != CV_8UC3 || crop.width < 1.0f) {
        return {};
    }
    // The crop in whole pixels, then the part of it inside the frame copied into a black square.
    const cv::Rect square(cvFloor(crop.x), cvFloor(crop.y), cvCeil(crop.width), cvCeil(crop.width));
    const cv::Rect inside = square & cv::Rect(0, 0, bgr.cols, bgr.rows);
    cv::Mat patch(square.size(), CV_8UC3, cv::Scalar::all(0));
    if (inside.area() > 0) {
        // Shifts from frame to patch coordinates: for a square starting at x = -25, frame column 0
        // lands in patch column 25.
        bgr(inside).copyTo(patch(inside - square.tl()));
    }
    // Decoding with the unrounded crop would shift the points slightly, as the model saw the
    // rounded square.
    return Decode(
        model_->RunOnPicture(kInputName, patch, kInputSide, ModelInput::Type::kInt32, kKeyPointsName, "pose estimator"),
        cv::Rect2f(square));
}

}  // namespace local_detectors
}  // namespace norvi
