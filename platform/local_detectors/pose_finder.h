// MoveNet single-pose thunder: the 17 body key points of the person in a square crop around
// a person box (the box's longer side and a quarter more, centred, filled black outside the
// frame), at the model's 256 x 256 input (colour, integers 0..255). Its mean key-point score
// also tells a real person from a false person box: real people of the test footage scored
// 0.30 to 0.74, false boxes on cat close-ups 0.08 to 0.11. One finder may be used from
// several threads at once.
#ifndef AI_HOST_LOCAL_DETECTORS_POSE_FINDER_H
#define AI_HOST_LOCAL_DETECTORS_POSE_FINDER_H

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "local_detectors/body_key_points.h"
#include "local_detectors/onnx_model.h"

namespace norvi {
namespace local_detectors {

class PoseFinder {
public:
    static constexpr int kInputSide = 256;
    static constexpr float kCropMargin = 1.25f;
    static constexpr float kRealPersonMeanScore = 0.2f;

    explicit PoseFinder(std::shared_ptr<const OnnxModel> model);

    // Key points of the person in `box` (pixels of `bgr`, an 8-bit 3-channel blue-green-red
    // image), in pixels of `bgr`. Throws std::runtime_error when the model cannot run.
    BodyKeyPoints Estimate(const cv::Mat& bgr, const cv::Rect2f& box) const;

    // The square that Estimate crops, in pixels; it may reach outside the frame.
    static cv::Rect2f CropAround(const cv::Rect2f& box);
    // The model's output (17 x (y, x, score), y and x 0..1 in the crop) in pixels of the frame.
    static BodyKeyPoints Decode(const std::vector<float>& output, const cv::Rect2f& crop);
    // Whether key points of that quality show a person at all.
    static bool IsRealPerson(const BodyKeyPoints& keyPoints) { return keyPoints.MeanScore() >= kRealPersonMeanScore; }

private:
    std::shared_ptr<const OnnxModel> model_;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
