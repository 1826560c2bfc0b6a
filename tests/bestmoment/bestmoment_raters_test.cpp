/*
 * Runs the static action raters on hand-built ActionRatingInfo values and checks what each leaves
 * in the three rate channels, which are indexed first by channel and then by frame. Measures reach
 * a rater in two ways: most tests write the stretch map by hand, which pins the arithmetic, while
 * two tests derive it from key points through GetPoseStretch, which also pins that both sides
 * agree on the measure names. A rater changes only the info handed to it, so the checks compare
 * the channels before and after a call. The last test gives the raters frame numbers and channel
 * shapes that do not match each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bestmoment/bestmoment_test_support.h"

namespace norvi {
namespace testing {
namespace {

using P = PoseEstimationResult;
using Stretch = std::map<std::string, float>;
using Algo = OdxBestMomentAlgo;

// Builds the input of one rater call. The frame count must not be negative, because it is cast to
// size_t to size the channels.
ActionRatingInfo Info(int32_t frameIndex, int32_t frameCount, Stretch stretch, PoseEstimationResult pose = {})
{
    ActionRatingInfo info;
    info.frameIndex = frameIndex;
    info.frameCount = frameCount;
    info.pose = pose;
    // All zeros, so a non-zero entry after a call can only have been written by the rater, at the
    // index it chose.
    info.rates = RateChannels(3, std::vector<float>(static_cast<size_t>(frameCount), 0.0f));
    info.poseStretch = std::move(stretch);
    return info;
}

// Compares all channels entry by entry. The name of the case goes into each message because one
// test runs many cases through here.
void ExpectChannels(const RateChannels& actual, const RateChannels& expected, const std::string& name)
{
    // The sizes are asserted before the loops index by the expected shape. A failed assertion
    // leaves only this helper, so the caller still goes on to its next case.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t c = 0; c < expected.size(); ++c) {
        ASSERT_EQ(actual[c].size(), expected[c].size()) << name << ", channel " << c;
        for (size_t i = 0; i < expected[c].size(); ++i) {
            // The ratings are sums and products of floats, so they are compared with the few units
            // of rounding that EXPECT_FLOAT_EQ allows rather than exactly.
            EXPECT_FLOAT_EQ(actual[c][i], expected[c][i]) << name << ", channel " << c << ", index " << i;
        }
    }
}

// The y values grow downwards, so the foot with the larger y is the lower one. In the skateboard
// cases this decides the channel that receives footStretch: channel 1 when the left foot is lower,
// channel 2 when the right one is, neither when they are level.
PoseEstimationResult Ankles(float leftY, float rightY)
{
    return PoseWith({{P::leftAnkle, {0.4f, leftY}}, {P::rightAnkle, {0.6f, rightY}}});
}

// Left knee 0.2 above its ankle, right knee 0.05 above its ankle.
PoseEstimationResult Kicker()
{
    // The expected kick rating is 6 minus the height of the knee over its ankle: 0.65 - 0.6 = 0.05
    // on the right gives 5.95. The case that puts the right knee at x 0 falls back to the left
    // leg, where 0.9 - 0.7 = 0.2 gives 5.8.
    return PoseWith({{P::leftKnee, {0.4f, 0.7f}},
                     {P::leftAnkle, {0.4f, 0.9f}},
                     {P::rightKnee, {0.6f, 0.6f}},
                     {P::rightAnkle, {0.6f, 0.65f}}});
}

// Gives these tests a suite name of their own; the log_ they read is inherited from
// BestMomentTest.
class BestMomentRatersTest : public BestMomentTest {};

TEST_F(BestMomentRatersTest, EachRaterWritesItsChannelsFromItsMeasures)
{
    struct Case {
        const char* name;
        // The raters are static, so the table can hold them as values and call them without an
        // algorithm object.
        ActionRater rater;
        int32_t frameIndex;
        Stretch stretch;
        PoseEstimationResult pose;
        RateChannels before;  // empty: all zero
        // Three channels of four frames. The column of a value matters as much as the value: some
        // raters write a channel for a frame before or after the current one, clamped to the
        // capture. A shot in frame 1 rates channel 1 at index 3, and one in frame 3 stays at 3
        // instead of reaching 5.
        RateChannels expected;
    };
    // The left wrist is the higher value here, and the expected ratings are built on it and not on
    // the right one.
    const Stretch arms = {{"neckStretch", 0.5f}, {"leftWristStretch", 1.2f}, {"rightWristStretch", 0.9f}};
    // Ratings of a specific action start at 5, with the measures added on top. For a shot the neck
    // counts 0.2 and the better wrist 0.8: 0.2 * 0.5 + 0.8 * 1.2 = 1.06, hence 6.06. The layup's
    // 5.64 swaps the weights: 0.8 * 0.5 + 0.2 * 1.2. Running divides by the composition, so 0.2 /
    // 4 gives 5.05. The general rater adds no 5: (0.5 + 1.2) / 2 = 0.85, which stays below the
    // ratings of a specific action.
    const std::vector<Case> cases = {
        {"jump up, both ankles: the lower foot",
         &Algo::RateActionJumpUp,
         1,
         {{"neckStretch", 0.5f},
          {"leftWristStretch", 1.2f},
          {"rightWristStretch", 1.0f},
          {"leftWristHeight", 0.7f},
          {"rightWristHeight", 0.8f},
          {"leftAnkleStretch", 0.3f},
          {"rightAnkleStretch", 0.1f}},
         {},
         {},
         {{0, 5.57f, 0, 0}, {0, 5.8f, 0, 0}, {0, 5.1f, 0, 0}}},
        {"jump up, only the right ankle",
         &Algo::RateActionJumpUp,
         1,
         {{"rightAnkleStretch", 0.2f}},
         {},
         {},
         {{0, 5, 0, 0}, {0, 5, 0, 0}, {0, 5.2f, 0, 0}}},
        {"jump up, only the left ankle",
         &Algo::RateActionJumpUp,
         1,
         {{"leftAnkleStretch", 0.4f}},
         {},
         {},
         {{0, 5, 0, 0}, {0, 5, 0, 0}, {0, 5.4f, 0, 0}}},
        {"jump up, no ankle keeps the channel",
         &Algo::RateActionJumpUp,
         1,
         {},
         {},
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 7, 0, 0}},
         {{0, 5, 0, 0}, {0, 5, 0, 0}, {0, 7, 0, 0}}},
        {"jump up, garbage measures read 0",
         &Algo::RateActionJumpUp,
         1,
         {{"neckStretch", kInf}, {"leftAnkleStretch", kNaN}, {"rightAnkleStretch", 0.2f}},
         {},
         {},
         {{0, 5, 0, 0}, {0, 5, 0, 0}, {0, 5.2f, 0, 0}}},
        {"shoot: release now and two frames on, wind-up now",
         &Algo::RateActionBasketballShoot,
         1,
         {{"neckStretch", 0.5f},
          {"leftWristStretch", 1.2f},
          {"rightWristStretch", 0.9f},
          {"distLeftWristHead", 0.3f},
          {"distRightWristHead", 0.2f}},
         {},
         {},
         {{0, 6.06f, 0, 0}, {0, 0, 0, 6.06f}, {0, 5.8f, 0, 0}}},
        {"shoot in the last frame, no wrist near the head",
         &Algo::RateActionBasketballShoot,
         3,
         arms,
         {},
         {},
         {{0, 0, 0, 6.06f}, {0, 0, 0, 6.06f}, {0, 0, 0, 0}}},
        {"jump split",
         &Algo::RateActionJumpSplit,
         0,
         {{"neckStretch", 0.5f}, {"kneeStretch", 0.25f}, {"leftAnkleStretch", 0.1f}, {"rightAnkleStretch", 0.3f}},
         {},
         {},
         {{5.3f, 0, 0, 0}, {5.1f, 0, 0, 0}, {5.45f, 0, 0, 0}}},
        {"jump split without ankles",
         &Algo::RateActionJumpSplit,
         0,
         {{"neckStretch", 0.5f}},
         {},
         {},
         {{5.1f, 0, 0, 0}, {0, 0, 0, 0}, {5.4f, 0, 0, 0}}},
        {"golf",
         &Algo::RateActionGolf,
         2,
         {{"leftWristHeight", 0.7f},
          {"rightWristHeight", 0.6f},
          {"leftWristStretch", 1.2f},
          {"rightWristStretch", 0.9f}},
         {},
         {},
         {{0, 0, 5.4f, 0}, {0, 0, 6.2f, 0}, {0, 0, 6.2f, 0}}},
        {"golf without wrists", &Algo::RateActionGolf, 2, {}, {}, {}, {{0, 0, 0, 0}, {0, 0, 5, 0}, {0, 0, 5, 0}}},
        {"layup: take-off one frame before",
         &Algo::RateActionBasketballLayup,
         2,
         {{"neckStretch", 0.5f}, {"leftWristStretch", 1.2f}, {"leftAnkleStretch", 0.1f}, {"rightAnkleStretch", 0.3f}},
         {},
         {},
         {{0, 6.06f, 0, 0}, {0, 0, 5.64f, 0}, {0, 0, 5.3f, 0}}},
        {"layup in the first frame",
         &Algo::RateActionBasketballLayup,
         0,
         arms,
         {},
         {},
         {{6.06f, 0, 0, 0}, {5.64f, 0, 0, 0}, {5, 0, 0, 0}}},
        {"skateboard, left foot lower",
         &Algo::RateActionJumpSkateboard,
         1,
         {{"leftAnkleStretch", 0.1f}, {"rightAnkleStretch", 0.2f}, {"footStretch", 0.25f}},
         Ankles(0.9f, 0.8f),
         {},
         {{0, 5.1f, 0, 0}, {0, 5.25f, 0, 0}, {0, 0, 0, 0}}},
        {"skateboard, right foot lower",
         &Algo::RateActionJumpSkateboard,
         1,
         {{"leftAnkleStretch", 0.3f}, {"rightAnkleStretch", 0.2f}, {"footStretch", 0.25f}},
         Ankles(0.7f, 0.8f),
         {},
         {{0, 5.2f, 0, 0}, {0, 0, 0, 0}, {0, 5.25f, 0, 0}}},
        {"skateboard, level feet",
         &Algo::RateActionJumpSkateboard,
         1,
         {{"leftAnkleStretch", 0.2f}, {"rightAnkleStretch", 0.2f}, {"footStretch", 0.2f}},
         Ankles(0.8f, 0.8f),
         {},
         {{0, 5.2f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"soccer kick: the higher knee over its ankle, ball two frames on",
         &Algo::RateActionSoccerKick,
         1,
         {{"footStretch", 0.3f}},
         Kicker(),
         {},
         {{0, 0, 0, 5.95f}, {0, 5.95f, 0, 0}, {0, 5.3f, 0, 0}}},
        {"soccer kick in the last frame, right knee missing",
         &Algo::RateActionSoccerKick,
         3,
         {},
         PoseWith({{P::leftKnee, {0.4f, 0.7f}},
                   {P::leftAnkle, {0.4f, 0.9f}},
                   {P::rightKnee, {0.0f, 0.6f}},
                   {P::rightAnkle, {0.6f, 0.65f}}}),
         {},
         {{0, 0, 0, 5.8f}, {0, 0, 0, 5.8f}, {0, 0, 0, 5}}},
        {"tennis: racket drawn back two frames before",
         &Algo::RateActionTennis,
         1,
         arms,
         {},
         {},
         {{0, 5.5f, 0, 0}, {0, 6.06f, 0, 0}, {6.06f, 0, 0, 0}}},
        {"tennis in the last frame",
         &Algo::RateActionTennis,
         3,
         arms,
         {},
         {},
         {{0, 0, 0, 5.5f}, {0, 0, 0, 6.06f}, {0, 6.06f, 0, 0}}},
        {"running: one frame before and after",
         &Algo::RateActionRunning,
         1,
         {{"kneeStretch", 0.2f}, {"footStretch", 0.2f}, {"composition", 4.0f}},
         {},
         {},
         {{5.05f, 0, 0, 0}, {0, 5.05f, 0, 0}, {0, 0, 5.05f, 0}}},
        {"running in the last frame",
         &Algo::RateActionRunning,
         3,
         {{"kneeStretch", 0.2f}, {"footStretch", 0.2f}, {"composition", 1.0f}},
         {},
         {},
         {{0, 0, 5.2f, 0}, {0, 0, 0, 5.2f}, {0, 0, 0, 5.2f}}},
        {"running without a composition",
         &Algo::RateActionRunning,
         0,
         {{"kneeStretch", 0.2f}},
         {},
         {},
         {{5, 0, 0, 0}, {5, 0, 0, 0}, {0, 5, 0, 0}}},
        {"general keeps a neighbour's value, fills the others",
         &Algo::RateActionGeneral,
         1,
         {{"neckStretch", 0.5f},
          {"leftWristStretch", 1.2f},
          {"leftAnkleStretch", 0.1f},
          {"rightAnkleStretch", 0.3f},
          {"kneeStretch", 0.2f},
          {"elbowStretch", 0.4f}},
         {},
         {{0, 5.3f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {{0, 5.3f, 0, 0}, {0, 0.25f, 0, 0}, {0, 0.3f, 0, 0}}},
        {"general on fresh channels",
         &Algo::RateActionGeneral,
         1,
         arms,
         {},
         {},
         {{0, 0.85f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        ActionRatingInfo info = Info(c.frameIndex, 4, c.stretch, c.pose);
        if (!c.before.empty()) {
            // Replaces the whole zeroed matrix, so a case that sets this must give three channels
            // of four values. It shows whether a rater keeps a value that is already there, such
            // as the 7 in the jump without ankles.
            info.rates = c.before;
        }
        c.rater(info);
        ExpectChannels(info.rates, c.expected, c.name);
    }
}

// Neck at y 0.4, wrists at y 0.3 and 0.35, ankles at y 0.9 and 0.8.
TEST_F(BestMomentRatersTest, JumpUpFavoursTheHighestBodyWristAndLowerFoot)
{
    const PoseEstimationResult jumper = PoseWith({{P::neck, {0.5f, 0.4f}},
                                                  {P::leftWrist, {0.4f, 0.3f}},
                                                  {P::rightWrist, {0.6f, 0.35f}},
                                                  {P::leftAnkle, {0.45f, 0.9f}},
                                                  {P::rightAnkle, {0.55f, 0.8f}}});
    // The measures come from the pose itself, so a measure name changed on one side only would
    // show up here and not in the table above.
    ActionRatingInfo info = Info(0, 1, OdxBestMomentAlgo::GetPoseStretch(jumper), jumper);
    OdxBestMomentAlgo::RateActionJumpUp(info);
    EXPECT_FLOAT_EQ(info.rates[0][0], 5.65f);
    // The higher wrist is at y 0.3, so its height is 1 - 0.3 = 0.7.
    EXPECT_FLOAT_EQ(info.rates[1][0], 5.7f);
    // The lower foot is at y 0.9, which leaves 1 - 0.9 = 0.1 above the bottom edge.
    EXPECT_FLOAT_EQ(info.rates[2][0], 5.1f);
}

// The neck 0.35 from the centre (composition 4), knees and feet 0.2 apart.
TEST_F(BestMomentRatersTest, RunningFavoursAWideStrideNearTheCentre)
{
    // Must come before the first rater call, since the start message is logged at level 0 and
    // counted at the end.
    AI_Log_SetLevel(kTag, 0);
    const PoseEstimationResult runner = PoseWith({{P::neck, {0.85f, 0.3f}},
                                                  {P::leftKnee, {0.4f, 0.7f}},
                                                  {P::rightKnee, {0.6f, 0.7f}},
                                                  {P::leftAnkle, {0.4f, 0.9f}},
                                                  {P::rightAnkle, {0.6f, 0.9f}}});
    ActionRatingInfo info = Info(0, 1, OdxBestMomentAlgo::GetPoseStretch(runner), runner);
    OdxBestMomentAlgo::RateActionRunning(info);
    // In a capture of one frame, the frame before and the frame after both clamp to index 0, so
    // all three channels hold the same 5 + 0.2 / 4.
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(info.rates[c][0], 5.05f) << c;
    }
    EXPECT_TRUE(log_->Contains(0, kTag, "Start RateActionRunning."));

    // Channels without frames are left alone.
    for (size_t empty = 0; empty < 3; ++empty) {
        ActionRatingInfo partial = Info(0, 1, OdxBestMomentAlgo::GetPoseStretch(runner), runner);
        // One empty channel is enough to stop the rater from writing the other two as well,
        // whichever of the three it is.
        partial.rates[empty].clear();
        OdxBestMomentAlgo::RateActionRunning(partial);
        for (size_t c = 0; c < 3; ++c) {
            for (float value : partial.rates[c]) {
                EXPECT_EQ(value, 0.0f) << "empty channel " << empty;
            }
        }
    }
    ActionRatingInfo none = Info(0, 1, {});
    none.rates.clear();
    OdxBestMomentAlgo::RateActionRunning(none);
    EXPECT_TRUE(none.rates.empty());
    // One full run, three with an empty channel and one without channels: the message is logged
    // even when nothing gets rated.
    EXPECT_EQ(log_->Count(0, kTag, "Start RateActionRunning."), 5u);
}

// A shot in the last-but-one of 25 frames writes channel 1 at index 24; the shot of the
// last frame writes there too, and the later write wins.
TEST_F(BestMomentRatersTest, ShiftedWritesStayInsideTheCapture)
{
    ActionRatingInfo info = Info(23, 25, {{"leftWristStretch", 1.0f}});
    OdxBestMomentAlgo::RateActionBasketballShoot(info);
    // Index 23 + 2 = 25 is past the end and clamps to 24. With no neck measure the rating is 5 +
    // 0.8 * 1.0.
    EXPECT_FLOAT_EQ(info.rates[1][24], 5.8f);
    EXPECT_EQ(info.rates[1][23], 0.0f);
    info.frameIndex = 24;
    info.poseStretch = {{"leftWristStretch", 1.25f}};
    OdxBestMomentAlgo::RateActionBasketballShoot(info);
    // The same info is used again, so index 24 still held 5.8 before this call; now it is 5 + 0.8
    // * 1.25.
    EXPECT_FLOAT_EQ(info.rates[1][24], 6.0f);

    // Frame numbers that do not fit the channels write nothing outside them.
    const std::vector<ActionRater> raters = {
        &Algo::RateActionJumpUp,     &Algo::RateActionBasketballShoot, &Algo::RateActionJumpSplit,
        &Algo::RateActionGolf,       &Algo::RateActionBasketballLayup, &Algo::RateActionJumpSkateboard,
        &Algo::RateActionSoccerKick, &Algo::RateActionTennis,          &Algo::RateActionGeneral,
        &Algo::RateActionRunning,
    };
    for (ActionRater rater : raters) {
        // Before the start, just past the last entry, and far past it.
        for (int32_t index : {-3, 4, 40}) {
            ActionRatingInfo odd = Info(index, 4, {{"neckStretch", 0.5f}}, Ankles(0.9f, 0.8f));
            // Indices 4 and 40 are now valid by frameCount but not by the vectors, so a rater that
            // checked only frameCount would write out of bounds.
            odd.frameCount = 60;  // more frames than the channels hold
            rater(odd);
            for (const auto& channel : odd.rates) {
                // Writing outside must not be avoided by growing the channel either. Which entries
                // get a rating is left open; they only have to be finite.
                ASSERT_EQ(channel.size(), 4u);
                for (float value : channel) {
                    EXPECT_TRUE(std::isfinite(value));
                }
            }
        }
        ActionRatingInfo noChannels = Info(0, 1, {{"neckStretch", 0.5f}});
        // Channels 1 and 2 are gone, so a rater has to check the number of channels before it
        // indexes them, and must not add the absent ones.
        noChannels.rates.resize(1);
        rater(noChannels);
        EXPECT_EQ(noChannels.rates.size(), 1u);
    }
}

}  // namespace
}  // namespace testing
}  // namespace norvi
