// The local detectors of one thread, run on one frame: the frame is brought to the working
// size (long side 1280 pixels), then dlib finds faces with their landmarks, OpenCV's HOG
// people detector finds persons and OpenCV's cat face cascades find cat faces. The dlib
// and OpenCV detectors keep scratch state per call, so each thread needs its own analyser;
// the landmark model is shared read-only.
#ifndef AI_HOST_LOCAL_DETECTORS_LOCAL_FRAME_ANALYSER_H
#define AI_HOST_LOCAL_DETECTORS_LOCAL_FRAME_ANALYSER_H

#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "local_detectors/local_answers.h"
#include "local_detectors/local_face_finder.h"

namespace norvi {
namespace local_detectors {

constexpr int kWorkingLongSide = 1280;

// The two cat face cascades: Haar finds, LBP confirms.
struct CatCascadeFiles {
    std::string haar;
    std::string lbp;
};

// A frame at the working size, in colour and in grey, and the scale from the frame to it.
struct WorkingFrame {
    cv::Mat bgr;
    cv::Mat gray;
    float scale = 1.0f;
    cv::Size original;
};

class LocalFrameAnalyser {
public:
    LocalFrameAnalyser(std::shared_ptr<const FaceModels> landmarks, const CatCascadeFiles& catCascades);

    LocalAnswers Analyse(const cv::Mat& bgr);

    static WorkingFrame Prepare(const cv::Mat& bgr);
    void FindFaces(const WorkingFrame& frame, LocalAnswers& answers);
    void FindPersons(const WorkingFrame& frame, LocalAnswers& answers);
    void FindCats(const WorkingFrame& frame, LocalAnswers& answers);

private:
    LocalFaceFinder faces_;
    cv::HOGDescriptor hog_;
    cv::CascadeClassifier cats_;
    cv::CascadeClassifier catCheck_;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
