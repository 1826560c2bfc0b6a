// Actions estimated from pose tracks: a jump is a rise of both the hips and the ankles by
// at least 0.4 trunk lengths above their lowest within the sampled window.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "local_detectors/action_estimator.h"

namespace norvi {
namespace {

using local_detectors::ActionEstimator;
using model_services::PersonPose;
using model_services::PoseEstimationAnswer;

// A standing person: neck at y 0.30, hips at 0.50 (trunk 0.20), ankles at 0.80; `hipLift`
// and `ankleLift` move hips and ankles up (image y falls).
PersonPose Standing(float hipLift = 0.0f, float ankleLift = 0.0f, float shift = 0.0f)
{
    PersonPose pose;
    auto set = [&pose](size_t slot, float x, float y) { pose.points[slot] = {x, y}; };
    const float neck = 0.30f - shift;
    set(0, 0.45f, neck + 0.02f);  // right shoulder
    set(3, 0.55f, neck + 0.02f);  // left shoulder
    set(6, 0.47f, 0.50f - shift - hipLift);
    set(9, 0.53f, 0.50f - shift - hipLift);
    set(7, 0.47f, 0.65f - shift - (hipLift + ankleLift) / 2);
    set(10, 0.53f, 0.65f - shift - (hipLift + ankleLift) / 2);
    set(8, 0.47f, 0.80f - shift - ankleLift);
    set(11, 0.53f, 0.80f - shift - ankleLift);
    set(12, 0.50f, neck - 0.08f);  // head
    set(13, 0.50f, neck);          // neck
    return pose;
}

struct TrackCase {
    std::string what;
    std::function<PersonPose(int frame)> person;  // frame 0..29
    std::vector<int> jumpFrames;                  // frames estimated as a jump
};

class ActionEstimatorTest : public ::testing::TestWithParam<TrackCase> {};

TEST_P(ActionEstimatorTest, EstimatesAJumpOnlyWhereHipsAndAnklesRise)
{
    const TrackCase& c = GetParam();
    std::vector<PoseEstimationAnswer> track;
    for (int frame = 0; frame < 30; ++frame) {
        track.push_back({c.person(frame)});
    }
    const auto actions = ActionEstimator::Estimate(track);
    ASSERT_EQ(actions.size(), track.size());
    std::vector<int> jumps;
    for (int frame = 0; frame < 30; ++frame) {
        const auto& answer = actions[static_cast<size_t>(frame)];
        if (!answer.empty()) {
            ASSERT_EQ(answer.size(), 1u);
            EXPECT_EQ(answer[0].actionType, ActionEstimator::kJumpUp);
            EXPECT_GT(answer[0].confidence, 0.0f);
            EXPECT_LE(answer[0].confidence, 1.0f);
            jumps.push_back(frame);
        }
    }
    EXPECT_EQ(jumps, c.jumpFrames) << c.what;
}

// Feet leave the ground at frame 12 and land at 20; the body is 0.12 (0.6 trunks) up at
// frames 15 to 17, 0.06 (0.3 trunks, below the threshold) at 13, 14, 18 and 19.
float JumpLift(int frame)
{
    if (frame >= 15 && frame <= 17) {
        return 0.12f;
    }
    return (frame >= 13 && frame <= 19) ? 0.06f : 0.0f;
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, ActionEstimatorTest,
    ::testing::Values(
        TrackCase{"standing still", [](int) { return Standing(); }, {}},
        TrackCase{"a jump", [](int f) { return Standing(JumpLift(f), JumpLift(f)); }, {15, 16, 17}},
        // Crouched until frame 14 (hips 0.12 lower), then standing: the hips rise, the feet stay.
        TrackCase{"standing up from a crouch", [](int f) { return Standing(f < 15 ? -0.12f : 0.0f, 0.0f); }, {}},
        // Key points of the ankles lost during the jump: nothing to confirm it with.
        TrackCase{"a jump without ankles",
                  [](int f) {
                      PersonPose pose = Standing(JumpLift(f), JumpLift(f));
                      pose.points[8] = pose.points[11] = {0.0f, 0.0f};
                      return pose;
                  },
                  {}}),
    [](const ::testing::TestParamInfo<TrackCase>& info) {
        std::string name;
        for (char ch : info.param.what) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(ActionEstimatorTest, TheTallestPersonOfAFrameIsTheOneFollowedAndFramesWithoutPeopleGetNoAction)
{
    // A small bystander jumps in every frame; the main person stands still; frame 3 is empty.
    std::vector<PoseEstimationAnswer> track(6);
    for (size_t frame = 0; frame < track.size(); ++frame) {
        if (frame == 3) {
            continue;
        }
        PersonPose bystander = Standing(frame == 4 ? 0.1f : 0.0f, frame == 4 ? 0.1f : 0.0f);
        for (auto& p : bystander.points) {
            p.y = 0.5f + (p.y - 0.5f) * 0.3f;  // a third of the size
        }
        track[frame] = {bystander, Standing()};
    }
    for (const auto& answer : ActionEstimator::Estimate(track)) {
        EXPECT_TRUE(answer.empty());
    }
}

}  // namespace
}  // namespace norvi
