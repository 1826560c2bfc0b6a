// CenterNet with a MobileNetV3 backbone, trained on COCO's 80 classes: finds persons, cats
// and dogs in a frame. The frame is stretched to the model's 512 x 512 input (colour, 0..255);
// the model gives its 100 strongest box centres, of which those of the three classes above
// a minimum score are kept, and of boxes of one class that overlap strongly only the more
// confident one. One finder may be used from several threads at once.
#ifndef AI_HOST_LOCAL_DETECTORS_OBJECT_FINDER_H
#define AI_HOST_LOCAL_DETECTORS_OBJECT_FINDER_H

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "local_detectors/onnx_model.h"

namespace norvi {
namespace local_detectors {

// COCO's class numbers in the model's output.
constexpr int kCocoPerson = 0;
constexpr int kCocoCat = 15;
constexpr int kCocoDog = 16;

struct FoundObject {
    cv::Rect2f box;  // pixels of the frame
    float score = 0.0f;
    int cocoClass = kCocoPerson;
};

class ObjectFinder {
public:
    static constexpr int kInputSide = 512;
    static constexpr int kDetections = 100;
    static constexpr int kDetectionFields = 6;  // left, top, right, bottom (input pixels), score, class
    static constexpr float kMinScore = 0.3f;
    static constexpr float kSameObjectOverlap = 0.5f;  // intersection over union

    explicit ObjectFinder(std::shared_ptr<const OnnxModel> model);

    // Persons, cats and dogs in an 8-bit 3-channel blue-green-red image, most confident
    // first. Throws std::runtime_error when the model cannot run.
    std::vector<FoundObject> Find(const cv::Mat& bgr) const;

    // The model's detections (kDetections x kDetectionFields floats) as boxes in an image
    // of the given size, filtered and merged as above.
    static std::vector<FoundObject> Decode(const std::vector<float>& detections, cv::Size image);

private:
    std::shared_ptr<const OnnxModel> model_;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
