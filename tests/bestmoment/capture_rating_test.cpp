// The rating of a capture on hand-made analyses: no node, no event bus, no store. The
// stores are filled with contradicting entries where it matters, to show that the rating
// reads only the analyses it was given.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "algos/bestmoment/odx_capture_analyses.h"
#include "algos/bestmoment/odx_capture_rating.h"
#include "bestmoment/bestmoment_test_support.h"
#include "statinfo/odx_capture_scope.h"
#include "statinfo/odx_stat_stores.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {
namespace {

constexpr const char* kTag = "OdxBestMomentAlgo";
using Frames = std::vector<int32_t>;

// Options of a capture ending at `lastFrame`, sampled every `interval` frames, with the
// node's rater tables and no local sharpness measure.
OdxRatingOptions Options(int32_t lastFrame, int32_t interval = 3)
{
    OdxRatingOptions options;
    options.lastFrame = lastFrame;
    options.frameInterval = interval;
    options.validActions = OdxBestMomentAlgo::GetValidActionSet();
    options.landmarks = OdxBestMomentAlgo::GetValidLandmarkSet();
    options.actionRaters = OdxBestMomentAlgo::GetActionFuncMap();
    options.emotionRaters = OdxBestMomentAlgo::GetEmotionFuncMap();
    options.LayOutSampledGrid();
    return options;
}

DetectionBox Person(float left, float top, float right, float bottom)
{
    return DetectionBox{left, top, right, bottom, 0.9f, kObjectLabelPerson};
}

vq::aiFSResult FaceOfAge(float age, float side)
{
    vq::aiFSResult face;
    std::memset(&face, 0, sizeof(face));
    face.score = 0.9f;
    face.left = 0.4f;
    face.top = 0.3f;
    face.right = 0.4f + side;
    face.bottom = 0.3f + side;
    face.age = age;
    return face;
}

SceneRecognitionInfo Scene(uint32_t frame, const char* label, int32_t confidence)
{
    return SceneRecognitionInfo{frame, {SceneLabel{label, 0, confidence}}};
}

class CaptureRatingTest : public OndrixTest {
protected:
    void SetUp() override
    {
        OndrixTest::SetUp();
        AI_Log_SetLevel(kTag, 0);
    }

    bool Logged(const std::string& message) const { return log_->Contains(0, kTag, message); }
};

// Each capture of a table goes down the path its analyses call for, and nothing else.
TEST_F(CaptureRatingTest, TheAnalysesChooseThePath)
{
    struct Case {
        const char* what;
        OdxCaptureAnalyses analyses;
        const char* entered;  // the path's first log line
        Frames best;
    };
    OdxCaptureAnalyses fireworks;
    OdxCaptureAnalyses nobody;
    OdxCaptureAnalyses child;
    OdxCaptureAnalyses jumpers;
    for (uint32_t f = 0; f <= 12; ++f) {
        fireworks.sobelSharpness.push_back({f, f == 6 ? 50.0f : 1.0f});
        nobody.sharpness.push_back({SharpnessResult{f == 9 ? 8.0f : (f == 2 ? 5.0f : 1.0f), 0.0f}, f});
        // Two persons whose boxes rise by three quarters of their height in the sampled
        // frames 3 and 9.
        const float top = (f == 3 || f == 9) ? 0.2f : 0.5f;
        jumpers.objects.push_back({f, {Person(0.2f, top, 0.3f, top + 0.4f), Person(0.6f, top, 0.7f, top + 0.4f)}});
    }
    for (uint32_t f = 0; f <= 12; f += 3) {
        fireworks.scenes.push_back(Scene(f, "FIREWORKS", 800));
        child.faces.push_back({f, {FaceOfAge(5.0f, 0.2f)}});
    }
    const std::vector<Case> cases = {
        // The sharpest frame 6 gives the moments 3, 6 and 9.
        {"fireworks", fireworks, "Start GetFireWorkRateResult.", {3, 6, 9}},
        // Sharpest 9, then 2 (the neighbours of 9 are struck), then 5 (the first of the equals
        // left once the neighbours of 2 are struck too).
        {"nobody", nobody, "Enter non support mode.", {9, 2, 5}},
        // No landmark measures: the face rates 0 everywhere and recommends nothing.
        {"a child's face", child, "Enter single face mode.", {}},
        // Channel 2 finds both jumps taken and takes the first of the equal frames left.
        {"persons jumping together", jumpers, "Enter multiple jump mode.", {3, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_->Clear();
        BestMomentResult result;
        EXPECT_FALSE(OdxCaptureRating(c.analyses, Options(12)).GetRecommendFrameNumber(result));
        EXPECT_TRUE(Logged(c.entered));
        EXPECT_EQ(result.bestFrames, c.best);
    }
}

// The stores hold another capture's analyses: a rating over the given analyses ignores them.
TEST_F(CaptureRatingTest, TheRatingReadsOnlyItsAnalyses)
{
    for (uint32_t f = 0; f <= 12; ++f) {
        SobelSharpnessStore::GetInstance().SetInfo(f == 10 ? 90.0f : 1.0f, f);
        SceneRecognitionStore::GetInstance().SetInfo({SceneLabel{"FIREWORKS", 0, 900}}, f);
        SharpnessStore::GetInstance().SetInfo(SharpnessResult{f == 11 ? 9.0f : 0.0f, 0.0f}, f);
    }
    OdxCaptureAnalyses analyses;
    analyses.sharpness.push_back({SharpnessResult{4.0f, 0.0f}, 7});
    BestMomentResult result;
    EXPECT_FALSE(OdxCaptureRating(analyses, Options(12)).GetRecommendFrameNumber(result));
    EXPECT_TRUE(Logged("Enter non support mode."));
    EXPECT_FALSE(Logged("Start GetFireWorkRateResult."));
    EXPECT_EQ(result.bestFrames, (Frames{7, 0}));  // then nothing but zeros: frame 0, once
}

// A recommended frame moves to the locally sharpest frame within one frame of it; the
// measure is asked once for every frame of the windows, with the persons of the sampled
// frame at or before it, and none where no pose was filed.
TEST_F(CaptureRatingTest, RefinementAsksTheMeasureAndFollowsItsValues)
{
    struct Case {
        const char* what;
        std::map<int32_t, float> sharpness;  // frames not listed measure 0
        Frames best;
    };
    const std::vector<Case> cases = {
        {"nothing measures", {}, {4, 1, 7}},
        {"the frame after is sharper", {{5, 2.0f}}, {5, 2, 8}},
        {"the frame before is sharper", {{3, 2.0f}, {5, 1.0f}}, {3, 0, 6}},
        {"the winner itself is sharpest", {{4, 3.0f}, {5, 1.0f}}, {4, 1, 7}},
    };
    OdxCaptureAnalyses analyses;
    PoseEstimationResult person{};
    person.points[PoseEstimationResult::neck] = {0.5f, 0.3f};
    analyses.poses.push_back({3, {person}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> asked;
        std::vector<bool> withPersons;
        OdxRatingOptions options = Options(9);
        options.measureLocalSharpness = [&](const std::vector<OdxSharpnessEstimationLocal::FrameRequest>& requests) {
            std::vector<float> values;
            for (const auto& request : requests) {
                asked.push_back(request.frameNumber);
                withPersons.push_back(request.persons != nullptr);
                const auto found = c.sharpness.find(request.frameNumber);
                values.push_back(found == c.sharpness.end() ? 0.0f : found->second);
            }
            return values;
        };
        RateChannels rates(3, std::vector<float>(10, 0.0f));
        rates[0][4] = 1.0f;
        BestMomentResult result;
        OdxCaptureRating(analyses, options).CvtRating2Result(rates, result, 1, true);
        EXPECT_EQ(result.bestFrames, c.best);
        EXPECT_EQ(asked, (Frames{3, 4, 5}));
        EXPECT_EQ(withPersons, (std::vector<bool>{true, true, true}));  // all of sampled frame 3
    }
}

// Without a measurable pose every frame rates alike: the action path recommends nothing
// and says so, for the fallback to name its reason.
TEST_F(CaptureRatingTest, AnActionPathThatRatesAllFramesAlikeRecommendsNothing)
{
    OdxCaptureAnalyses analyses;
    const OdxRatingOptions options = Options(12);
    const std::vector<PoseEstimationResult> poses(5, PoseEstimationResult{});
    const std::vector<ActionDetectionResult> actions(5, ActionDetectionResult{0, 0.0f});
    BestMomentResult result;
    EXPECT_TRUE(OdxCaptureRating(analyses, options).GetActionRateResult(poses, actions, {}, 0, result));
    EXPECT_TRUE(result.bestFrames.empty());
    EXPECT_TRUE(log_->Contains(1, kTag, "Every frame rated alike, no recommendation from the ratings."));

    // One frame with a stretched pose tells the frames apart.
    std::vector<PoseEstimationResult> moving = poses;
    moving[2].points[PoseEstimationResult::neck] = {0.5f, 0.2f};
    moving[2].points[PoseEstimationResult::leftWrist] = {0.4f, 0.1f};
    result = BestMomentResult();
    EXPECT_FALSE(OdxCaptureRating(analyses, options).GetActionRateResult(moving, actions, {}, 0, result));
    ASSERT_FALSE(result.bestFrames.empty());
    EXPECT_EQ(result.bestFrames[0], 6);
}

// The upper-border penalty reads the object entries by position once they are in frame
// order, from the newest entries of one per frame of the capture: filed out of order, or
// more of them than the capture has frames, they still hit the right sampled frames.
TEST_F(CaptureRatingTest, TheTopBorderPenaltyReadsTheCapturesObjectsInFrameOrder)
{
    const auto boxAtTop = [](uint32_t frame, bool top) {
        return OdxObjectDetectionInfo{frame, {Person(0.2f, top ? 0.001f : 0.3f, 0.4f, 0.9f)}};
    };
    struct Case {
        const char* what;
        int32_t lastFrame;
        std::vector<OdxObjectDetectionInfo> objects;
        std::vector<float> penalised;  // channel values after the penalty, over 3 sampled frames
    };
    const std::vector<Case> cases = {
        {"in frame order",
         8,
         {boxAtTop(0, false), boxAtTop(1, false), boxAtTop(2, false), boxAtTop(3, true)},
         {1.0f, 0.01f, 1.0f}},
        {"filed out of order",
         8,
         {boxAtTop(3, true), boxAtTop(2, false), boxAtTop(0, false), boxAtTop(1, false)},
         {1.0f, 0.01f, 1.0f}},
        // Frames 0 .. 2 only: the newest three entries are frames 1, 2 and 3, and position 0
        // (the first step) holds frame 1; the second sampled frame's position is past them.
        {"more entries than frames",
         2,
         {boxAtTop(0, true), boxAtTop(1, false), boxAtTop(2, false), boxAtTop(3, true)},
         {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        OdxCaptureAnalyses analyses;
        analyses.objects = c.objects;
        RateChannels rates(3, std::vector<float>(3, 1.0f));
        OdxCaptureRating(analyses, Options(c.lastFrame)).PenalizeTopBorder(rates, 3, false);
        for (const std::vector<float>& channel : rates) {
            EXPECT_EQ(channel, c.penalised) << c.what;
        }
    }
}

// The single-face path rates the main faces with the options' landmarks: a smile opening
// wider wins the first channel, the narrowest the third; without landmarks to see, no face
// is visible and nothing is recommended.
TEST_F(CaptureRatingTest, TheSingleFacePathRatesWithTheLandmarksOfTheOptions)
{
    std::vector<vq::aiFSResult> faces;
    for (float opening : {0.05f, 0.2f, 0.1f}) {  // sampled frames 0, 3, 6
        faces.push_back(ShapedFace({0.2f, 0.05f, 0.05f, 0.2f, opening}, 0.3f, 0.2f, 0.6f, 0.6f));
    }
    const std::vector<BestMomemtEmotionType> smiles(3, BM_EMOTION_SMILE);
    struct Case {
        const char* what;
        std::vector<int32_t> landmarks;
        Frames best;
    };
    const std::vector<Case> cases = {
        // rate0 and rate1 both peak on the widest opening (3); rate1 then takes 6; rate2
        // prefers the narrowest (0).
        {"the node's landmarks", OdxBestMomentAlgo::GetValidLandmarkSet(), {3, 6, 0}},
        {"no landmarks", {}, {}},
    };
    for (const Case& c : cases) {
        OdxCaptureAnalyses analyses;
        OdxRatingOptions options = Options(6);
        options.landmarks = c.landmarks;
        BestMomentResult result;
        OdxCaptureRating(analyses, options).GetSingleFaceRateResult(faces, smiles, result);
        EXPECT_EQ(result.bestFrames, c.best) << c.what;
    }
}

// The analyses of one capture, as its rating reads them by its identity: its own entries
// and those of no capture, the newest `window` of them, in filing order.
TEST_F(CaptureRatingTest, ReadingTheStoresTakesTheCapturesNewestEntries)
{
    const OdxCaptureId client = static_cast<OdxCaptureId>(1) << kCaptureClientShift;
    const OdxCaptureId first = client | 1U;
    const OdxCaptureId second = client | 2U;
    for (uint32_t f = 0; f < 6; ++f) {
        SharpnessStore::GetInstance().SetInfo(SharpnessResult{1.0f, 0.0f}, f, first);
        SharpnessStore::GetInstance().SetInfo(SharpnessResult{2.0f, 0.0f}, 10 + f, second);
    }
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{3.0f, 0.0f}, 99);  // of no capture
    PoseEstimationStore::GetInstance().SetInfo({}, 4, second);
    struct Case {
        OdxCaptureId capture;
        uint32_t window;
        std::vector<uint32_t> sharpnessFrames;
        size_t poses;
    };
    const std::vector<Case> cases = {
        {first, 75, {0, 1, 2, 3, 4, 5, 99}, 0},
        {second, 75, {10, 11, 12, 13, 14, 15, 99}, 1},
        {second, 3, {14, 15, 99}, 1},
    };
    for (const Case& c : cases) {
        const OdxCaptureAnalyses analyses = OdxCaptureAnalyses::ReadFromStores(c.capture, c.window);
        std::vector<uint32_t> frames;
        for (const SharpnessInfo& info : analyses.sharpness) {
            frames.push_back(info.frameNumber);
        }
        EXPECT_EQ(frames, c.sharpnessFrames) << c.window;
        EXPECT_EQ(analyses.poses.size(), c.poses);
        EXPECT_TRUE(analyses.objects.empty());
    }
}

template <typename Info>
std::vector<uint32_t> FramesOf(const std::vector<Info>& entries)
{
    std::vector<uint32_t> frames;
    for (const Info& entry : entries) {
        frames.push_back(entry.frameNumber);
    }
    return frames;
}

// The frames of every list of the analyses, in the order the lists are declared.
std::vector<std::vector<uint32_t>> FramesOfEveryList(const OdxCaptureAnalyses& analyses)
{
    return {FramesOf(analyses.scenes),         FramesOf(analyses.objects),      FramesOf(analyses.poses),
            FramesOf(analyses.faces),          FramesOf(analyses.actions),      FramesOf(analyses.sharpness),
            FramesOf(analyses.sobelSharpness), FramesOf(analyses.petLocations), FramesOf(analyses.petAttributes)};
}

// Two clients' first captures file the same frame numbers into every store, and an entry
// of no capture comes between. Read by its identity, with no capture scope open on the
// thread (or one open on the other capture), a capture gets its own entries and the one
// of no capture in every list; kNoCapture reads everything.
TEST_F(CaptureRatingTest, ACaptureReadByItsIdentityGetsOnlyItsOwnEntries)
{
    const OdxCaptureId ofFirstClient = (static_cast<OdxCaptureId>(1) << kCaptureClientShift) | 1U;
    const OdxCaptureId ofSecondClient = (static_cast<OdxCaptureId>(2) << kCaptureClientShift) | 1U;
    for (uint32_t f = 0; f < 6; ++f) {
        ForEachStatStore([&](auto& store) {
            if (f < 4) {
                store.SetInfo({}, f, ofFirstClient);
            }
            store.SetInfo({}, f, ofSecondClient);
            if (f == 2) {
                store.SetInfo({}, 99, kNoCapture);
            }
        });
    }
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{7.0f, 0.0f}, 1, ofFirstClient);
    ASSERT_EQ(OdxCaptureScope::Current(), kNoCapture);
    struct Case {
        const char* what;
        OdxCaptureId capture;
        OdxCaptureId openScope;
        uint32_t window;
        std::vector<uint32_t> frames;           // of every list but the sharpness
        std::vector<uint32_t> sharpnessFrames;  // the sharpness has the first client's extra entry
    };
    const std::vector<Case> cases = {
        {"first client", ofFirstClient, kNoCapture, 75, {0, 1, 2, 99, 3}, {0, 1, 2, 99, 3, 1}},
        {"second client", ofSecondClient, kNoCapture, 75, {0, 1, 2, 99, 3, 4, 5}, {0, 1, 2, 99, 3, 4, 5}},
        {"second client, newest three", ofSecondClient, kNoCapture, 3, {3, 4, 5}, {3, 4, 5}},
        {"first client, the other's scope open",
         ofFirstClient,
         ofSecondClient,
         75,
         {0, 1, 2, 99, 3},
         {0, 1, 2, 99, 3, 1}},
        {"no capture",
         kNoCapture,
         ofFirstClient,
         75,
         {0, 0, 1, 1, 2, 2, 99, 3, 3, 4, 5},
         {0, 0, 1, 1, 2, 2, 99, 3, 3, 4, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint32_t>> expected(9, c.frames);
        expected[5] = c.sharpnessFrames;
        OdxCaptureAnalyses analyses;
        if (c.openScope == kNoCapture) {
            analyses = OdxCaptureAnalyses::ReadFromStores(c.capture, c.window);
        } else {
            OdxCaptureScope scope(c.openScope);
            analyses = OdxCaptureAnalyses::ReadFromStores(c.capture, c.window);
        }
        EXPECT_EQ(FramesOfEveryList(analyses), expected);
    }
    const OdxCaptureAnalyses first = OdxCaptureAnalyses::ReadFromStores(ofFirstClient, 75);
    ASSERT_EQ(first.sharpness.size(), 6u);
    EXPECT_EQ(first.sharpness.back().result.globalSharpness, 7.0f);
}

TEST_F(CaptureRatingTest, NewestEntriesKeepTheLastOnesInOrder)
{
    const std::vector<SobelSharpnessInfo> entries = {{5, 1.0f}, {2, 2.0f}, {9, 3.0f}};
    struct Case {
        uint32_t count;
        std::vector<uint32_t> frames;
    };
    const std::vector<Case> cases = {{0, {}}, {2, {2, 9}}, {3, {5, 2, 9}}, {80, {5, 2, 9}}};
    for (const Case& c : cases) {
        std::vector<uint32_t> frames;
        for (const SobelSharpnessInfo& entry : NewestEntries(entries, c.count)) {
            frames.push_back(entry.frameNumber);
        }
        EXPECT_EQ(frames, c.frames) << c.count;
    }
}

// The sampled grid follows the interval and stops at the last frame; a negative last
// frame samples nothing.
TEST_F(CaptureRatingTest, TheSampledGridFollowsTheInterval)
{
    struct Case {
        int32_t lastFrame;
        int32_t interval;
        Frames sampled;
    };
    const std::vector<Case> cases = {
        {9, 3, {0, 3, 6, 9}}, {10, 4, {0, 4, 8}}, {0, 3, {0}}, {-1, 3, {}}, {2, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        OdxRatingOptions options;
        options.lastFrame = c.lastFrame;
        options.frameInterval = c.interval;
        options.sampledFrames = {7, 7};
        options.LayOutSampledGrid();
        EXPECT_EQ(options.sampledFrames, c.sampled) << c.lastFrame << " / " << c.interval;
        EXPECT_EQ(options.frameCount, static_cast<int32_t>(c.sampled.size()));
    }
}

}  // namespace
}  // namespace testing
}  // namespace norvi
