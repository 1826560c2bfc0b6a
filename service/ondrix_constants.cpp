/*
 * Defines the shared node names once for the whole library. The include matters: a const pointer
 * at namespace scope has internal linkage by default, and only the extern declarations in the
 * header make these definitions visible to other source files.
 */
#include "ondrix_constants.h"

namespace norvi {

const char* const ONDRIX_SERVICE = "OndrixService";
const char* const ODX_OBJECT_DETECTION_ALGO = "OdxObjectDetectionAlgo";
const char* const ODX_FACE_STORY_ALGO = "OdxFaceStoryAlgo";
const char* const ODX_POSE_ESTIMATION_ALGO = "OdxPoseEstimationAlgo";
const char* const ODX_ACTION_DETECTION_ALGO = "OdxActionDetectionAlgo";
const char* const ODX_BEST_MOMENT_ALGO = "OdxBestMomentAlgo";
const char* const ODX_SCENE_RECOGNITION_ALGO = "OdxSceneRecognitionAlgo";
const char* const ODX_HORIZON_DETECTION_ALGO = "OdxHorizonDetectionAlgo";
const char* const ODX_SHARPNESS_ESTIMATION_GLOBAL = "OdxSharpnessEstimationGlobal";
const char* const ODX_PET_LOCATION_ALGO = "OdxPetLocationAlgo";
const char* const ODX_PET_ATTRIBUTE_ALGO = "OdxPetAttributeAlgo";
const char* const ODX_REFLECTION_REMOVAL_ALGO = "OdxReflectionRemovalAlgo";
const char* const ODX_REMOVE_PERSON_ALGO = "OdxRemovePersonAlgo";

}  // namespace norvi
