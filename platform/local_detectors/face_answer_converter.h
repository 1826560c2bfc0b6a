// Turns a face found by the local detector (box and 68 landmarks, in pixels) into the face
// service's description (normalised box, score, yaw, eye closure, smile and the 145
// landmark slots the library reads). What no local model estimates (age, surprise, cry)
// keeps neutral values: an adult of 30 with neither surprise nor tears.
#ifndef AI_HOST_LOCAL_DETECTORS_FACE_ANSWER_CONVERTER_H
#define AI_HOST_LOCAL_DETECTORS_FACE_ANSWER_CONVERTER_H

#include <utility>
#include <vector>

#include "local_detectors/detected_face.h"
#include "local_detectors/landmark_visibility.h"
#include "model_services/face_story_service.h"

namespace norvi {
namespace local_detectors {

constexpr float kNeutralAge = 30.0f;
constexpr float kFilledLandmarkScore = 0.9f;  // dlib gives no per-point confidence

class FaceAnswerConverter {
public:
    // Every landmark slot scored kFilledLandmarkScore, for a face without its picture.
    static model_services::FaceDescription Convert(const DetectedFace& face, int imageWidth, int imageHeight);
    // Each slot scored with the mean of its 68-point sources' visibility scores.
    static model_services::FaceDescription Convert(const DetectedFace& face, int imageWidth, int imageHeight,
                                                   const LandmarkVisibility::Scores& visibility);

    // Head yaw in degrees from where the nose tip sits between the two sides of the jaw:
    // 0 when centred, positive when the nose lies right of the centre in the image.
    static float EstimateYaw(const DetectedFace& face);
    // Eye aspect ratio (lid opening over eye width), averaged over both eyes.
    static float EyeAspectRatio(const DetectedFace& face);
    // 0..1 from the eye aspect ratio: 0 at 0.25 and above, 1 at 0.15 and below.
    static float EyeCloseScore(float eyeAspectRatio);
    // 0..1 from the mouth width over the distance of the eye centres: 0 at 0.8, 1 at 1.05.
    static float SmileScore(const DetectedFace& face);
    // Which 68-point landmarks (averaged) fill which slot of the service's numbering.
    static const std::vector<std::pair<int, std::vector<int>>>& SlotSources();
};

}  // namespace local_detectors
}  // namespace norvi

#endif
