// Detected objects as the object model service writes them, and their history element.
#ifndef ONDRIX_OBJECT_DETECTION_TYPES_H
#define ONDRIX_OBJECT_DETECTION_TYPES_H

#include <cstdint>
#include <vector>

namespace norvi {

// Object classes of DetectionBox::label.
constexpr int32_t kObjectLabelPerson = 1;
constexpr int32_t kObjectLabelPetA = 2;
constexpr int32_t kObjectLabelPetB = 3;

struct DetectionBox {
    float left;
    float top;
    float right;
    float bottom;
    float score;
    int32_t label;
};
static_assert(sizeof(DetectionBox) == 24, "detection box layout");

// Orders boxes from left to right.
inline bool SortObjectPair(const DetectionBox& a, const DetectionBox& b)
{
    return a.left < b.left;
}

struct OdxObjectDetectionInfo {
    uint32_t frameNumber;
    std::vector<DetectionBox> result;
};

}  // namespace norvi

#endif
