/*
 * Averages the horizontal and vertical edge strength over the luma plane that opens an NV21
 * buffer; the chroma behind it is not read.
 */
#include "ondrix/sharpness_meter.h"

#include <opencv2/imgproc.hpp>

namespace ondrix_cli {

float SharpnessMeter::Measure(const std::vector<uint8_t>& nv21, int width, int height)
{
    if (width <= 0 || height <= 0 || nv21.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return 0.0f;
    }
    // Wraps the caller's buffer without copying; it is only read.
    const cv::Mat luma(height, width, CV_8UC1, const_cast<uint8_t*>(nv21.data()));
    cv::Mat blurred;
    cv::GaussianBlur(luma, blurred, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_DEFAULT);
    cv::Mat gx;
    cv::Mat gy;
    cv::Scharr(blurred, gx, CV_32F, 1, 0, 1.0, 0.0, cv::BORDER_DEFAULT);
    // Each magnitude is capped at 255 before summing, so the result lies between 0 and 510.
    cv::convertScaleAbs(gx, gx, 1.0, 0.0);
    cv::Scharr(blurred, gy, CV_32F, 0, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::convertScaleAbs(gy, gy, 1.0, 0.0);
    const double sum = cv::sum(gx)[0] + cv::sum(gy)[0];
    return static_cast<float>(sum / static_cast<double>(width * height));
}

}  // namespace ondrix_cli
