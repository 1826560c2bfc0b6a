// dlib's frontal face detector (HOG features, linear classifier) followed by its 68-point
// landmark model. The landmark model is large and read once; finders made from one model
// share it, and each finder keeps a detector of its own, so one finder per thread is safe.
#ifndef AI_HOST_LOCAL_DETECTORS_LOCAL_FACE_FINDER_H
#define AI_HOST_LOCAL_DETECTORS_LOCAL_FACE_FINDER_H

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "local_detectors/detected_face.h"

namespace norvi {
namespace local_detectors {

class FaceModels;

class LocalFaceFinder {
public:
    // Reads the landmark model and builds the detector; empty with `error` set when the
    // model file is missing or unreadable.
    static std::shared_ptr<const FaceModels> LoadModel(const std::string& path, std::string& error);

    explicit LocalFaceFinder(std::shared_ptr<const FaceModels> model);
    ~LocalFaceFinder();
    LocalFaceFinder(const LocalFaceFinder&) = delete;
    LocalFaceFinder& operator=(const LocalFaceFinder&) = delete;

    // Faces in an 8-bit grey image, in its pixels, most confident first.
    std::vector<DetectedFace> Find(const cv::Mat& gray);

private:
    struct Detector;
    std::shared_ptr<const FaceModels> model_;
    std::unique_ptr<Detector> detector_;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
