// Where the local detectors' model files are installed by their Debian packages
// (libdlib-data, opencv-data); ONDRIX_LOCAL_MODELS_DIR, when set, names a folder that holds
// the same file names instead.
#ifndef AI_HOST_LOCAL_DETECTORS_LOCAL_MODEL_FILES_H
#define AI_HOST_LOCAL_DETECTORS_LOCAL_MODEL_FILES_H

#include <string>

namespace norvi {
namespace local_detectors {

class LocalModelFiles {
public:
    static std::string FaceLandmarks();  // dlib's 68-point shape predictor
    static std::string CatFaceCascade();       // OpenCV's frontal cat face Haar cascade
    static std::string CatFaceCheckCascade();  // and its LBP cascade
};

}  // namespace local_detectors
}  // namespace norvi

#endif
