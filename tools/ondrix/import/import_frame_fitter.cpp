/*
 * Works out one output size from the first frame and a side limit, then brings each frame given to
 * it to that size. The constructor does the size arithmetic and words the note; Fit changes no
 * member, so ReadImages can share one fitter among its parallel workers. Frames as large as the
 * first take the short path, and others are scaled to cover the output and cropped.
 */
#include "ondrix/import/import_frame_fitter.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ondrix/images/frame_image.h"

namespace ondrix_cli {
namespace {

constexpr int kMaxCaptureSide = 8192;

std::string SizeText(const cv::Size& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

cv::Mat Resized(const cv::Mat& bgr, const cv::Size& size)
{
    if (bgr.size() == size) {
        return bgr;
    }
    cv::Mat out;
    // One shorter side is enough to pick area averaging, which avoids the aliasing that linear
    // sampling gives when shrinking.
    const bool shrinking = size.width < bgr.cols || size.height < bgr.rows;
    cv::resize(bgr, out, size, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

}  // namespace

ImportFrameFitter::ImportFrameFitter(const cv::Size& first, int maxSide) : first_(first), scaled_(first)
{
    // A bundle's frames are at most 8192 pixels a side; larger footage is scaled to fit.
    maxSide = maxSide > 0 ? std::min(maxSide, kMaxCaptureSide) : kMaxCaptureSide;
    const int longSide = std::max(first.width, first.height);
    if (longSide > maxSide) {
        const double scale = static_cast<double>(maxSide) / longSide;
        scaled_ = cv::Size(std::max(2, static_cast<int>(std::lround(first.width * scale))),
                           std::max(2, static_cast<int>(std::lround(first.height * scale))));
        firstNote_ = "frames scaled from " + SizeText(first) + " to " + SizeText(scaled_) + " (longer side at most " +
                     std::to_string(maxSide) + ")";
    }
    // Clearing the lowest bit rounds an odd side down: 1081 becomes 1080.
    size_ = cv::Size(scaled_.width & ~1, scaled_.height & ~1);
    if (size_ != scaled_) {
        firstNote_ += std::string(firstNote_.empty() ? "" : "; ") + "odd sides: frames cropped from " +
                      SizeText(scaled_) + " to " + SizeText(size_) + " (4:2:0 needs even sides)";
    }
}

cv::Mat ImportFrameFitter::Fit(const cv::Mat& bgr, const std::string& name, std::string& note) const
{
    note.clear();
    if (bgr.size() == first_) {
        // Resized can return a header that shares the caller's pixels; the clone keeps this result
        // intact when ReadVideo decodes its next frame into the same Mat.
        return FrameImage::EvenSides(Resized(bgr, scaled_)).clone();
    }
    // The larger ratio covers both sides. For an output of 640x480, a 320x320 frame has ratios 2
    // and 1.5, becomes 640x640 and loses 80 rows at the top and at the bottom.
    const double scale = std::max(static_cast<double>(size_.width) / bgr.cols,
                                  static_cast<double>(size_.height) / bgr.rows);
    const cv::Size covering(std::max(size_.width, static_cast<int>(std::ceil(bgr.cols * scale))),
                            std::max(size_.height, static_cast<int>(std::ceil(bgr.rows * scale))));
    const cv::Mat scaled = Resized(bgr, covering);
    const cv::Rect centre((covering.width - size_.width) / 2, (covering.height - size_.height) / 2, size_.width,
                          size_.height);
    note = name + " is " + SizeText(bgr.size()) + "; scaled and cropped to the capture's " + SizeText(size_);
    return scaled(centre).clone();
}

}  // namespace ondrix_cli
