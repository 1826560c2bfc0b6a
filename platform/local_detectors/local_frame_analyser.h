// The local detectors of one thread, run on one frame: the frame is brought to the working
// size (long side 1280 pixels), then dlib finds faces with their landmarks (each scored by
// how well the picture shows it, LandmarkVisibility), CenterNet finds
// persons, cats and dogs, and MoveNet finds each person's key points; a person box whose key
// points are too weak to show a person is dropped, and the key points of the others are
// scored by how well the picture shows the person (KeyPointVisibility). Both are measured
// on the frame at the size it came in. Cats and dogs get an approximate pet face
// in the upper part of their box. dlib's detector keeps scratch state per call, so each
// thread needs its own analyser; the models are shared read-only.
#ifndef AI_HOST_LOCAL_DETECTORS_LOCAL_FRAME_ANALYSER_H
#define AI_HOST_LOCAL_DETECTORS_LOCAL_FRAME_ANALYSER_H

#include <memory>

#include <opencv2/core.hpp>

#include "local_detectors/local_answers.h"
#include "local_detectors/local_face_finder.h"
#include "local_detectors/object_finder.h"
#include "local_detectors/picture_clarity.h"
#include "local_detectors/pose_finder.h"

namespace norvi {
namespace local_detectors {

constexpr int kWorkingLongSide = 1280;

// The neural models, read once and shared by every analyser.
struct NeuralModels {
    std::shared_ptr<const OnnxModel> objects;
    std::shared_ptr<const OnnxModel> poses;
};

// A frame at the working size, in colour and in grey, and the scale from the frame to it;
// the frame in grey at the size it came in, where its clarity is measured, and that clarity.
struct WorkingFrame {
    cv::Mat bgr;
    cv::Mat gray;
    float scale = 1.0f;
    cv::Size original;
    cv::Mat originalGray;
    FrameClarity clarity;
};

class LocalFrameAnalyser {
public:
    LocalFrameAnalyser(std::shared_ptr<const FaceModels> landmarks, const NeuralModels& models);

    // Throws std::runtime_error when a neural model cannot run.
    LocalAnswers Analyse(const cv::Mat& bgr);

    static WorkingFrame Prepare(const cv::Mat& bgr);
    void FindFaces(const WorkingFrame& frame, LocalAnswers& answers);
    // Persons with their poses, then cats and dogs with their pet faces.
    void FindObjects(const WorkingFrame& frame, LocalAnswers& answers);

private:
    LocalFaceFinder faces_;
    ObjectFinder objects_;
    PoseFinder poses_;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
