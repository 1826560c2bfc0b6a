#include "local_detector_module.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "local_detectors/local_detector_set.h"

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

std::vector<norvi::local_detectors::LocalAnswers> LocalDetectorModule::DetectFrames(
    const std::vector<cv::Mat>& frames, const std::function<void()>& progress) const
{
    return Detectors().DetectCapture(frames, progress);
}

}  // namespace ondrix_cli

extern "C" __attribute__((visibility("default"))) const ondrix_cli::DetectorModule* ondrix_detector_module()
{
    static const ondrix_cli::LocalDetectorModule module;
    return &module;
}
