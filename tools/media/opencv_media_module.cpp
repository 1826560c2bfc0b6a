#include "opencv_media_module.h"

#include <mutex>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>

#include "local_detectors/local_detector_set.h"
#include "opencv_video_reader.h"

namespace ondrix_cli {
namespace {

// The detectors' models, read once for the whole process (a batch of photos shares them)
// and kept to its end: the runtime's threads must not see them torn down at exit.
const norvi::local_detectors::LocalDetectorSet& Detectors()
{
    static std::once_flag once;
    static auto* const detectors = new norvi::local_detectors::LocalDetectorSet;
    static std::string error;
    std::call_once(once, [] {
        if (!detectors->Load(error) && error.empty()) {
            error = "unknown error";
        }
    });
    if (!error.empty()) {
        throw std::runtime_error("the local detectors cannot start: " + error);
    }
    return *detectors;
}

}  // namespace

cv::Mat OpenCvMediaModule::Decode(const std::vector<uint8_t>& bytes) const
{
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

std::vector<norvi::local_detectors::LocalAnswers> OpenCvMediaModule::DetectFrames(
    const std::vector<cv::Mat>& frames, const std::function<void()>& progress) const
{
    return Detectors().DetectCapture(frames, progress);
}

}  // namespace ondrix_cli

extern "C" __attribute__((visibility("default"))) const ondrix_cli::MediaModule* ondrix_media_module()
{
    static const ondrix_cli::OpenCvMediaModule module;
    return &module;
}
