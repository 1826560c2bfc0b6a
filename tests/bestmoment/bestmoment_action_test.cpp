/*
 * Checks how the best moment algorithm turns detected actions, main poses and faces into
 * recommended frames, first step by step and then along the whole action path. ActionResultFilter
 * settles the main action and cleans the list, GetPoseStretch measures a pose, and raters fill
 * three channels holding one value per sampled frame. ActionRatePostProcess then clears channel
 * entries on the wrong side of the peak, and ActionFramePostProcess moves chosen frames. Tests of
 * the whole path go through RateAction and mostly read the rates from captured log lines, so they
 * set the tag's log level to 0 before rating.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bestmoment/bestmoment_test_support.h"

namespace norvi {
namespace testing {
namespace {

using Frames = std::vector<int32_t>;
using P = PoseEstimationResult;

// Gives each type the same confidence. The default of 0.9 lies above the 0.6 from which the filter
// accepts an action, so tests that don't pass a confidence depend on the types alone.
std::vector<ActionDetectionResult> Actions(const std::vector<int32_t>& types, float confidence = 0.9f)
{
    std::vector<ActionDetectionResult> actions;
    for (int32_t type : types) {
        actions.push_back({type, confidence});
    }
    return actions;
}

std::vector<int32_t> Types(const std::vector<ActionDetectionResult>& actions)
{
    std::vector<int32_t> types;
    for (const auto& action : actions) {
        types.push_back(action.actionType);
    }
    return types;
}

// A person standing in the middle, jumping: neck at y 0.4, wrists at y 0.3 and 0.35,
// ankles at y 0.9 and 0.8; no knees and no elbows.
PoseEstimationResult Jumper(float neckX = 0.5f)
{
    // Only the neck follows the parameter. Wrists and ankles stay where they are, so a test can
    // push the person to the border and see the border penalty without any other change in the
    // rates.
    return PoseWith({{P::neck, {neckX, 0.4f}},
                     {P::leftWrist, {0.4f, 0.3f}},
                     {P::rightWrist, {0.6f, 0.35f}},
                     {P::leftAnkle, {0.45f, 0.9f}},
                     {P::rightAnkle, {0.55f, 0.8f}}});
}

// A face of area 0.01 whose eyes the face model reports closed with 0.7.
vq::aiFSResult ClosedEyesFace()
{
    vq::aiFSResult face = Face(0.4f, 0.1f, 0.5f, 0.2f);
    face.eyeCloseScore = 0.7f;
    return face;
}

// The main action is named by the caller instead of being found by ActionResultFilter, so a list
// such as 1, 0, 3 reaches the raters as written. The filter would erase its lone 1.
class BestMomentActionTest : public BestMomentTest {
protected:
    // Rates sampled frames 0, 3, ... with the given main poses, actions and faces.
    BestMomentResult RateAction(const std::vector<PoseEstimationResult>& poses,
                                const std::vector<ActionDetectionResult>& actions,
                                const std::vector<vq::aiFSResult>& faces, int32_t mainAction)
    {
        // Three poses give 3 * (3 - 1) = 6 with step 3, so list index i stands for frame 3 * i.
        // That is why the log lines name frames 0, 3, 6 and 9 while the tests fill indices 0 to 3.
        algo_->SetSampledCapture(3 * (static_cast<int32_t>(poses.size()) - 1), 3);
        BestMomentResult result;
        // An EXPECT is needed here because the ASSERT macros return without a value and can't be
        // used in a function that returns one. After a failure the result is still handed back, so
        // callers that call front() on it must check for emptiness first.
        EXPECT_EQ(algo_->GetActionRateResult(poses, actions, faces, mainAction, result), 0);
        return result;
    }
};

TEST_F(BestMomentActionTest, EveryActionClassWithARaterIsRatedByIt)
{
    const std::map<BestMomentActionType, ActionRater> expected = {
        {BM_ACTION_GENERAL, &OdxBestMomentAlgo::RateActionGeneral},
        {BM_ACTION_JUMP_UP, &OdxBestMomentAlgo::RateActionJumpUp},
        {BM_ACTION_BASKETBALL_SHOOT, &OdxBestMomentAlgo::RateActionBasketballShoot},
        {BM_ACTION_JUMP_SPLIT, &OdxBestMomentAlgo::RateActionJumpSplit},
        {BM_ACTION_GOLF, &OdxBestMomentAlgo::RateActionGolf},
        {BM_ACTION_BASKETBALL_LAYUP, &OdxBestMomentAlgo::RateActionBasketballLayup},
        {BM_ACTION_JUMP_SKATEBOARD, &OdxBestMomentAlgo::RateActionJumpSkateboard},
        {BM_ACTION_SOCCER_KICK, &OdxBestMomentAlgo::RateActionSoccerKick},
        {BM_ACTION_TENNIS, &OdxBestMomentAlgo::RateActionTennis},
        {BM_ACTION_RUNNING, &OdxBestMomentAlgo::RateActionRunning},
    };
    EXPECT_EQ(OdxBestMomentAlgo::GetActionFuncMap(), expected);
    EXPECT_EQ(algo_->actionFuncMap_, expected);  // filled by Init
    // Types 0 and 3 are absent from this set. The closed eyes test builds on that: its frames of
    // types 0 and 3 get the general rates.
    EXPECT_EQ(algo_->validActionSet_, (std::set<int32_t>{1, 2, 4, 5, 6, 8, 10, 13, 14}));

    // An instance on which Init has not been called has no raters at all, which pins down that
    // Init fills the maps and not the constructor.
    BestMomentAlgoUnderTest fresh;
    EXPECT_TRUE(fresh.actionFuncMap_.empty());
    EXPECT_TRUE(fresh.emotionFuncMap_.empty());
}

// The filter reports the main action as its return value and rewrites the list in place. The two
// are independent: where zeros outnumber the main action, 1 is still returned although no frame
// keeps it.
TEST_F(BestMomentActionTest, FilterKeepsOnlyWindowsAroundConvincingSegmentsOfTheMainAction)
{
    struct Case {
        const char* name;
        std::vector<int32_t> types;
        int32_t lookBack;
        int32_t lookAhead;
        int32_t main;
        std::vector<int32_t> filtered;
    };
    // The expected windows start lookBack before the first index of a segment and end just before
    // that index plus lookAhead, clipped to the list. In the first case the segment starts at 2,
    // so 2 - 7 is clipped to 0 and 2 + 3 = 5 is excluded, leaving 0..4. With 5 and 2 the end is 4,
    // leaving 0..3. Types that are not counted still open a segment: in the case with three 20s
    // the window starts from index 0 and covers 0..2, not 0..5.
    const std::vector<Case> cases = {
        {"segment 2..5 with three 1s, lone 2 erased",
         {0, 0, 1, 1, 0, 1, 0, 0, 2, 0, 0},
         7,
         3,
         1,
         {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"lower frequency windows", {0, 0, 1, 1, 0, 1, 0, 0, 2, 0, 0}, 5, 2, 1, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"single occurrence erased, window over it, tie with 0 at the end erased",
         {0, 0, 0, 1, 0, 0, 0, 0, 3, 3, 0, 0, 3, 0},
         7,
         3,
         3,
         {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0}},
        {"a lone occurrence of the main action is erased",
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0},
         0,
         3,
         2,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0}},
        {"zeros outnumber the main action in its segment",
         {1, 0, 1, 0, 2, 0, 3, 0, 0},
         7,
         3,
         1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"main action ties keep the smaller type", {2, 2, 0, 0, 1, 1}, 7, 3, 1, {1, 1, 1, 1, 1, 1}},
        {"types outside 0..14 are not counted", {20, 20, 20, 1, 1, 0, 0}, 7, 3, 1, {1, 1, 1, 0, 0, 0, 0}},
        {"negative types are not counted", {-1, -1, 5, 5}, 7, 3, 5, {5, 5, 5, 0}},
        {"window clipped to a short list", {4, 4}, 7, 3, 4, {4, 4}},
        {"segment of two reaches the zero behind it", {0, 6, 6, 0, 0, 0}, 0, 3, 6, {0, 6, 6, 6, 0, 0}},
        // One zero does not end a segment: 1 0 1 holds the main action twice.
        {"1 0 1 is one segment", {0, 0, 0, 1, 0, 1, 0, 0, 0, 0}, 0, 3, 1, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
        {"1 0 0 1 is two", {0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, 0, 3, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no action at all", {0, 0, 0}, 7, 3, 0, {0, 0, 0}},
        {"empty list", {}, 7, 3, 0, {}},
    };
    for (const Case& c : cases) {
        // Look-back and look-ahead are set per case, directly on the algorithm, because they
        // depend on the sampling frequency. A look-back of 0 makes the start of a segment visible
        // in the expected list.
        algo_->actionLookBack_ = c.lookBack;
        algo_->actionLookAhead_ = c.lookAhead;
        std::vector<ActionDetectionResult> actions = Actions(c.types);
        EXPECT_EQ(algo_->ActionResultFilter(actions), c.main) << c.name;
        EXPECT_EQ(Types(actions), c.filtered) << c.name;
    }
}

TEST_F(BestMomentActionTest, FilterTreatsUnconfidentAndGarbageConfidencesAsNoAction)
{
    struct Case {
        float confidence;
        int32_t main;
        std::vector<int32_t> filtered;
    };
    // The limit is inclusive: 0.6 counts and 0.59 does not. Unconfident frames are dropped before
    // the main action is chosen, hence main 0 and not 1. The last frame of the accepted case
    // becomes 0 because the segment starts at index 0 and a look-ahead of 3 covers only 0..2.
    const std::vector<Case> cases = {
        {0.59f, 0, {0, 0, 0, 0}},
        {0.6f, 1, {1, 1, 1, 0}},
        {kNaN, 0, {0, 0, 0, 0}},
        {-kInf, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<ActionDetectionResult> actions = Actions({1, 1, 1, 1}, c.confidence);
        EXPECT_EQ(algo_->ActionResultFilter(actions), c.main) << c.confidence;
        EXPECT_EQ(Types(actions), c.filtered) << c.confidence;
    }
}

TEST_F(BestMomentActionTest, PoseMeasuresOfAFullPose)
{
    const PoseEstimationResult pose = PoseWith({{P::neck, {0.5f, 0.25f}},
                                                {P::head, {0.5f, 0.125f}},
                                                {P::leftWrist, {0.75f, 0.125f}},
                                                {P::rightWrist, {0.25f, 0.5f}},
                                                {P::leftElbow, {0.625f, 0.25f}},
                                                {P::rightElbow, {0.375f, 0.25f}},
                                                {P::leftKnee, {0.5625f, 0.75f}},
                                                {P::rightKnee, {0.4375f, 0.75f}},
                                                {P::leftAnkle, {0.625f, 0.875f}},
                                                {P::rightAnkle, {0.375f, 0.9375f}}});
    // Image y grows downwards, so heights are 1 - y: the left wrist at 0.125 has height 0.875.
    // Wrist stretch is 1 plus neck y minus wrist y, giving 1 + 0.25 - 0.125 = 1.125 on the left
    // and 1 + 0.25 - 0.5 = 0.75 on the right. The coordinates are binary fractions, which keeps
    // rounding out of the differences.
    const std::map<std::string, float> expected = {
        {"leftWristStretch", 1.125f},  // wrist above the neck
        {"rightWristStretch", 0.75f},  // wrist below it
        {"leftWristHeight", 0.875f},
        {"rightWristHeight", 0.5f},
        {"leftAnkleStretch", 0.125f},
        {"rightAnkleStretch", 0.0625f},
        {"kneeStretch", 0.125f},
        {"neckStretch", 0.75f},
        {"footStretch", std::sqrt(0.25f * 0.25f + 0.0625f * 0.0625f)},
        {"distLeftWristHead", 0.25f},
        {"distRightWristHead", std::sqrt(0.25f * 0.25f + 0.375f * 0.375f)},
        {"elbowStretch", 0.25f},
        {"composition", 1.0f},
    };
    const std::map<std::string, float> stretch = OdxBestMomentAlgo::GetPoseStretch(pose);
    // Together with the lookups below, the size check proves that the thirteen names are exactly
    // the expected ones. A new measure has to be added to the map above as well.
    ASSERT_EQ(stretch.size(), 13u);
    for (const auto& measure : expected) {
        ASSERT_EQ(stretch.count(measure.first), 1u) << measure.first;
        EXPECT_FLOAT_EQ(stretch.at(measure.first), measure.second) << measure.first;
    }
}

TEST_F(BestMomentActionTest, MissingKeyPointsMeasureZero)
{
    const std::map<std::string, float> empty = OdxBestMomentAlgo::GetPoseStretch(PoseEstimationResult{});
    for (const auto& measure : empty) {
        // Two measures don't become 0 for an empty pose. A neck at y 0 gives 1 - 0 = 1, and a neck
        // at x 0 is half a picture from the centre, which is the worst composition, 6.
        const float expected = measure.first == "neckStretch" ? 1.0f : (measure.first == "composition" ? 6.0f : 0.0f);
        EXPECT_EQ(measure.second, expected) << measure.first;
    }
    // One coordinate finds a wrist or an ankle; a distance needs all four coordinates.
    const PoseEstimationResult partial = PoseWith({{P::neck, {0.5f, 0.5f}},
                                                   {P::leftWrist, {0.0f, 0.25f}},
                                                   {P::rightAnkle, {0.5f, 0.0f}},
                                                   {P::head, {0.5f, 0.125f}},
                                                   {P::leftKnee, {0.5f, 0.75f}},
                                                   {P::rightKnee, {0.0f, 0.75f}}});
    const std::map<std::string, float> stretch = OdxBestMomentAlgo::GetPoseStretch(partial);
    // The wrist has x 0 but y 0.25, so it is found: 1 + 0.5 - 0.25 = 1.25. Its distance to the
    // head is 0 all the same, because that measure needs the missing x. The knees fail likewise on
    // the right knee's x of 0.
    EXPECT_EQ(stretch.at("leftWristStretch"), 1.25f);
    EXPECT_EQ(stretch.at("leftWristHeight"), 0.75f);
    EXPECT_EQ(stretch.at("rightAnkleStretch"), 1.0f);
    EXPECT_EQ(stretch.at("distLeftWristHead"), 0.0f);
    EXPECT_EQ(stretch.at("kneeStretch"), 0.0f);
    EXPECT_EQ(stretch.at("rightWristStretch"), 0.0f);
}

TEST_F(BestMomentActionTest, CompositionGrowsByOneForEveryTenthAwayFromTheCentre)
{
    // The value is 1 plus the whole tenths between neck x and 0.5: 0.65 is 1.5 tenths away and
    // gives 2, 0.15 is 3.5 away and gives 4. Apart from the centre and the borders, the inputs
    // avoid full tenths, where float rounding could tip the result either way.
    const std::vector<std::pair<float, float>> cases = {
        {0.5f, 1.0f},  {0.55f, 1.0f}, {0.42f, 1.0f}, {0.65f, 2.0f}, {0.85f, 4.0f},
        {0.15f, 4.0f}, {0.95f, 5.0f}, {1.0f, 6.0f},  {0.0f, 6.0f},
    };
    for (const auto& c : cases) {
        const auto stretch = OdxBestMomentAlgo::GetPoseStretch(PoseWith({{P::neck, {c.first, 0.3f}}}));
        EXPECT_EQ(stretch.at("composition"), c.second) << "neck x " << c.first;
    }
}

TEST_F(BestMomentActionTest, GarbageKeyPointsNeverGiveAMeasureThatIsNotANumber)
{
    // The two large finite values matter as much as the infinities: squaring 1e30 in a distance
    // overflows a float, so a check of the inputs for finiteness alone would not be enough.
    for (float garbage : {kNaN, kInf, -kInf, 1e30f, -3e38f}) {
        PoseEstimationResult pose{};
        for (auto& point : pose.points) {
            point = {garbage, 0.5f};
        }
        // The other points carry the garbage in x only; this one puts it into y, which the height
        // and distance measures read.
        pose.points[P::leftAnkle] = {0.5f, garbage};
        for (const auto& measure : OdxBestMomentAlgo::GetPoseStretch(pose)) {
            EXPECT_TRUE(std::isfinite(measure.second)) << measure.first << " with " << garbage;
        }
    }
    // A coordinate that is not a number is a missing one.
    const auto stretch = OdxBestMomentAlgo::GetPoseStretch(PoseWith({{P::leftWrist, {kNaN, kNaN}}}));
    EXPECT_EQ(stretch.at("leftWristStretch"), 0.0f);
    EXPECT_EQ(stretch.at("composition"), 6.0f);
}

TEST_F(BestMomentActionTest, EyesCountAsClosedOnlyForAClearFaceWithAConfidentScore)
{
    struct Case {
        float score;
        float width;  // of a box 0.1 high
        float eyeCloseScore;
        bool closed;
    };
    // The area limit is bracketed by 0.0049 and 0.0051. The eye score must be above 0.6, so 0.6
    // itself fails, unlike the action confidence, where 0.6 is accepted. A face score of 0 or
    // below, or one that is not a number, rules the face out however sure the eye score is.
    const std::vector<Case> cases = {
        {0.9f, 0.1f, 0.7f, true},     // area 0.01
        {0.9f, 0.051f, 0.7f, true},   // area 0.0051
        {0.9f, 0.049f, 0.7f, false},  // area 0.0049
        {0.9f, 0.1f, 0.6f, false},   {0.0f, 0.1f, 0.9f, false}, {-0.5f, 0.1f, 0.9f, false},
        {0.9f, 0.1f, kNaN, false},   {kNaN, 0.1f, 0.9f, false},
    };
    for (const Case& c : cases) {
        vq::aiFSResult face = Face(0.4f, 0.1f, 0.4f + c.width, 0.2f);
        face.score = c.score;
        face.eyeCloseScore = c.eyeCloseScore;
        EXPECT_EQ(OdxBestMomentAlgo::IsEyeCloseValid(face), c.closed)
            << c.score << " " << c.width << " " << c.eyeCloseScore;
    }
    EXPECT_EQ(OdxBestMomentAlgo::GetEuclideanDist(1.0f, 1.0f, 4.0f, 5.0f), 5.0f);
}

TEST_F(BestMomentActionTest, PoseLineListsTheActionAndAllCoordinates)
{
    AI_Log_SetLevel(kTag, 0);
    const PoseEstimationResult pose =
        PoseWith({{P::rightShoulder, {0.25f, 0.5f}}, {P::neck, {0.125f, 0.75f}}, {P::head, {kNaN, 1.0f}}});
    algo_->PrintPoseInfo(pose, ActionDetectionResult{13, 0.8f});
    std::string expected = "Action: 13, Pose: 0.250000-0.500000";
    // The right shoulder is printed first, and head and neck come as points 12 and 13. The eleven
    // points between them are missing and print as zeros. A coordinate that is not a number is
    // printed as it is, not replaced by 0.
    for (int k = 1; k < 12; ++k) {
        expected += "-0.000000-0.000000";
    }
    expected += "-nan-1.000000-0.125000-0.750000";
    EXPECT_TRUE(log_->Contains(0, kTag, expected)) << expected;
}

TEST_F(BestMomentActionTest, GolfLooksForTheSecondMomentAfterThePeakAndTheThirdBeforeIt)
{
    // Each channel starts at 1 throughout, so a cleared entry shows up as 0. The peak is index 6
    // of channel 0: channel 1 keeps the peak itself and what follows, while channel 2 loses the
    // peak and keeps only 0..5.
    RateChannels golf(3, std::vector<float>(10, 1.0f));
    golf[0][6] = 9.0f;
    golf[0][8] = 9.0f;  // a later equal value does not move the peak
    algo_->ActionRatePostProcess(golf, BM_ACTION_GOLF);
    EXPECT_EQ(golf[0], (std::vector<float>{1, 1, 1, 1, 1, 1, 9, 1, 9, 1}));
    EXPECT_EQ(golf[1], (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(golf[2], (std::vector<float>{1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));

    // The basketball shot restricts channel 2 only; its second moment may lie on either side of
    // the peak.
    RateChannels shoot(3, std::vector<float>(10, 1.0f));
    shoot[0][6] = 9.0f;
    algo_->ActionRatePostProcess(shoot, BM_ACTION_BASKETBALL_SHOOT);
    EXPECT_EQ(shoot[1], std::vector<float>(10, 1.0f));
    EXPECT_EQ(shoot[2], (std::vector<float>{1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));

    RateChannels jump(3, std::vector<float>(10, 1.0f));
    jump[0][6] = 9.0f;
    const RateChannels before = jump;
    algo_->ActionRatePostProcess(jump, BM_ACTION_JUMP_UP);
    EXPECT_EQ(jump, before);

    // Three channels without frames: the search for the peak has to cope with an empty range.
    RateChannels empty(3);
    algo_->ActionRatePostProcess(empty, BM_ACTION_GOLF);  // no frames: nothing to clear
    EXPECT_TRUE(empty[1].empty());
}

TEST_F(BestMomentActionTest, SkateboardAndShootFramesArePostProcessed)
{
    struct Case {
        BestMomentActionType action;
        Frames frames;
        Frames expected;
    };
    // For the skateboard, a first frame far from the second (18 away, but not 8) takes the
    // second's place, and the second goes midway to the third: 12, 30, 40 becomes 30, (30 + 40) /
    // 2 = 35, 40. For the shot, a first frame 12 after the last is moved to 6 after it, 28 + 6 =
    // 34, while one 9 after it stays. Lists of two frames are left alone.
    const std::vector<Case> cases = {
        {BM_ACTION_JUMP_SKATEBOARD, {12, 30, 40}, {30, 35, 40}},
        {BM_ACTION_JUMP_SKATEBOARD, {12, 20, 40}, {12, 20, 40}},
        {BM_ACTION_JUMP_SKATEBOARD, {30, 12, 19}, {12, 15, 19}},  // distance either way; 31 / 2 truncated
        {BM_ACTION_JUMP_SKATEBOARD, {12, 30}, {12, 30}},
        {BM_ACTION_BASKETBALL_SHOOT, {40, 25, 28}, {34, 25, 28}},
        {BM_ACTION_BASKETBALL_SHOOT, {37, 25, 28}, {37, 25, 28}},
        {BM_ACTION_BASKETBALL_SHOOT, {40, 25, 0}, {40, 25, 0}},  // last frame 0
        {BM_ACTION_BASKETBALL_SHOOT, {40, 25}, {40, 25}},
        {BM_ACTION_TENNIS, {40, 25, 28}, {40, 25, 28}},
        {BM_ACTION_GENERAL, {12, 30, 40}, {12, 30, 40}},
        // A move that would recommend a frame twice is not made: 30, 30, 31 and 14, 14, 8
        // otherwise.
        {BM_ACTION_JUMP_SKATEBOARD, {12, 30, 31}, {12, 30, 31}},
        {BM_ACTION_JUMP_SKATEBOARD, {12, 30, 32}, {30, 31, 32}},
        {BM_ACTION_JUMP_SKATEBOARD, {30, 12, 13}, {30, 12, 13}},
        {BM_ACTION_BASKETBALL_SHOOT, {24, 14, 8}, {24, 14, 8}},
        {BM_ACTION_BASKETBALL_SHOOT, {40, 34, 28}, {40, 34, 28}},
    };
    for (const Case& c : cases) {
        BestMomentResult result;
        result.bestFrames = c.frames;
        algo_->ActionFramePostProcess(result, c.action);
        EXPECT_EQ(result.bestFrames, c.expected) << c.action << " " << ::testing::PrintToString(c.frames);
    }
}

// The jumper's frame rated by its rater keeps its values whatever the eyes; frames of no
// rated action get a hundredth of theirs when the eyes are closed.
TEST_F(BestMomentActionTest, ClosedEyesPenaliseOnlyFramesWithoutARatedAction)
{
    AI_Log_SetLevel(kTag, 0);
    const std::vector<PoseEstimationResult> poses(3, Jumper());
    const std::vector<vq::aiFSResult> faces(3, ClosedEyesFace());
    // Indices 0, 1 and 2 are frames 0, 3 and 6. Only type 1 has a rater of its own, so frame 0
    // keeps 5.65 although the eyes are closed; penalised, it would read 0.0565.
    RateAction(poses, Actions({1, 0, 3}), faces, 1);
    EXPECT_TRUE(log_->Contains(0, kTag, "Enter Action Mode."));
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 0, rate0: 5.650000, rate1: 5.700000, rate2: 5.100000."));
    // General: 0.5 * 1.1 + 0.5 * 0.6, 0.5 * 0.2 + 0.5 * 0 and 0, each times 0.01.
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 3, rate0: 0.008500, rate1: 0.001000, rate2: 0.000000."));
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 6, rate0: 0.008500, rate1: 0.001000, rate2: 0.000000."));
    EXPECT_TRUE(log_->Contains(0, kTag, "End."));

    // Without clearing, lines of the first run would still be found. The same poses with an
    // ordinary face now give 0.85, a hundred times the 0.0085 above.
    log_->Clear();
    RateAction(poses, Actions({1, 0, 3}), std::vector<vq::aiFSResult>(3, Face(0.4f, 0.1f, 0.5f, 0.2f)), 1);
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 3, rate0: 0.850000, rate1: 0.100000, rate2: 0.000000."));
}

TEST_F(BestMomentActionTest, AMainPersonAtTheBorderGetsAHundredthInEveryChannel)
{
    AI_Log_SetLevel(kTag, 0);
    // The necks at 0.95 and 0.05 are penalised, 5.65 becoming 0.0565, and 0.9 is not. The faces
    // are left empty so that closed eyes can't be the cause of the hundredth.
    const std::vector<PoseEstimationResult> poses = {Jumper(0.95f), Jumper(0.05f), Jumper(0.9f),
                                                     PoseEstimationResult{}};
    RateAction(poses, Actions({1, 1, 1, 1}), {}, 1);
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 0, rate0: 0.056500, rate1: 0.057000, rate2: 0.051000."));
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 3, rate0: 0.056500, rate1: 0.057000, rate2: 0.051000."));
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 6, rate0: 5.650000, rate1: 5.700000, rate2: 5.100000."));
    // Nobody found: the neck at 0 is off the picture too.
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 9, rate0: 0.059000, rate1: 0.050000, rate2: 0.000000."));
}

// A kick in frame 0 writes channel 0 two frames on; the general rater of frame 2 keeps it.
TEST_F(BestMomentActionTest, GeneralFramesKeepWhatADedicatedRaterWroteForThem)
{
    AI_Log_SetLevel(kTag, 0);
    // The neck in the centre keeps the border penalty out of the rates. Wrists are missing on
    // purpose; only knees and ankles feed the kick.
    const PoseEstimationResult kicker = PoseWith({{P::neck, {0.5f, 0.5f}},
                                                  {P::leftKnee, {0.4f, 0.7f}},
                                                  {P::leftAnkle, {0.4f, 0.9f}},
                                                  {P::rightKnee, {0.6f, 0.7f}},
                                                  {P::rightAnkle, {0.6f, 0.9f}}});
    RateAction({kicker, kicker, kicker}, Actions({10, 0, 0}), {}, 10);
    // Kick 0.8 + 5 at frames 0 (channel 1) and 2 (channel 0); knees and feet 0.2 apart.
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 0, rate0: 0.000000, rate1: 5.800000, rate2: 5.200000."));
    // Index 2 is frame 6. Channel 0 holds the 5.8 written from frame 0, while channel 1 is the
    // general rater's own: 0.5 * 0.1 for the ankle height plus 0.5 * 0.2 for the knees gives 0.15.
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumber: 6, rate0: 5.800000, rate1: 0.150000, rate2: 0.100000."));
}

// Golf: channel 0 peaks at sampled frame 2; the wrists stretch most at frame 0, then at
// frame 4. The follow-through (channel 1) must come after the peak, the back-swing
// (channel 2) before it.
TEST_F(BestMomentActionTest, ActionPathTurnsPostProcessedChannelsIntoFrames)
{
    // The left wrist is lowest at index 2, where the peak lies. The right wrist stretches 1 + 0.4
    // - 0.1 = 1.3 at index 0 and 1.2 at index 4. Without post-processing, index 0 would win
    // channel 1 too; clearing the entries before the peak leaves index 4, which is frame 12.
    const float wristHeights[5] = {0.5f, 0.4f, 0.2f, 0.4f, 0.5f};
    const float wristYs[5] = {0.1f, 0.35f, 0.4f, 0.35f, 0.2f};
    std::vector<PoseEstimationResult> poses;
    for (int i = 0; i < 5; ++i) {
        poses.push_back(PoseWith({{P::neck, {0.5f, 0.4f}},
                                  {P::leftWrist, {0.4f, 1.0f - wristHeights[i]}},
                                  {P::rightWrist, {0.6f, wristYs[i]}}}));
    }
    const BestMomentResult result = RateAction(poses, Actions({5, 5, 5, 5, 5}), {}, BM_ACTION_GOLF);
    // Frames 6, 12 and 0; no pooled image measures, so refinement leaves them where they are.
    EXPECT_EQ(result.bestFrames, (Frames{6, 12, 0}));
    EXPECT_EQ(result.rankedFrames.front(), 6);
}

TEST_F(BestMomentActionTest, GarbagePosesAndFacesNeverRateAsNotANumber)
{
    // The garbage poses carry type 0 and type 14, so both the general rater and a dedicated one
    // have to cope with them.
    AI_Log_SetLevel(kTag, 0);
    PoseEstimationResult garbage{};
    for (auto& point : garbage.points) {
        point = {kNaN, kInf};
    }
    vq::aiFSResult face = ClosedEyesFace();
    face.score = kNaN;
    const BestMomentResult result =
        RateAction({garbage, Jumper(), garbage}, Actions({0, 1, 14}), {face, face, face}, 1);
    for (const LogRecord& record : log_->Records()) {
        // Only lines that begin with the rates' prefix are searched. Other lines, such as the pose
        // line, may print "nan" for a coordinate, and that is not an error.
        if (record.message.rfind("mFrameNumber", 0) == 0) {
            EXPECT_EQ(record.message.find("nan"), std::string::npos) << record.message;
            EXPECT_EQ(record.message.find("inf"), std::string::npos) << record.message;
        }
    }
    // Stops the test here if there are no frames, since front() on an empty vector is undefined.
    ASSERT_FALSE(result.bestFrames.empty());
    EXPECT_EQ(result.bestFrames.front(), 3);  // the jumper, nothing measured around it
}

}  // namespace
}  // namespace testing
}  // namespace norvi
