// The local reference detectors that answer for the face, object, pose and pet face
// services when no answers were recorded: dlib's face detector with its 68 landmarks,
// CenterNet for "person", "cat" and "dog" objects, MoveNet for each person's key points
// (which also confirm that a person box shows a person), and approximate pet faces in the
// cat and dog boxes. Action, scene and pet attribute services have no local detector.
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
    // Reads the model files; false with `error` naming the file that is missing or unreadable.
    bool Load(std::string& error);

    // One frame (3-byte blue-green-red pixels); safe from several threads at once.
    LocalAnswers Detect(const cv::Mat& bgr) const;
    // Every frame, in parallel on the process's cores (several frames) or on the calling
    // thread (one); `progress` (may be empty) is called once per finished frame, from the
    // worker threads one at a time. Safe from several threads at once: captures take turns.
    std::vector<LocalAnswers> DetectFrames(const std::vector<cv::Mat>& frames,
                                           const std::function<void()>& progress) const;
    // The frames of one capture: DetectFrames, then each face compared with the other views of
    // it in the capture (CaptureClarity), which may lower its landmark scores.
    std::vector<LocalAnswers> DetectCapture(const std::vector<cv::Mat>& frames,
                                            const std::function<void()>& progress) const;

    // The model files as loaded, for analysers of one's own (see LocalFrameAnalyser).
    const std::shared_ptr<const FaceModels>& FaceModelsOf() const { return faceModels_; }
    const NeuralModels& NeuralModelsOf() const { return neuralModels_; }

private:
    std::shared_ptr<const FaceModels> faceModels_;
    NeuralModels neuralModels_;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
