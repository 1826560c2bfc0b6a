// What the program takes from the local detectors (dlib's face detector, CenterNet and
// MoveNet run with ONNX Runtime, and their models). They live in the module
// libondrix_detectors.so, which DetectorModuleLoader loads only when a command detects
// locally (`--detect local`): every other command, the demo's included, runs without it,
// and a build of the program alone needs neither dlib nor ONNX Runtime.
#ifndef ONDRIX_TOOLS_DETECTOR_MODULE_H
#define ONDRIX_TOOLS_DETECTOR_MODULE_H

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "local_detectors/local_answers.h"

namespace ondrix_cli {

class DetectorModule {
public:
    virtual ~DetectorModule() = default;
    // What the local detectors find in each frame (3-byte blue-green-red pixels) of one
    // capture, the frames analysed in parallel and each face then compared with the other
    // views of it in the capture; `progress` (may be empty) is called once per finished
    // frame. The models are read on the first call; throws std::runtime_error when one is
    // missing.
    virtual std::vector<norvi::local_detectors::LocalAnswers> DetectFrames(
        const std::vector<cv::Mat>& frames, const std::function<void()>& progress) const = 0;
};

}  // namespace ondrix_cli

// The module's one entry point, an extern "C" function that returns its DetectorModule,
// looked up by name after loading it.
#define ONDRIX_DETECTOR_MODULE_ENTRY "ondrix_detector_module"

#endif
