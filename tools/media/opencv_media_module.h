// The media module libondrix_media.so: OpenCV's image codecs and video input behind the
// program's MediaModule interface.
#ifndef ONDRIX_TOOLS_OPENCV_MEDIA_MODULE_H
#define ONDRIX_TOOLS_OPENCV_MEDIA_MODULE_H

#include "ondrix/images/media_module.h"

namespace ondrix_cli {

class OpenCvMediaModule : public MediaModule {
public:
    cv::Mat Decode(const std::vector<uint8_t>& bytes) const override;
    bool CanReadImage(const std::string& path) const override;
    bool Encode(const std::string& extension, const cv::Mat& image, const std::vector<int>& parameters,
                std::vector<uint8_t>& bytes) const override;
    std::unique_ptr<VideoReader> OpenVideo(const std::string& path) const override;
};

}  // namespace ondrix_cli

#endif
