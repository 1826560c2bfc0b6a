// Action class of the main person, and its history element.
#ifndef ONDRIX_ACTION_DETECTION_TYPES_H
#define ONDRIX_ACTION_DETECTION_TYPES_H

#include <cstdint>

namespace norvi {

struct ActionDetectionResult {
    int32_t actionType;
    float confidence;
};
static_assert(sizeof(ActionDetectionResult) == 8, "action record layout");

struct ActionDetectionInfo {
    uint32_t frameNumber;
    ActionDetectionResult result;
};
static_assert(sizeof(ActionDetectionInfo) == 12, "action history element layout");

}  // namespace norvi

#endif
