// Brings the frames of an imported source to one size the library takes: the first frame
// sets it (scaled down to the size limit keeping its aspect, an odd side cropped by one
// pixel); a later frame of another size (a mixed burst) is scaled to cover that size and
// cropped about its centre.
#ifndef ONDRIX_TOOLS_IMPORT_FRAME_FITTER_H
#define ONDRIX_TOOLS_IMPORT_FRAME_FITTER_H

#include <string>

#include <opencv2/core.hpp>

namespace ondrix_cli {

class ImportFrameFitter {
public:
    // maxSide 0: no limit but the bundle's own, 8192 pixels a side.
    ImportFrameFitter(const cv::Size& first, int maxSide);

    const cv::Size& Size() const { return size_; }
    // "" or what fitting the first frame changed.
    const std::string& FirstNote() const { return firstNote_; }

    // The frame at the capture's size; `note` tells what was done when its size differed
    // from the first frame's.
    cv::Mat Fit(const cv::Mat& bgr, const std::string& name, std::string& note) const;

private:
    cv::Size first_;
    cv::Size scaled_;  // the first frame's size after the size limit
    cv::Size size_;    // and after cropping odd sides
    std::string firstNote_;
};

}  // namespace ondrix_cli

#endif
