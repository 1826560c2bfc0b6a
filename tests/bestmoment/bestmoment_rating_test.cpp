#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bestmoment/bestmoment_test_support.h"

namespace norvi {
namespace testing {
namespace {

constexpr const char* kLocalTag = "OdxSharpnessEstimationV2Local";

using Frames = std::vector<int32_t>;

class BestMomentRatingTest : public BestMomentTest {
protected:
    // Three channels by frame number with a single non-zero value in channel 0.
    static RateChannels SinglePeak(int32_t frames, int32_t peak)
    {
        RateChannels rates(3, std::vector<float>(static_cast<size_t>(frames), 0.0f));
        rates[0][static_cast<size_t>(peak)] = 1.0f;
        return rates;
    }

    // Pools a 4:2:0 frame of 64 x 48 whose luma is flat (0) or noise of the given amplitude.
    void PoolFrame(uint32_t frame, int amplitude)
    {
        auto buf = proxy_->GetPublicBufMgr()->GetValidBuf(FrameInfo{frame, kWidth, kHeight, 0});
        ASSERT_NE(buf, nullptr);
        auto* data = static_cast<uint8_t*>(std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor)->GetBuffer());
        std::mt19937 rng(frame + 1);
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
            data[i] = static_cast<uint8_t>(
                128 + (amplitude > 0 ? static_cast<int>(rng() % (2 * amplitude + 1)) - amplitude : 0));
        }
    }

    // Pools a frame that is flat but for noise of the given amplitude in columns from .. to - 1.
    void PoolFrameWithNoiseIn(uint32_t frame, uint32_t from, uint32_t to, int amplitude, uint32_t seed)
    {
        auto buf = proxy_->GetPublicBufMgr()->GetValidBuf(FrameInfo{frame, kWidth, kHeight, 0});
        ASSERT_NE(buf, nullptr);
        auto* data = static_cast<uint8_t*>(std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor)->GetBuffer());
        std::mt19937 rng(seed);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const bool noisy = x >= from && x < to;
                data[y * kWidth + x] =
                    static_cast<uint8_t>(128 + (noisy ? static_cast<int>(rng() % (2 * amplitude + 1)) - amplitude : 0));
            }
        }
    }

    // The person of StorePoses moved sideways by `shift` (of the width).
    static PoseEstimationResult Person(float shift)
    {
        PoseEstimationResult person = MiddlePerson();
        for (PosePoint& point : person.points) {
            point.x += shift;
        }
        return person;
    }

    // One person in the middle of the frame for every sampled frame 0 .. 3 * (entries - 1).
    static void StorePoses(uint32_t entries)
    {
        const PoseEstimationResult person = MiddlePerson();
        for (uint32_t i = 0; i < entries; ++i) {
            PoseEstimationStore::GetInstance().SetInfo({person}, 3 * i);
        }
    }

    static PoseEstimationResult MiddlePerson()
    {
        PoseEstimationResult person{};
        const float points[kPoseKeyPointCount][2] = {
            {0.40f, 0.30f}, {0.35f, 0.45f}, {0.33f, 0.60f}, {0.60f, 0.30f}, {0.65f, 0.45f},
            {0.67f, 0.60f}, {0.45f, 0.65f}, {0.44f, 0.80f}, {0.44f, 0.92f}, {0.55f, 0.65f},
            {0.56f, 0.80f}, {0.56f, 0.92f}, {0.50f, 0.15f}, {0.50f, 0.27f},
        };
        for (int k = 0; k < kPoseKeyPointCount; ++k) {
            person.points[k] = {points[k][0], points[k][1]};
        }
        return person;
    }

    bool LoggedWithPrefix(const std::string& prefix) const
    {
        for (const LogRecord& record : log_->Records()) {
            if (record.tag == kTag && record.message.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;
};

TEST_F(BestMomentRatingTest, ArgMaxTakesTheFirstOfTheGreatestAboveTheStart)
{
    struct FloatCase {
        std::vector<float> values;
        int32_t index;
    };
    const std::vector<FloatCase> floats = {
        {{}, 0},
        {{1.0f, 3.0f, 3.0f, 2.0f}, 1},
        {{-5.0f, -1.0f, -3.0f}, 1},
        {{-100.0f, -200.0f}, 0},  // nothing above -100
        {{-200.0f, -99.0f}, 1},
        {{kNaN, 0.5f, kNaN}, 1},  // not-a-number never wins
    };
    for (const auto& c : floats) {
        EXPECT_EQ(OdxBestMomentAlgo::GetArgMaxFloat(c.values), c.index) << ::testing::PrintToString(c.values);
    }
    struct IntCase {
        std::vector<int32_t> values;
        int32_t index;
    };
    const std::vector<IntCase> ints = {
        {{}, 0},
        {{0, 4, 4, 1}, 1},
        {{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()}, 0},
        {{-7, -3, -3}, 1},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(OdxBestMomentAlgo::GetArgMaxInt(c.values), c.index) << ::testing::PrintToString(c.values);
    }
}

// Channels [0, 5, 3], [0, 5, 4], [0, 0, 0] over the sampled frames 0, 3, 6.
TEST_F(BestMomentRatingTest, EachChannelAddsItsBestFrameNotTakenBefore)
{
    algo_->SetSampledCapture(6, 3);
    RateChannels rates = {{0.0f, 5.0f, 3.0f}, {0.0f, 5.0f, 4.0f}, {0.0f, 0.0f, 0.0f}};
    EXPECT_EQ(algo_->GetArgMaxRate(rates, false), (Frames{3, 6}));
    EXPECT_EQ(rates[1], (std::vector<float>{0.0f, 0.0f, 4.0f}));  // the repeat was struck

    rates = {{0.0f, 5.0f, 3.0f}, {0.0f, 5.0f, 4.0f}, {0.0f, 0.0f, 0.0f}};
    BestMomentResult result;
    algo_->CvtRating2Result(rates, result, 0, false);
    EXPECT_EQ(result.bestFrames, (Frames{3, 6, 0}));  // topped up with 3 - 3
    EXPECT_EQ(result.rankedFrames, (Frames{3, 6, 0}));
}

TEST_F(BestMomentRatingTest, ChannelWhoseBestRemainingValueIsZeroAddsNothing)
{
    algo_->SetSampledCapture(9, 3);
    // Channel 1 repeats channel 0's frame and has nothing else; channel 2 repeats both.
    RateChannels rates = {{0.0f, 2.0f, 0.0f, 1.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f, 1.0f}};
    EXPECT_EQ(algo_->GetArgMaxRate(rates, false), (Frames{3, 9}));
    RateChannels negative = {{-1.0f, -2.0f}, {}, {-3.0f, -0.5f}};
    EXPECT_EQ(algo_->GetArgMaxRate(negative, true), (Frames{0, 1}));
    RateChannels garbage = {{kNaN, kNaN}, {kNaN, 0.5f}, {0.0f, 0.0f}};
    EXPECT_EQ(algo_->GetArgMaxRate(garbage, true), (Frames{1}));
}

TEST_F(BestMomentRatingTest, ShortResultsAreToppedUpThreeFramesAway)
{
    struct Case {
        int32_t lastFrame;
        int32_t peak;
        Frames expected;
        int32_t secondPeak = -1;  // a second channel's peak, when not -1
    };
    const std::vector<Case> cases = {
        {74, 1, {1, 4, 7}},  // below 3: after the largest, twice
        {74, 73, {73, 70, 67}},
        {74, 40, {40, 37, 34}},
        {5, 1, {1, 4}},  // 7 is past the last frame: the attempts stop
        {2, 0, {0}},
        {4, 3, {3, 0}},            // 0 - 3 is negative and 3 + 3 past the end
        {74, 0, {0, 71, 74}, 71},  // 71 + 3 is the last frame itself: still inside
    };
    for (const Case& c : cases) {
        algo_->SetCapture(c.lastFrame, 3);
        RateChannels rates = SinglePeak(c.lastFrame + 1, c.peak);
        if (c.secondPeak >= 0) {
            rates[1][static_cast<size_t>(c.secondPeak)] = 1.0f;
        }
        BestMomentResult result;
        algo_->CvtRating2Result(rates, result, 0, true);
        EXPECT_EQ(result.bestFrames, c.expected) << "last " << c.lastFrame << ", peak " << c.peak;
    }
}

TEST_F(BestMomentRatingTest, NoRatingLeavesTheResultUnchanged)
{
    algo_->SetSampledCapture(74, 3);
    RateChannels rates(3, std::vector<float>(25, 0.0f));
    BestMomentResult result;
    result.rankedFrames = {7};
    algo_->CvtRating2Result(rates, result, 1, false);
    EXPECT_TRUE(result.bestFrames.empty());
    EXPECT_EQ(result.rankedFrames, (Frames{7}));
}

// Each winner moves to the locally sharpest frame within the radius, every frame number
// of the window counting, clipped to the capture.
TEST_F(BestMomentRatingTest, RefinementMovesAWinnerToItsSharpestNeighbour)
{
    AI_Log_SetLevel(kTag, 0);
    AI_Log_SetLevel(kLocalTag, 0);
    algo_->SetCapture(74, 3);
    algo_->imageWidth_ = static_cast<int32_t>(kWidth);
    algo_->imageHeight_ = static_cast<int32_t>(kHeight);
    StorePoses(25);
    PoolFrame(0, 0);
    PoolFrame(1, 20);
    PoolFrame(2, 120);  // the sharpest, but outside the window of frame 0
    PoolFrame(72, 120);
    PoolFrame(73, 60);
    PoolFrame(74, 0);

    RateChannels rates = SinglePeak(75, 0);
    BestMomentResult result;
    algo_->CvtRating2Result(rates, result, 1, true);
    EXPECT_EQ(result.bestFrames, (Frames{1, 4, 7}));
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 0, end: 1."));
    EXPECT_TRUE(log_->Contains(0, kLocalTag, "frameNumber [0], height [48], width [64]."));
    EXPECT_TRUE(log_->Contains(0, kLocalTag, "frameNumber [1], height [48], width [64]."));
    EXPECT_FALSE(log_->Contains(0, kLocalTag, "frameNumber [2], height [48], width [64]."));

    log_->Clear();
    rates = SinglePeak(75, 74);
    result = BestMomentResult();
    algo_->CvtRating2Result(rates, result, 1, true);
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 73, end: 74."));
    EXPECT_FALSE(log_->Contains(0, kLocalTag, "frameNumber [72], height [48], width [64]."));
    EXPECT_EQ(result.bestFrames, (Frames{73, 70, 67}));
}

// The persons measured are the current capture's: an earlier capture of 75 frames, whose
// person stood on the left, is still in the pose history. The current one (frames 0 .. 30
// so far) shows its person on the right. Frame 29 is noisy on the left only, frame 31 on
// the right only, frame 30 flat: measured on the current person, 30 moves to 31; on the
// earlier capture's entries (what the history holds at positions 9 and 10) it would move
// to 29.
TEST_F(BestMomentRatingTest, RefinementMeasuresThePersonsOfTheCurrentCapture)
{
    algo_->SetCapture(74, 3);
    algo_->imageWidth_ = static_cast<int32_t>(kWidth);
    algo_->imageHeight_ = static_cast<int32_t>(kHeight);
    for (uint32_t frame = 0; frame <= 72; frame += 3) {
        PoseEstimationStore::GetInstance().SetInfo({Person(-0.2f)}, frame);
    }
    for (uint32_t frame = 0; frame <= 30; frame += 3) {
        PoseEstimationStore::GetInstance().SetInfo({Person(0.2f)}, frame);
    }
    PoolFrameWithNoiseIn(29, 0, 24, 60, 1);
    PoolFrameWithNoiseIn(30, 0, 0, 0, 2);
    PoolFrameWithNoiseIn(31, 40, kWidth, 60, 3);

    RateChannels rates = SinglePeak(75, 30);
    BestMomentResult result;
    algo_->CvtRating2Result(rates, result, 1, true);
    ASSERT_FALSE(result.bestFrames.empty());
    EXPECT_EQ(result.bestFrames[0], 31);
}

// Where every frame of a window measures the same, nothing speaks for a neighbour: the
// winner stays. Where they differ, the sharpest frame wins as before.
TEST_F(BestMomentRatingTest, RefinementKeepsAWinnerWhoseWindowMeasuresEvenly)
{
    algo_->SetCapture(74, 3);
    algo_->imageWidth_ = static_cast<int32_t>(kWidth);
    algo_->imageHeight_ = static_cast<int32_t>(kHeight);
    StorePoses(25);
    struct Case {
        const char* what;
        int amplitudes[3];  // frames 29, 30, 31
        bool sameNoise;     // the three frames carry one and the same noise
        int32_t expected;
    };
    const Case cases[] = {
        {"all flat (0)", {0, 0, 0}, false, 30},
        {"all alike", {40, 40, 40}, true, 30},
        {"sharper before", {40, 10, 10}, false, 29},
        {"sharper after", {0, 0, 40}, false, 31},
    };
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 3; ++k) {
            PoolFrameWithNoiseIn(29 + k, 0, kWidth, c.amplitudes[k], c.sameNoise ? 7 : 29 + k);
        }
        RateChannels rates = SinglePeak(75, 30);
        BestMomentResult result;
        algo_->CvtRating2Result(rates, result, 1, true);
        ASSERT_FALSE(result.bestFrames.empty()) << c.what;
        EXPECT_EQ(result.bestFrames[0], c.expected) << c.what;
    }
}

// Two winners whose windows share the sharpest frame: the first moves there, the second
// would recommend it a second time and stays where it was.
TEST_F(BestMomentRatingTest, WinnersRefinedOntoOneFrameKeepTheFramesDistinct)
{
    algo_->SetCapture(10, 3);
    algo_->imageWidth_ = static_cast<int32_t>(kWidth);
    algo_->imageHeight_ = static_cast<int32_t>(kHeight);
    StorePoses(4);
    for (uint32_t f = 4; f <= 6; ++f) {
        PoolFrame(f, f == 5 ? 100 : 0);
    }
    RateChannels rates(3, std::vector<float>(11, 0.0f));
    rates[0][4] = 2.0f;
    rates[1][6] = 2.0f;
    BestMomentResult result;
    algo_->CvtRating2Result(rates, result, 1, true);
    EXPECT_EQ(result.bestFrames, (Frames{5, 6, 2}));  // 4 moves to 5, 6 stays, topped up with 5 - 3
}

// A moved pick goes back when its new frame is held by a pick that stays or was taken by an
// earlier moved pick; putting one back may send another back in turn.
TEST_F(BestMomentRatingTest, MovesThatWouldRepeatAFrameAreUndone)
{
    struct Case {
        Frames original;
        Frames adjusted;
        Frames expected;
    };
    const std::vector<Case> cases = {
        {{12, 30, 40}, {30, 35, 40}, {30, 35, 40}},  // distinct after the moves: all kept
        {{12, 30, 31}, {30, 30, 31}, {12, 30, 31}},  // onto a pick that stays
        {{4, 6, 9}, {5, 5, 9}, {5, 6, 9}},           // two onto one frame: the first keeps it
        {{1, 2, 3}, {2, 3, 3}, {1, 2, 3}},           // 2 -> 3 undone, which undoes 1 -> 2
        {{5, 8}, {8, 5}, {8, 5}},                    // a swap repeats nothing
        {{5, 8}, {6}, {5, 8}},                       // not one value per pick: nothing moves
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OdxBestMomentAlgo::KeepFramesDistinct(c.original, c.adjusted), c.expected)
            << ::testing::PrintToString(c.original) << " -> " << ::testing::PrintToString(c.adjusted);
    }
}

TEST_F(BestMomentRatingTest, RankingFollowsChannelZeroHighestFirst)
{
    algo_->SetSampledCapture(12, 3);
    RateChannels rates = {{0.5f, kNaN, 2.0f, -1.0f, 1.0f}, {}, {}};
    EXPECT_EQ(algo_->GetArgSortRate(rates, false), (Frames{6, 12, 0, 9, 3}));  // not-a-number last
    RateChannels byFrame = {{0.1f, 0.3f, 0.2f}};
    algo_->SetCapture(2, 3);
    EXPECT_EQ(algo_->GetArgSortRate(byFrame, true), (Frames{1, 2, 0}));
    EXPECT_TRUE(algo_->GetArgSortRate({}, true).empty());
}

TEST_F(BestMomentRatingTest, SharpnessPerFrameComesFromTheStoreWithinTheCapture)
{
    AI_Log_SetLevel(kTag, 0);
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{4.5f, 1.5f}, 2);
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{3.0f, 2.0f}, 0);
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{9.0f, 9.0f}, 5);  // past the last frame
    algo_->SetCapture(3, 3);
    EXPECT_EQ(algo_->GetSharpnessRate(true), (std::vector<float>{3.0f, 0.0f, 4.5f, 0.0f}));
    EXPECT_EQ(algo_->GetSharpnessRate(false), (std::vector<float>{2.0f, 0.0f, 1.5f, 0.0f}));
    EXPECT_TRUE(log_->Contains(0, kTag, "Get Sharpness Info Cnt 3."));
    EXPECT_TRUE(log_->Contains(0, kTag, "global sharpness: 4.500000, local sharpness: 1.500000, 2."));
    EXPECT_FALSE(log_->Contains(0, kTag, "global sharpness: 9.000000, local sharpness: 9.000000, 5."));
}

// Peaks at 10 and 11: the second pick cannot be 11 (struck with 8 .. 12).
TEST_F(BestMomentRatingTest, NonSupportTakesTheSharpestFramesAtLeastThreeApart)
{
    algo_->SetCapture(30, 3);
    const std::vector<std::pair<uint32_t, float>> sharpness = {{10, 9.0f}, {11, 8.0f}, {12, 7.5f}, {5, 7.0f},
                                                               {7, 6.9f},  {20, 6.0f}, {0, 1.0f}};
    for (const auto& entry : sharpness) {
        SharpnessStore::GetInstance().SetInfo(SharpnessResult{entry.second, 0.0f}, entry.first);
    }
    BestMomentResult result;
    EXPECT_EQ(algo_->GetNonSupportRateResult(result, 3), 0);
    EXPECT_EQ(result.bestFrames, (Frames{10, 5, 20}));
    EXPECT_TRUE(result.rankedFrames.empty());
}

TEST_F(BestMomentRatingTest, NonSupportWithoutSharpnessGivesFrameZeroOnce)
{
    algo_->SetCapture(74, 3);
    BestMomentResult result;
    EXPECT_EQ(algo_->GetNonSupportRateResult(result, 3), 0);
    EXPECT_EQ(result.bestFrames, (Frames{0}));
    // One sharp frame and nothing else: it, then frame 0.
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{2.0f, 0.0f}, 40);
    result = BestMomentResult();
    EXPECT_EQ(algo_->GetNonSupportRateResult(result, 3), 0);
    EXPECT_EQ(result.bestFrames, (Frames{40, 0}));
}

// The sharpest frame 20 gives the moments 17, 20 and 23, each refined within one frame;
// no pooled image measures anywhere, so none of them moves.
TEST_F(BestMomentRatingTest, FireworksRateThreeFramesAroundTheSharpestFrame)
{
    AI_Log_SetLevel(kTag, 0);
    algo_->SetCapture(30, 3);
    for (uint32_t f = 0; f <= 30; ++f) {
        const float distance = std::fabs(static_cast<float>(f) - 20.0f);
        SobelSharpnessStore::GetInstance().SetInfo(100.0f - distance, f);
    }
    BestMomentResult result;
    EXPECT_EQ(algo_->GetFireWorkRateResult(result, {}), 0);
    EXPECT_TRUE(log_->Contains(0, kTag, "Start GetFireWorkRateResult."));
    EXPECT_TRUE(log_->Contains(0, kTag, "FireWork sobel sharpness: 100.000000, frame number: 20."));
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 16, end: 18."));
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 19, end: 21."));
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 22, end: 24."));
    EXPECT_EQ(result.bestFrames, (Frames{17, 20, 23}));
    ASSERT_EQ(result.rankedFrames.size(), 31u);
    EXPECT_EQ(result.rankedFrames.front(), 17);
}

// The store is read by position: position f is frame f.
TEST_F(BestMomentRatingTest, FireworksClampTheShiftedMomentsToTheCapture)
{
    algo_->SetCapture(4, 3);
    const std::vector<float> sharpness = {1.0f, 2.0f, 3.0f, 2.5f, 9.0f};  // frames 0 .. 4
    for (size_t f = 0; f < sharpness.size(); ++f) {
        SobelSharpnessStore::GetInstance().SetInfo(sharpness[f], static_cast<uint32_t>(f));
    }
    BestMomentResult result;
    algo_->GetFireWorkRateResult(result, {});
    // Channel 0 holds frame f at max(f - 3, 0), later writes winning: [2.5, 9, 0, 0, 0],
    // best 1. Channel 1 is the sharpness itself, best 4. Channel 2 holds frame f at
    // min(f + 3, 4): [0, 0, 0, 1, 9], best 4 again, struck, then 3. Nothing measures in
    // the refinement windows: 1, 4, 3 stay.
    EXPECT_EQ(result.bestFrames, (Frames{1, 4, 3}));
    ASSERT_EQ(result.rankedFrames.size(), 5u);
    EXPECT_EQ(result.rankedFrames[0], 1);
    EXPECT_EQ(result.rankedFrames[1], 0);
    EXPECT_EQ(std::set<int32_t>(result.rankedFrames.begin() + 2, result.rankedFrames.end()),
              (std::set<int32_t>{2, 3, 4}));  // equal ratings come in any order
}

TEST_F(BestMomentRatingTest, TopBorderPenaltyHitsFramesWithABoxAtTheUpperEdge)
{
    for (uint32_t f = 0; f <= 8; ++f) {
        const float top = (f == 3 || f == 6) ? 0.004f : (f == 4 ? 0.005f : 0.2f);
        ObjectDetectionStore::GetInstance().SetInfo({Box(0.6f, 0.3f, 0.7f, 0.9f), Box(0.1f, top, 0.3f, 0.9f)}, f);
    }
    algo_->SetCapture(8, 3);
    RateChannels bySample(3, std::vector<float>(3, 2.0f));
    algo_->PenalizeTopBorder(bySample, 3, false);
    for (const auto& channel : bySample) {
        EXPECT_EQ(channel, (std::vector<float>{2.0f, 2.0f * 0.01f, 2.0f * 0.01f}));
    }
    RateChannels byFrame(3, std::vector<float>(9, 1.0f));
    algo_->PenalizeTopBorder(byFrame, 9, true);
    for (const auto& channel : byFrame) {
        EXPECT_EQ(channel, (std::vector<float>{1, 1, 1, 0.01f, 1, 1, 0.01f, 1, 1}));
    }
    // The loop ends with the store.
    ObjectDetectionStore::GetInstance().Clear();
    ObjectDetectionStore::GetInstance().SetInfo({Box(0.1f, 0.0f, 0.3f, 0.9f)}, 0);
    RateChannels shortStore(3, std::vector<float>(9, 1.0f));
    algo_->PenalizeTopBorder(shortStore, 9, true);
    EXPECT_EQ(shortStore[2], (std::vector<float>{0.01f, 1, 1, 1, 1, 1, 1, 1, 1}));
}

// Nine frames, mostly two persons: frame 4 has three boxes and frame 7 eleven, so neither
// is rated; frame 5 has the highest heads but touches the upper border.
TEST_F(BestMomentRatingTest, MultipleJumpRatesFramesWithTheUsualPersonCount)
{
    AI_Log_SetLevel(kTag, 0);
    struct Frame {
        std::vector<DetectionBox> boxes;
    };
    std::vector<Frame> frames(9);
    for (uint32_t f = 0; f <= 8; ++f) {
        frames[f].boxes = {Box(0.1f, 0.5f, 0.3f, 0.9f), Box(0.6f, 0.5f, 0.8f, 0.9f)};
    }
    frames[2].boxes = {Box(0.1f, 0.25f, 0.3f, 0.5f), Box(0.6f, 0.5f, 0.8f, 0.5f)};     // head total 1.25
    frames[3].boxes = {Box(0.1f, 0.5f, 0.3f, 0.625f), Box(0.6f, 0.5f, 0.8f, 0.75f)};   // foot min 0.25
    frames[6].boxes = {Box(0.1f, 0.375f, 0.3f, 0.9f), Box(0.6f, 0.375f, 0.8f, 0.9f)};  // head min 0.625
    frames[5].boxes = {Box(0.1f, 0.001f, 0.3f, 0.5f), Box(0.6f, 0.001f, 0.8f, 0.5f)};  // penalised
    frames[4].boxes.push_back(Box(0.4f, 0.0f, 0.5f, 0.1f));
    frames[7].boxes.assign(11, Box(0.4f, 0.0f, 0.5f, 0.2f));
    for (uint32_t f = 0; f <= 8; ++f) {
        ObjectDetectionStore::GetInstance().SetInfo(frames[f].boxes, f);
    }
    algo_->SetCapture(8, 3);
    BestMomentResult result;
    EXPECT_EQ(algo_->GetMutltipleJumpRateResult(result), 0);
    EXPECT_TRUE(log_->Contains(0, kTag, "Enter multiple jump mode."));
    EXPECT_TRUE(log_->Contains(
        0, kTag,
        "FrameNumber: 2, PersonCnt: 2, heightHeadTotal: 1.250000, heightFootMin: 0.500000, heightHeadMin: 0.500000."));
    EXPECT_FALSE(LoggedWithPrefix("FrameNumber: 4,"));  // three boxes
    EXPECT_FALSE(LoggedWithPrefix("FrameNumber: 7,"));  // eleven boxes
    EXPECT_TRUE(LoggedWithPrefix("FrameNumber: 8, PersonCnt: 2,"));
    // Winners 2, 3 and 6; with no pooled image they stay.
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 1, end: 3."));
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 2, end: 4."));
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 5, end: 7."));
    EXPECT_EQ(result.bestFrames, (Frames{2, 3, 6}));
    EXPECT_EQ(result.rankedFrames.front(), 2);
    EXPECT_TRUE(log_->Contains(0, kTag, "End."));
}

TEST_F(BestMomentRatingTest, MultipleMotionRatesTheSynchronisedPersonBoxes)
{
    AI_Log_SetLevel(kTag, 0);
    algo_->SetSampledCapture(9, 3);
    const std::vector<OdxObjectDetectionInfo> objects = {
        {0, {Box(0.1f, 0.5f, 0.2f, 0.9f), Box(0.5f, 0.5f, 0.6f, 0.9f)}},
        {3, {Box(0.1f, 0.25f, 0.2f, 0.9f), Box(0.5f, 0.75f, 0.6f, 0.9f)}},    // head max 0.75, avg 0.5
        {6, {Box(0.1f, 0.6f, 0.6f, 0.9f)}},                                   // width 0.5
        {9, {Box(0.1f, 0.375f, 0.2f, 0.9f), Box(0.5f, 0.375f, 0.6f, 0.9f)}},  // head avg 0.625
    };
    BestMomentResult result;
    EXPECT_EQ(algo_->GetMutltipleMotionRateResult(objects, result), 0);
    EXPECT_TRUE(log_->Contains(0, kTag, "Enter multiple motion mode."));
    EXPECT_TRUE(log_->Contains(
        0, kTag,
        "FrameNumber: 3, PersonCnt: 2, heightHeadMax: 0.750000, widthMax: 0.100000, heightHeadAvg: 0.500000."));
    EXPECT_TRUE(log_->Contains(
        0, kTag,
        "FrameNumber: 6, PersonCnt: 1, heightHeadMax: 0.400000, widthMax: 0.500000, heightHeadAvg: 0.400000."));
    // Winners 3, 6 and 9 (sampled frames); nothing measures, so refinement keeps them.
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 2, end: 4."));
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 5, end: 7."));
    EXPECT_TRUE(log_->Contains(0, kTag, "CvtRateing2Result start: 8, end: 9."));
    EXPECT_EQ(result.bestFrames, (Frames{3, 6, 9}));
    EXPECT_EQ(result.rankedFrames, (Frames{3, 9, 0, 6}));
}

TEST_F(BestMomentRatingTest, FrameNumbersFromTheHostAreBoundedAndNegativeOnesRateNothing)
{
    algo_->SetCapture(-5, 3);
    EXPECT_TRUE(algo_->GetSharpnessRate(true).empty());
    BestMomentResult result;
    EXPECT_EQ(algo_->GetNonSupportRateResult(result, 3), 0);
    EXPECT_TRUE(result.bestFrames.empty());

    algo_->lastFrameNumber_.Set(2000000000);
    EXPECT_EQ(algo_->GetSharpnessRate(true).size(), static_cast<size_t>(OdxBestMomentAlgo::kMaxRatedFrameNumber) + 1);
}

}  // namespace
}  // namespace testing
}  // namespace norvi
