// The detector module libondrix_detectors.so: the local detectors behind the program's
// DetectorModule interface.
#ifndef ONDRIX_TOOLS_LOCAL_DETECTOR_MODULE_H
#define ONDRIX_TOOLS_LOCAL_DETECTOR_MODULE_H

#include "ondrix/import/detector_module.h"

namespace ondrix_cli {

class LocalDetectorModule : public DetectorModule {
public:
    std::vector<norvi::local_detectors::LocalAnswers> DetectFrames(
        const std::vector<cv::Mat>& frames, const std::function<void()>& progress) const override;
};

}  // namespace ondrix_cli

#endif
