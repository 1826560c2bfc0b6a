// The gradients the sharpness measures are defined by, as OpenCV's filters compute them over a
// whole image: the 3 x 3 Gaussian blur, then the horizontal and vertical float Scharr responses
// saturated to 8 bits (default border throughout). The straightforward form that the banded,
// regional and one-pass measures are checked against, and the work of the benchmarks' anchor.
#ifndef ONDRIX_TESTS_SUPPORT_SATURATED_SCHARR_H
#define ONDRIX_TESTS_SUPPORT_SATURATED_SCHARR_H

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace norvi {
namespace testing {

inline void SaturatedScharr(const cv::Mat& grey, cv::Mat& gradX, cv::Mat& gradY)
{
    cv::Mat blurred;
    cv::GaussianBlur(grey, blurred, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_DEFAULT);
    cv::Scharr(blurred, gradX, CV_32F, 1, 0, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::convertScaleAbs(gradX, gradX, 1.0, 0.0);
    cv::Scharr(blurred, gradY, CV_32F, 0, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::convertScaleAbs(gradY, gradY, 1.0, 0.0);
}

// The sum of both saturated gradients over the whole image.
inline double SaturatedScharrSum(const cv::Mat& grey)
{
    cv::Mat gradX;
    cv::Mat gradY;
    SaturatedScharr(grey, gradX, gradY);
    return cv::sum(gradX)[0] + cv::sum(gradY)[0];
}

}  // namespace testing
}  // namespace norvi

#endif
