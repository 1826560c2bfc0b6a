// Node names, as registered with the host node factory and used in the node lists.
#ifndef ONDRIX_ONDRIX_CONSTANTS_H
#define ONDRIX_ONDRIX_CONSTANTS_H

namespace norvi {

extern const char* const ONDRIX_SERVICE;
extern const char* const ODX_OBJECT_DETECTION_ALGO;
extern const char* const ODX_FACE_STORY_ALGO;
extern const char* const ODX_POSE_ESTIMATION_ALGO;
extern const char* const ODX_ACTION_DETECTION_ALGO;
extern const char* const ODX_BEST_MOMENT_ALGO;
extern const char* const ODX_SCENE_RECOGNITION_ALGO;
extern const char* const ODX_HORIZON_DETECTION_ALGO;
extern const char* const ODX_SHARPNESS_ESTIMATION_GLOBAL;
extern const char* const ODX_PET_LOCATION_ALGO;
extern const char* const ODX_PET_ATTRIBUTE_ALGO;
extern const char* const ODX_REFLECTION_REMOVAL_ALGO;
extern const char* const ODX_REMOVE_PERSON_ALGO;

}  // namespace norvi

#endif
