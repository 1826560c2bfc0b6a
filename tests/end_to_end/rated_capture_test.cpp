#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "capture_host.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;

// A person standing on the left half of the 64 x 48 frame, normalised key points in the
// order of the pose records. Its torso (neck to the middle of the hips) is 18 pixels
// long, so the patches that measure its sharpness reach 6 pixels around each key point:
// all of them lie within the columns 2 .. 36, where the drawn edges of a frame are.
std::vector<PosePoint> StandingPerson()
{
    return {
        {0.22f, 0.30f}, {0.18f, 0.45f}, {0.15f, 0.60f},  // right shoulder, elbow, wrist
        {0.38f, 0.30f}, {0.42f, 0.45f}, {0.45f, 0.60f},  // left shoulder, elbow, wrist
        {0.25f, 0.65f}, {0.24f, 0.78f}, {0.24f, 0.90f},  // right hip, knee, ankle
        {0.35f, 0.65f}, {0.36f, 0.78f}, {0.36f, 0.90f},  // left hip, knee, ankle
        {0.30f, 0.15f}, {0.30f, 0.27f},                  // head, neck
    };
}

// The pose service's answer for one person: its key points in the 196 x 196 model input.
// Without a person box the node sends no crop, so the model input is the whole frame.
model_services::PoseEstimationAnswer PoseAnswer(const std::vector<PosePoint>& points)
{
    model_services::PersonPose person;
    for (size_t k = 0; k < points.size() && k < person.points.size(); ++k) {
        person.points[k] = {points[k].x * 196.0f, points[k].y * 196.0f};
    }
    return {person};
}

// A face large enough to count (area 0.01) but not a large face (0.025).
model_services::FaceStoryAnswer MediumFace()
{
    return {testing::AdultFace(0.55f, 0.20f, 0.65f, 0.30f)};
}

class RatedCaptureTest : public testing::CaptureHostTest {
protected:
    using PoseOfFrame = std::function<model_services::PoseEstimationAnswer(uint8_t tag, uint32_t frame)>;

    void SetUp() override
    {
        testing::CaptureHostTest::SetUp();
        // Nobody is boxed: the pose node works on the whole frame.
        objects_->AnswerByDefault({});
    }

    // The pose service answers by the frame (and capture) its request was sent with.
    void SetPoses(PoseOfFrame pose)
    {
        poses_->Script().SetResponder([this, pose](const model_services::ModelRequest& request) {
            uint32_t frame = 0;
            uint8_t tag = 0;
            if (!testing::ImageTagOf(request, frame, tag)) {
                return poses_->AnswerReply({});
            }
            return poses_->AnswerReply(pose(tag, frame));
        });
    }

    // The action service answers the sampled frames in order: `type` with confidence 0.9
    // for the sampled frames whose index is in `indices`, nothing for the others.
    void QueueActions(size_t sampledFrames, const std::vector<size_t>& indices, int32_t type)
    {
        for (size_t i = 0; i < sampledFrames; ++i) {
            const bool acting = std::find(indices.begin(), indices.end(), i) != indices.end();
            actions_->Answer(acting ? model_services::ActionDetectionAnswer{{type, 0.9f}}
                                   : model_services::ActionDetectionAnswer{});
        }
    }

    void RunCapture(const Capture& capture, size_t deliveriesAfter)
    {
        FeedCapture(capture);
        ASSERT_TRUE(host_->WaitForDeliveries(deliveriesAfter));
        ASSERT_TRUE(Quiesce());
        ASSERT_EQ(host_->Deliveries().size(), deliveriesAfter);
    }
};

// Fireworks in every frame, nobody in the picture. The Sobel sharpness is 0 everywhere but
// at frame 30 (four edges), so the three moments are 27, 30 and 33. Nobody's sharpness can
// be measured around them (no key points), so refinement leaves them where they are (it
// used to take the first frame of each window: 26, 29, 32).
// Display frames: step 12, cover 40 in slot 3: 0, 12, 24, 40, 48, 60.
TEST_F(RatedCaptureTest, FireworksWithoutPersonsKeepTheirMoments)
{
    scenes_->AnswerByDefault({{"FIREWORKS", 700.0f}});
    Capture capture;
    capture.cover = 40;
    capture.edges = {{30, 4}};
    RunCapture(capture, 1);

    testing::ExpectBestMoment(host_->Deliveries()[0], {27, 30, 33, 0, 12, 24, 40, 48, 60}, 3, 6);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Start GetFireWorkRateResult."));
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "CvtRateing2Result start: 29, end: 31."));
}

// Two captures of one large smiling face in every frame, one after the other. Every sampled
// frame rates alike, so the picks are 0, 3 and 6 (each channel takes the first frame not
// taken yet). The first capture shows no key points: nothing moves. The second shows the
// standing person in every sampled frame and four edges in frame 4 only: the pick 3 moves
// to 4, measured on the person of the second capture's frame 3. On the pose history as it
// is stored (the first capture's 25 entries, then the second's) frame 4 would read the
// first capture's frame 3, measure nothing and stay at 3.
// Display frames: step 12, cover 40 in slot 3; frame 0 is taken, so slot 0 shows 1.
TEST_F(RatedCaptureTest, SecondCaptureIsRefinedOnItsOwnPersons)
{
    faces_->AnswerByDefault({testing::LargeSmilingFace()});
    const std::vector<PosePoint> person = StandingPerson();
    SetPoses([person](uint8_t tag, uint32_t) {
        return tag == 2 ? PoseAnswer(person) : model_services::PoseEstimationAnswer{};
    });
    Capture first;
    first.cover = 40;
    first.tag = 1;
    first.edges = {{4, 4}};
    Capture second = first;
    second.tag = 2;
    RunCapture(first, 1);
    RunCapture(second, 2);

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    testing::ExpectBestMoment(deliveries[0], {0, 3, 6, 1, 12, 24, 40, 48, 60}, 3, 6);
    testing::ExpectBestMoment(deliveries[1], {0, 4, 6, 1, 12, 24, 40, 48, 60}, 3, 6);
    EXPECT_EQ(log_->Count(0, kBestMomentTag, "Enter single face mode."), 2u);
}

// A jump at the lower frequency ("usingLowerFreq" 1 on every frame): the analyses of people
// run on frames 0, 4, ..., 72 (19 sampled frames) and the capture is rated on them.
// The action service sees a jump at the sampled frames 36, 40 and 44 (indices 9 .. 11), so
// the action filter keeps the jump for indices 4 .. 10 (five back, one ahead of the first):
// frames 16 .. 40 are rated by the jump rater. The person's neck is highest at 36 (channel
// 0), its wrists at 28 (channel 1), its ankles at 40 (channel 2). Frames are grey, so
// refinement moves nothing.
// Display frames: step 12, cover 20 in slot 1; 36 is taken, so slot 3 shows 37.
// Sampled every third frame, the analyses never met the rating's grid after frame 0: the
// capture was rated on frame 0's face alone, found nothing and fell back to frame 0.
TEST_F(RatedCaptureTest, LowerFrequencyJumpIsRatedOnItsAnalyses)
{
    faces_->AnswerByDefault(MediumFace());
    SetPoses([](uint8_t, uint32_t frame) {
        std::vector<PosePoint> points = StandingPerson();
        const float neckRise = frame == 36 ? 0.1f : 0.0f;
        const float wristRise = frame == 28 ? 0.1f : 0.0f;
        const float ankleRise = frame == 40 ? 0.1f : 0.0f;
        points[PoseEstimationResult::neck].y -= neckRise;
        points[PoseEstimationResult::head].y -= neckRise;
        points[PoseEstimationResult::rightWrist].y -= wristRise;
        points[PoseEstimationResult::leftWrist].y -= wristRise;
        points[PoseEstimationResult::rightAnkle].y -= ankleRise;
        points[PoseEstimationResult::leftAnkle].y -= ankleRise;
        return PoseAnswer(points);
    });
    QueueActions(19, {9, 10, 11}, 1);
    Capture capture;
    capture.cover = 20;
    capture.lowerFrequency = true;
    RunCapture(capture, 1);

    testing::ExpectBestMoment(host_->Deliveries()[0], {36, 28, 40, 0, 20, 24, 37, 48, 60}, 3, 6);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Enter Action Mode."));
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Action algo cnt 19."));
    EXPECT_EQ(faces_->Script().Requests().size(), 19u) << "faces of frames 0, 4, ..., 72";
    EXPECT_EQ(poses_->Script().Requests().size(), 19u);
    EXPECT_EQ(actions_->Script().Requests().size(), 19u);
    EXPECT_EQ(scenes_->Script().Requests().size(), 19u);
    EXPECT_EQ(objects_->Script().Requests().size(), 75u);
}

// The same jump with "usingLowerFreq" on some frames only. The capture's first frame fixes
// its sampling for all its frames: the analyses and the rating share one grid, so the key
// on the first frames only rates the capture as the key on every frame does, and the key
// on the last frame only as no key at all.
TEST_F(RatedCaptureTest, FirstFrameFixesTheSamplingOfTheCapture)
{
    struct Case {
        const char* what;
        bool everyFrame;
        std::set<uint32_t> keyOn;
        size_t sampled;  // frames the analyses of people run on
    } cases[] = {
        {"key on every frame", true, {}, 19},
        {"key on the first frames only", false, {0, 1, 2, 3, 4, 5}, 19},
        {"no key", false, {}, 25},
        {"key on the last frame only", false, {74}, 25},
    };
    std::map<size_t, std::vector<int32_t>> slotsOfGrid;  // by the number of sampled frames
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        host_ = std::make_shared<testing::HostListener>();
        SetUp();
        faces_->AnswerByDefault(MediumFace());
        SetPoses([](uint8_t, uint32_t frame) {
            std::vector<PosePoint> points = StandingPerson();
            const float rise = frame == 36 ? 0.1f : 0.0f;
            points[PoseEstimationResult::neck].y -= rise;
            points[PoseEstimationResult::head].y -= rise;
            return PoseAnswer(points);
        });
        // The jump at frame 36 and the two sampled frames after it, on the capture's grid.
        const size_t jump = c.sampled == 19 ? 9 : 12;
        QueueActions(c.sampled, {jump, jump + 1, jump + 2}, 1);
        Capture capture;
        capture.cover = 20;
        capture.lowerFrequency = c.everyFrame;
        capture.lowerFrequencyOn = c.keyOn;
        RunCapture(capture, 1);
        EXPECT_EQ(faces_->Script().Requests().size(), c.sampled);
        EXPECT_EQ(poses_->Script().Requests().size(), c.sampled);
        EXPECT_EQ(scenes_->Script().Requests().size(), c.sampled);
        EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Action algo cnt " + std::to_string(c.sampled) + "."));
        EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Enter Action Mode."));
        const HostDelivery delivery = host_->Deliveries()[0];
        ASSERT_FALSE(delivery.slots.empty());
        EXPECT_EQ(delivery.slots[0], 36) << "the top of the jump";
        auto known = slotsOfGrid.emplace(c.sampled, delivery.slots);
        EXPECT_EQ(delivery.slots, known.first->second) << "rated as the capture sampled alike";
    }
}

// A jump on a skateboard. The action service sees it at the sampled frames 30, 33 and 36
// (indices 10 .. 12), which keeps it for indices 3 .. 12. Channel 0 (the lower ankle
// highest) picks 12; channel 1 (feet apart, left one lower) 30; channel 2 (feet apart,
// right one lower) 33. Frames 31 and 32 carry four edges each: refinement moves 30 to 31
// and 33 to 32. The skateboard post-processing would then recommend 31, 31, 32 (the first
// frame taken over by the second, the second moved to (31 + 32) / 2 = 31): moving the first
// would repeat frame 31, so it is not moved, and 12, 31, 32 are recommended.
// Display frames: step 12, cover 40 in slot 3; 12 is taken, so slot 1 shows 13.
TEST_F(RatedCaptureTest, SkateboardJumpRecommendsNoFrameTwice)
{
    faces_->AnswerByDefault(MediumFace());
    SetPoses([](uint8_t, uint32_t frame) {
        std::vector<PosePoint> points = StandingPerson();
        PosePoint& right = points[PoseEstimationResult::rightAnkle];
        PosePoint& left = points[PoseEstimationResult::leftAnkle];
        if (frame == 12) {
            right.y = 0.70f;
            left.y = 0.70f;
        } else if (frame == 30) {
            right.y = 0.88f;
            left.y = 0.92f;
        } else if (frame == 33) {
            right.y = 0.92f;
            left.y = 0.88f;
        }
        return PoseAnswer(points);
    });
    QueueActions(25, {10, 11, 12}, 8);
    Capture capture;
    capture.cover = 40;
    capture.edges = {{31, 4}, {32, 4}};
    RunCapture(capture, 1);

    testing::ExpectBestMoment(host_->Deliveries()[0], {12, 31, 32, 0, 13, 24, 40, 48, 60}, 3, 6);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Enter Action Mode."));
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "CvtRateing2Result start: 29, end: 31."));
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "CvtRateing2Result start: 32, end: 34."));
}

}  // namespace
}  // namespace norvi
