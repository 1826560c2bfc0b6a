/*
 * Forwards the program's image and video requests to OpenCV and exposes one shared module object
 * through a C entry point.
 */
#include "opencv_media_module.h"

#include <opencv2/imgcodecs.hpp>

#include "opencv_video_reader.h"

namespace ondrix_cli {

cv::Mat OpenCvMediaModule::Decode(const std::vector<uint8_t>& bytes) const
{
    // Data that cannot be decoded gives an empty Mat, not an exception, so callers must test for
    // it.
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

bool OpenCvMediaModule::CanReadImage(const std::string& path) const
{
    return cv::haveImageReader(path);
}

bool OpenCvMediaModule::Encode(const std::string& extension, const cv::Mat& image, const std::vector<int>& parameters,
                               std::vector<uint8_t>& bytes) const
{
    return cv::imencode(extension, image, bytes, parameters);
}

std::unique_ptr<VideoReader> OpenCvMediaModule::OpenVideo(const std::string& path) const
{
    return std::make_unique<OpenCvVideoReader>(path);
}

}  // namespace ondrix_cli

extern "C" __attribute__((visibility("default"))) const ondrix_cli::MediaModule* ondrix_media_module()
{
    // Built on the first call and owned here; callers must not delete it.
    static const ondrix_cli::OpenCvMediaModule module;
    return &module;
}
