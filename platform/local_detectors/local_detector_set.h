// The local reference detectors that answer for the face, object and pet face services
// when no answers were recorded: dlib's face detector with its 68 landmarks, OpenCV's HOG
// people detector ("person" objects) and OpenCV's frontal cat face cascade (pet faces and
// "cat" objects, confirmed by its LBP cascade). Pose, action, scene and pet attribute services have no local detector.
// Frames are analysed at a working size (long side 1280 pixels) and in parallel.
#ifndef AI_HOST_LOCAL_DETECTORS_LOCAL_DETECTOR_SET_H
#define AI_HOST_LOCAL_DETECTORS_LOCAL_DETECTOR_SET_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "local_detectors/local_answers.h"
#include "local_detectors/local_frame_analyser.h"

namespace norvi {
namespace local_detectors {

class LocalDetectorSet {
public:
    // Reads the model files; false with `error` naming the file that is missing.
    bool Load(std::string& error);

    // One frame (3-byte blue-green-red pixels); safe from several threads at once.
    LocalAnswers Detect(const cv::Mat& bgr) const;
    // Every frame, in parallel on the process's cores (several frames) or on the calling
    // thread (one); `progress` (may be empty) is called once per finished frame, from the
    // worker threads one at a time. Safe from several threads at once: captures take turns.
    std::vector<LocalAnswers> DetectFrames(const std::vector<cv::Mat>& frames,
                                           const std::function<void()>& progress) const;

    // The model files as loaded, for analysers of one's own (see LocalFrameAnalyser).
    const std::shared_ptr<const FaceModels>& FaceModelsOf() const { return faceModels_; }
    const CatCascadeFiles& CatCascades() const { return catCascades_; }

private:
    std::shared_ptr<const FaceModels> faceModels_;
    CatCascadeFiles catCascades_;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
