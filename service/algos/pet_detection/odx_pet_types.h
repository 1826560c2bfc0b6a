// Pet faces and their attributes as the pet model services write them, and their
// history elements.
#ifndef ONDRIX_PET_TYPES_H
#define ONDRIX_PET_TYPES_H

#include <cstdint>
#include <vector>

namespace norvi {

struct PetKeyPoint {
    float x;
    float y;
};

struct PetLocationResult {
    float left;
    float top;
    float right;
    float bottom;
    float score;
    uint8_t reserved[4];
    PetKeyPoint keyPoints[5];
};
static_assert(sizeof(PetLocationResult) == 64, "pet face record layout");

struct PetLocationInfo {
    uint32_t frameNumber;
    std::vector<PetLocationResult> result;
};

struct PetAttributeResult {
    int32_t label = -1;
    float oConf = 0.0f;
    float rightConf = 0.0f;
};
static_assert(sizeof(PetAttributeResult) == 12, "pet attribute record layout");

struct PetAttributeInfo {
    uint32_t frameNumber;
    std::vector<PetAttributeResult> result;
};

}  // namespace norvi

#endif
