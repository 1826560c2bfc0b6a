// MoveNet's 17 key points onto the pose service's 14, normalised to the frame.
#include <gtest/gtest.h>

#include "local_detectors/key_point_mapper.h"

namespace norvi {
namespace {

using local_detectors::BodyKeyPoints;
using local_detectors::KeyPointMapper;
namespace body = local_detectors;

constexpr int kCropWidth = 400;
constexpr int kCropHeight = 200;

// Key point k at (10 + 20k, 5 + 10k) pixels, every score 0.9.
BodyKeyPoints Numbered()
{
    BodyKeyPoints keyPoints;
    for (int k = 0; k < local_detectors::kBodyKeyPointCount; ++k) {
        keyPoints.points[static_cast<size_t>(k)] = cv::Point2f(10.0f + 20.0f * k, 5.0f + 10.0f * k);
        keyPoints.scores[static_cast<size_t>(k)] = 0.9f;
    }
    return keyPoints;
}

float X(int k)
{
    return (10.0f + 20.0f * k) / kCropWidth;
}
float Y(int k)
{
    return (5.0f + 10.0f * k) / kCropHeight;
}

TEST(KeyPointMappingTest, EachServiceSlotTakesItsMoveNetKeyPoint)
{
    const auto pose = KeyPointMapper::ToPose(Numbered(), cv::Size(kCropWidth, kCropHeight));
    // Service slot -> MoveNet key point: right shoulder 6, right elbow 8, right wrist 10,
    // left shoulder 5, left elbow 7, left wrist 9, right hip 12, right knee 14, right ankle
    // 16, left hip 11, left knee 13, left ankle 15, head = nose 0.
    const int sources[13] = {6, 8, 10, 5, 7, 9, 12, 14, 16, 11, 13, 15, 0};
    for (int slot = 0; slot < 13; ++slot) {
        EXPECT_FLOAT_EQ(pose.points[static_cast<size_t>(slot)].x, X(sources[slot])) << "slot " << slot;
        EXPECT_FLOAT_EQ(pose.points[static_cast<size_t>(slot)].y, Y(sources[slot])) << "slot " << slot;
    }
    // The neck: midway between the shoulders 5 and 6.
    EXPECT_FLOAT_EQ(pose.points[13].x, (X(5) + X(6)) / 2.0f);
    EXPECT_FLOAT_EQ(pose.points[13].y, (Y(5) + Y(6)) / 2.0f);
}

TEST(KeyPointMappingTest, WeakKeyPointsAreNotFoundAndTheNeckNeedsBothShoulders)
{
    BodyKeyPoints keyPoints = Numbered();
    keyPoints.scores[body::kRightWrist] = 0.29f;  // just below the threshold
    keyPoints.scores[body::kLeftAnkle] = 0.30f;   // at it
    keyPoints.scores[body::kLeftShoulder] = 0.1f;
    keyPoints.scores[body::kNose] = 0.0f;
    const auto pose = KeyPointMapper::ToPose(keyPoints, cv::Size(kCropWidth, kCropHeight));
    EXPECT_EQ(pose.points[2].x, 0.0f);
    EXPECT_EQ(pose.points[2].y, 0.0f);
    EXPECT_FLOAT_EQ(pose.points[11].x, X(15));
    EXPECT_EQ(pose.points[3].x, 0.0f) << "left shoulder";
    EXPECT_EQ(pose.points[12].x, 0.0f) << "head";
    EXPECT_EQ(pose.points[13].x, 0.0f) << "neck without the left shoulder";
    EXPECT_FLOAT_EQ(pose.points[0].x, X(6)) << "the right shoulder stays";
}

TEST(KeyPointMappingTest, PointsAtOrOutsideTheFrameEdgeStayInsideAndFound)
{
    BodyKeyPoints keyPoints = Numbered();
    keyPoints.points[body::kRightShoulder] = cv::Point2f(0.0f, 0.0f);   // exactly the corner
    keyPoints.points[body::kRightAnkle] = cv::Point2f(450.0f, 260.0f);  // past the far edges
    keyPoints.points[body::kLeftWrist] = cv::Point2f(-30.0f, 100.0f);   // left of the frame
    const auto pose = KeyPointMapper::ToPose(keyPoints, cv::Size(kCropWidth, kCropHeight));
    EXPECT_GT(pose.points[0].x, 0.0f) << "a point at 0 would read as not found";
    EXPECT_GT(pose.points[0].y, 0.0f);
    EXPECT_LT(pose.points[0].x, 1e-5f);
    EXPECT_EQ(pose.points[8].x, 1.0f);
    EXPECT_EQ(pose.points[8].y, 1.0f);
    EXPECT_GT(pose.points[5].x, 0.0f);
    EXPECT_FLOAT_EQ(pose.points[5].y, 0.5f);
}

TEST(KeyPointMappingTest, AnEmptyFrameGivesNoKeyPoints)
{
    const auto pose = KeyPointMapper::ToPose(Numbered(), cv::Size(0, 0));
    for (const auto& point : pose.points) {
        EXPECT_EQ(point.x, 0.0f);
        EXPECT_EQ(point.y, 0.0f);
    }
}

}  // namespace
}  // namespace norvi
