// The current frame's metadata, rewritten from the frame's context keys at every frame.
#ifndef ONDRIX_COMMON_ODX_METADATA_H
#define ONDRIX_COMMON_ODX_METADATA_H

#include <cstdint>

namespace norvi {

// Holds plain values with no constructor or pointers, so the proxy can zero the whole struct with
// memset_s and copy it by assignment under its lock. A member that owns memory would break the
// memset_s; nothing here sets defaults.
struct OdxMetadata {
    int32_t inputType;
    int32_t processType;
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t imageAngle;
    int32_t imageFormat;
    int32_t imageStride;
    int32_t frameNumber;
    int32_t originalWidth;
    int32_t originalHeight;
    int32_t originalAngle;
    int32_t videoWidth;
    int32_t videoHeight;
    int32_t videoAngle;
    int32_t refRemoveInputWidth;
    int32_t refRemoveInputHeight;
    int32_t refRemoveInputFormat;
    int32_t inputFrameIndex;
    bool isLastFrame;
    bool isCoverImage;
    int32_t isSaving;
    int32_t bestMomentScene;
    int32_t livephotoVersion;
};

}  // namespace norvi

#endif
