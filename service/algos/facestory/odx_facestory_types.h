// Face records as the face model service writes them, and their history element.
#ifndef ONDRIX_FACESTORY_TYPES_H
#define ONDRIX_FACESTORY_TYPES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

struct aiFSPoint {
    float x;
    float y;
};

constexpr int kFaceLandmarkCount = 145;

// One face, 6004 bytes, kept byte for byte; the reserved bytes are carried, never read.
struct aiFSResult {
    uint8_t reserved0[4];
    float score;
    float left;
    float top;
    float right;
    float bottom;
    uint8_t reserved1[4];
    aiFSPoint landmarks[kFaceLandmarkCount];
    float landmarkScores[kFaceLandmarkCount];
    uint8_t reserved2[4];
    float yaw;
    uint8_t reserved3[32];
    float age;
    uint8_t reserved4[16];
    float smileScore;
    uint8_t reserved5[4];
    float eyeCloseScore;
    float surpriseScore;
    float cryScore;
    uint8_t reserved6[4156];
};

static_assert(sizeof(aiFSResult) == 6004, "face record layout");
static_assert(offsetof(aiFSResult, score) == 4, "face record layout");
static_assert(offsetof(aiFSResult, landmarks) == 28, "face record layout");
static_assert(offsetof(aiFSResult, landmarkScores) == 1188, "face record layout");
static_assert(offsetof(aiFSResult, yaw) == 1772, "face record layout");
static_assert(offsetof(aiFSResult, age) == 1808, "face record layout");
static_assert(offsetof(aiFSResult, smileScore) == 1828, "face record layout");
static_assert(offsetof(aiFSResult, eyeCloseScore) == 1836, "face record layout");
static_assert(offsetof(aiFSResult, cryScore) == 1844, "face record layout");

}  // namespace vq

namespace norvi {

struct FaceStoryInfo {
    uint32_t frameNumber;
    std::vector<vq::aiFSResult> result;
};

}  // namespace norvi

#endif
