// Human key points of one person, and their history element.
#ifndef ONDRIX_POSE_ESTIMATION_TYPES_H
#define ONDRIX_POSE_ESTIMATION_TYPES_H

#include <cstdint>
#include <vector>

namespace norvi {

struct PosePoint {
    float x;
    float y;
};

constexpr int kPoseKeyPointCount = 14;

// 14 key points, normalised to the whole image; a coordinate of 0 means not found.
struct PoseEstimationResult {
    enum KeyPoint : int {
        rightShoulder = 0,
        rightElbow = 1,
        rightWrist = 2,
        leftShoulder = 3,
        leftElbow = 4,
        leftWrist = 5,
        rightHip = 6,
        rightKnee = 7,
        rightAnkle = 8,
        leftHip = 9,
        leftKnee = 10,
        leftAnkle = 11,
        head = 12,
        neck = 13,
    };
    PosePoint points[kPoseKeyPointCount];
};
static_assert(sizeof(PoseEstimationResult) == 112, "pose record layout");

struct PoseEstimationInfo {
    uint32_t frameNumber;
    std::vector<PoseEstimationResult> result;
};

}  // namespace norvi

#endif
