// Sharpness values per frame, and their history elements.
#ifndef ONDRIX_SHARPNESS_TYPES_H
#define ONDRIX_SHARPNESS_TYPES_H

#include <cstdint>

namespace norvi {

struct SharpnessResult {
    float globalSharpness;
    float localSharpness;
};
static_assert(sizeof(SharpnessResult) == 8, "sharpness record layout");

struct SharpnessInfo {
    SharpnessResult result;
    uint32_t frameNumber;
};
static_assert(sizeof(SharpnessInfo) == 12, "sharpness history element layout");

struct SobelSharpnessInfo {
    uint32_t frameNumber;
    float sharpness;
};
static_assert(sizeof(SobelSharpnessInfo) == 8, "sobel sharpness history element layout");

// The history store fills the value of this element, which is named `sharpness`.
inline void AssignStatResult(SobelSharpnessInfo& info, const float& sharpness)
{
    info.sharpness = sharpness;
}

}  // namespace norvi

#endif
