// What the local detectors found in one frame, in the services' own descriptions.
#ifndef AI_HOST_LOCAL_DETECTORS_LOCAL_ANSWERS_H
#define AI_HOST_LOCAL_DETECTORS_LOCAL_ANSWERS_H

#include <vector>

#include "local_detectors/landmark_visibility.h"
#include "model_services/face_story_service.h"
#include "model_services/object_detection_service.h"
#include "model_services/pet_location_service.h"
#include "model_services/pose_estimation_service.h"

namespace norvi {
namespace local_detectors {

struct LocalAnswers {
    model_services::FaceStoryAnswer faces;  // at most 10, most confident first
    // Persons, then cats and dogs, each most confident first; at most 10.
    model_services::ObjectDetectionAnswer objects;
    // One pose per person object, in the same order; key points normalised to the frame
    // (not yet in the service's model-input pixels, which depend on the library's crop).
    model_services::PoseEstimationAnswer persons;
    model_services::PetLocationAnswer petFaces;  // one per cat or dog object, same order; at most 5
    // What each face's landmark scores were made from, one per face, same order: a capture's
    // frames are compared with each other on it (CaptureClarity).
    std::vector<FaceEvidence> faceEvidence;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
