// A face as dlib's detector and its 68-point landmark model find it, in pixels of the
// image it was found in.
#ifndef AI_HOST_LOCAL_DETECTORS_DETECTED_FACE_H
#define AI_HOST_LOCAL_DETECTORS_DETECTED_FACE_H

#include <array>

#include <opencv2/core.hpp>

namespace norvi {
namespace local_detectors {

constexpr int kDlibLandmarkCount = 68;

struct DetectedFace {
    cv::Rect2f box;          // pixels
    float confidence = 0.0f;  // the detector's SVM margin; 0 is its decision threshold
    std::array<cv::Point2f, kDlibLandmarkCount> landmarks{};  // pixels, in the 68-point numbering
};

}  // namespace local_detectors
}  // namespace norvi

#endif
