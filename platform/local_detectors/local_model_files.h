// Where the local detectors' model files are: dlib's landmark model where its Debian package
// (libdlib-data) installs it, the neural models in ONDRIX_NEURAL_MODELS_DIR when set, else
// installed beside the program (bin/../share/ondrix/local-models) when they are there, else
// where scripts/fetch-local-models.sh made them for the build (.cache/local-models).
// ONDRIX_LOCAL_MODELS_DIR, when set, names one folder that holds all these file names instead.
#ifndef AI_HOST_LOCAL_DETECTORS_LOCAL_MODEL_FILES_H
#define AI_HOST_LOCAL_DETECTORS_LOCAL_MODEL_FILES_H

#include <string>

namespace norvi {
namespace local_detectors {

class LocalModelFiles {
public:
    static std::string FaceLandmarks();   // dlib's 68-point shape predictor
    static std::string ObjectDetector();  // CenterNet-MobileNetV3, COCO
    static std::string PoseEstimator();   // MoveNet single-pose thunder
};

}  // namespace local_detectors
}  // namespace norvi

#endif
