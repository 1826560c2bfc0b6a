// Turns boxes found by the local object detector (pixels of the frame) into the object
// service's slots and the pet face service's slots.
#ifndef AI_HOST_LOCAL_DETECTORS_BOX_ANSWER_CONVERTER_H
#define AI_HOST_LOCAL_DETECTORS_BOX_ANSWER_CONVERTER_H

#include <opencv2/core.hpp>

#include "model_services/object_detection_service.h"
#include "model_services/pet_location_service.h"

namespace norvi {
namespace local_detectors {

constexpr int32_t kPersonLabel = 1;
constexpr int32_t kCatLabel = 2;
constexpr int32_t kDogLabel = 3;

class BoxAnswerConverter {
public:
    // 1 / (1 + e^-margin) of a detector margin that is 0 at its threshold; at least 0.5.
    static float ScoreOfMargin(float margin);
    static model_services::ObjectDescription Object(const cv::Rect2f& box, float score, int32_t label, int imageWidth,
                                                    int imageHeight);
    // Where the face of a cat or dog whose whole body is `body` is taken to be: the middle
    // 60 % of the box's width, its upper half. Approximate: the detector finds bodies, not
    // faces, and this holds for a pet facing the camera upright, not for one lying sideways.
    static cv::Rect2f PetFaceInBody(const cv::Rect2f& body);
    // The pet face with five key points placed where eyes, nose and mouth corners sit in a
    // frontal cat face box (left eye, right eye, nose, left and right mouth corner); the
    // box comes from the detector, the points are only this approximation. Key points in
    // pixels of the frame, box normalised.
    static model_services::PetFaceDescription PetFace(const cv::Rect2f& box, float score, int imageWidth,
                                                      int imageHeight);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
