#include <gtest/gtest.h>

#include <vector>

#include <opencv2/core.hpp>

#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_local.h"

namespace norvi {
namespace {

using KP = PoseEstimationResult;

constexpr int kSide = 64;

// A person on a 64 x 64 frame whose neck is at pixel (x, y) and whose hips are 12 pixels
// straight below it: the torso is 12 pixels long and every patch reaches 4 pixels around
// its key point. All other key points stand at (x, y + 6). Pixel positions are multiples
// of 1/4, so that every coordinate is exact in single precision.
SharpnessPoseInfo PersonAt(float x, float y)
{
    PoseEstimationResult pose{};
    for (PosePoint& point : pose.points) {
        point = {x / kSide, (y + 6.0f) / kSide};
    }
    pose.points[KP::neck] = {x / kSide, y / kSide};
    pose.points[KP::leftHip] = {x / kSide, (y + 12.0f) / kSide};
    pose.points[KP::rightHip] = {x / kSide, (y + 12.0f) / kSide};
    SharpnessPoseInfo info;
    info.width = kSide;
    info.height = kSide;
    info.persons = {pose};
    OdxSharpnessEstimationLocal::ChooseProtagonist(info);
    return info;
}

// Where a patch starts: x - 4 truncated toward zero, and 0 whenever that is below 1; the
// same for y. Rectangles worked out by hand.
TEST(KeyPointPatchTest, PatchesStartAtTheTruncatedCornerOrAtZeroBelowOne)
{
    struct Case {
        float x;
        float y;
        cv::Rect neckPatch;
    };
    const Case cases[] = {
        {6.0f, 20.0f, cv::Rect(2, 16, 8, 8)},     // x from 2
        {5.5f, 20.0f, cv::Rect(1, 16, 8, 8)},     // 1.5 -> 1 .. 9
        {5.0f, 20.0f, cv::Rect(1, 16, 8, 8)},     // exactly 1 stays 1
        {4.75f, 20.0f, cv::Rect(0, 16, 8, 8)},    // 0.75 -> 0 .. 8
        {4.5f, 20.0f, cv::Rect(0, 16, 8, 8)},     // 0.5 -> 0 .. 8
        {2.0f, 20.0f, cv::Rect(0, 16, 6, 8)},     // -2 -> 0 .. 6
        {20.0f, 5.0f, cv::Rect(16, 1, 8, 8)},     // the same rule for y
        {20.0f, 4.25f, cv::Rect(16, 0, 8, 8)},    // 0.25 -> 0 .. 8
        {62.0f, 20.0f, cv::Rect(58, 16, 6, 8)},   // the other end is cut at the width
    };
    for (const Case& c : cases) {
        const SharpnessPoseInfo info = PersonAt(c.x, c.y);
        ASSERT_EQ(info.torsoLength, 12.0f);
        cv::Rect patch;
        ASSERT_TRUE(OdxSharpnessEstimationLocal::KeyPointPatch(info, KP::neck, patch)) << c.x << ", " << c.y;
        EXPECT_EQ(patch, c.neckPatch) << c.x << ", " << c.y;
    }
}

// A frame that is black in column 0 and grey elsewhere. Patches that start at column 1
// see no difference two columns apart: the Brenner measure is 0. Starting at column 0
// (x - 4 = 0.75), every row of every patch has one difference of 200 (column 2 against
// column 0), squared and saturated to 255: 8 rows over 8 x 8 pixels, 255 / 8 per patch.
TEST(KeyPointPatchTest, BrennerMeasureFollowsWhereThePatchesStart)
{
    cv::Mat image(kSide, kSide, CV_8UC1, cv::Scalar(200));
    image.col(0).setTo(cv::Scalar(0));
    const OdxSharpnessEstimationLocal local;
    SharpnessPoseInfo fromOne = PersonAt(5.0f, 20.0f);
    EXPECT_EQ(local.CalculateLocalSharpnessBrenner(image, fromOne), 0.0f);
    SharpnessPoseInfo fromZero = PersonAt(4.75f, 20.0f);
    EXPECT_FLOAT_EQ(local.CalculateLocalSharpnessBrenner(image, fromZero), 255.0f / 8.0f);
}

}  // namespace
}  // namespace norvi
