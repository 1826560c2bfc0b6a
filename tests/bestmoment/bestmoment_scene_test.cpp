#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bestmoment/bestmoment_test_support.h"

namespace norvi {
namespace testing {
namespace {

using Frames = std::vector<int32_t>;
using Boxes = std::vector<DetectionBox>;
using FaceList = std::vector<vq::aiFSResult>;
using P = PoseEstimationResult;

constexpr int32_t kLastFrame = 74;
constexpr int32_t kSampled = 25;  // 0, 3, ..., 72

// A face of side `side` whose box starts at x = left.
vq::aiFSResult SquareFace(float left, float side, float age = 30.0f)
{
    return Face(left, 0.2f, left + side, 0.2f + side, age);
}

// A person box 0.1 wide and `height` high.
DetectionBox Person(float left, float top, float height = 0.4f)
{
    return Box(left, top, left + 0.1f, top + height);
}

class BestMomentSceneTest : public BestMomentTest {
protected:
    void SetUp() override
    {
        BestMomentTest::SetUp();
        AI_Log_SetLevel(kTag, 0);
        algo_->lastFrameNumber_.Set(kLastFrame);
        algo_->frameInterval_ = 3;
    }

    // One history element per sampled frame i (frame 3 i).
    static void StoreFaces(const std::function<FaceList(int32_t)>& faces)
    {
        for (int32_t i = 0; i < kSampled; ++i) {
            FaceStoryStore::GetInstance().SetInfo(faces(i), static_cast<uint32_t>(3 * i));
        }
    }
    static void StoreActions(int32_t type)
    {
        for (int32_t i = 0; i < kSampled; ++i) {
            ActionDetectionStore::GetInstance().SetInfo(ActionDetectionResult{type, 0.9f},
                                                        static_cast<uint32_t>(3 * i));
        }
    }
    // Person boxes for every frame 0 .. 74, as the object detection stores them.
    static void StorePersons(const std::function<Boxes(int32_t)>& boxes)
    {
        for (int32_t f = 0; f <= kLastFrame; ++f) {
            ObjectDetectionStore::GetInstance().SetInfo(boxes(f), static_cast<uint32_t>(f));
        }
    }
    // One person that steps 0.1 sideways and back from one sampled frame to the next.
    static void StoreWalker()
    {
        StorePersons([](int32_t f) { return Boxes{Person(0.3f + 0.1f * static_cast<float>((f / 3) % 2), 0.3f)}; });
    }
    // Two persons, both in 60 % of the frames, rising by a third of their height (0.1 of
    // 0.3) from one frame to the next; the other frames show only the first.
    static void StoreJumpers()
    {
        StorePersons([](int32_t f) {
            const float top = (f % 2 == 0) ? 0.3f : 0.4f;
            Boxes boxes = {Person(0.2f, top, 0.3f)};
            if (f % 5 < 3) {
                boxes.push_back(Person(0.6f, top, 0.3f));
            }
            return boxes;
        });
    }

    BestMomentResult Recommend()
    {
        BestMomentResult result;
        EXPECT_EQ(algo_->GetRecommendFrameNumber(result), 0);
        EXPECT_TRUE(log_->Contains(0, kTag, "Enter."));
        return result;
    }

    bool Logged(const std::string& message) const { return log_->Contains(0, kTag, message); }
    bool LoggedWithPrefix(const std::string& prefix) const
    {
        for (const LogRecord& record : log_->Records()) {
            if (record.tag == kTag && record.message.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // The rating paths a capture can take, by the line each logs first.
    static const std::vector<std::string>& PathLines()
    {
        static const std::vector<std::string> lines = {
            "Start GetFireWorkRateResult.", "Enter non support mode.",   "Enter single face mode.",
            "Enter multiple face mode.",    "Enter multiple jump mode.", "Enter multiple motion mode.",
            "Enter Action Mode.",
        };
        return lines;
    }
    // Exactly one path ran, the expected one.
    void ExpectPath(const std::string& path) const
    {
        for (const std::string& line : PathLines()) {
            EXPECT_EQ(Logged(line), line == path) << line;
        }
    }
    std::vector<SceneRecognitionInfo> Scenes(const std::vector<std::vector<SceneLabel>>& labels)
    {
        std::vector<SceneRecognitionInfo> scenes;
        for (size_t f = 0; f < labels.size(); ++f) {
            scenes.push_back({static_cast<uint32_t>(f), labels[f]});
        }
        return scenes;
    }
};

TEST_F(BestMomentSceneTest, FireworksNeedHalfOfTheFramesWithAConfidentLabel)
{
    const SceneLabel fireworks{"FIREWORKS", 13, 600};
    const SceneLabel doubtful{"FIREWORKS", 13, 599};
    const SceneLabel night{"NIGHT", 8, 900};
    struct Case {
        std::vector<std::vector<SceneLabel>> labels;
        bool firework;
        const char* ratio;
    };
    const std::vector<Case> cases = {
        {{{night, fireworks}, {night}, {fireworks}, {}}, true, "fireworkFrameRatio: 0.500000."},
        {{{night, doubtful}, {night}, {doubtful}, {}}, false, "fireworkFrameRatio: 0.000000."},
        {{{fireworks}, {night}, {night}}, false, "fireworkFrameRatio: 0.333333."},
        // Only the first five labels of a frame are looked at.
        {{{night, night, night, night, night, fireworks}, {fireworks}}, true, "fireworkFrameRatio: 0.500000."},
        {{{night, night, night, night, night, fireworks}, {night}}, false, "fireworkFrameRatio: 0.000000."},
        {{{SceneLabel{"fireworks", 13, 900}}}, false, "fireworkFrameRatio: 0.000000."},
    };
    for (const Case& c : cases) {
        log_->Clear();
        EXPECT_EQ(algo_->IsFireworkMode(Scenes(c.labels)), c.firework) << c.ratio;
        EXPECT_TRUE(Logged(c.ratio)) << c.ratio;
    }
    log_->Clear();
    EXPECT_FALSE(algo_->IsFireworkMode({}));
    EXPECT_TRUE(log_->Records().empty());
}

TEST_F(BestMomentSceneTest, ChildAndLargeFacesNeedMoreThanHalfOfTheSampledFrames)
{
    algo_->frameCount_ = kSampled;
    struct Case {
        int32_t matching;  // frames with a child (or large) main face
        bool holds;
        const char* line;
    };
    for (const Case& c : std::vector<Case>{{13, true, "IsChildFace True: 0.520000."}, {12, false, nullptr}}) {
        log_->Clear();
        FaceList faces;
        for (int32_t i = 0; i < kSampled; ++i) {
            faces.push_back(SquareFace(0.4f, 0.1f, i < c.matching ? 8.0f : 30.0f));
        }
        faces.back().score = 0.0f;  // a child without a face score is nobody
        faces.back().age = 3.0f;
        EXPECT_EQ(algo_->IsChildFace(faces), c.holds) << c.matching;
        EXPECT_EQ(LoggedWithPrefix("IsChildFace True"), c.holds);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
    for (const Case& c : std::vector<Case>{{13, true, "IsLargeFace True: 0.520000."}, {12, false, nullptr}}) {
        log_->Clear();
        FaceList faces;
        for (int32_t i = 0; i < kSampled; ++i) {
            faces.push_back(SquareFace(0.4f, i < c.matching ? 0.2f : 0.15f));  // areas 0.04 and 0.0225
        }
        EXPECT_EQ(algo_->IsLargeFace(faces), c.holds) << c.matching;
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
    algo_->frameCount_ = 0;
    EXPECT_FALSE(algo_->IsChildFace({}));
    EXPECT_FALSE(algo_->IsLargeFace({}));
}

TEST_F(BestMomentSceneTest, NobodyInThePictureIsNonSupport)
{
    const std::vector<FaceStoryInfo> tinyFaces = {{0, {SquareFace(0.4f, 0.03f)}}, {3, {}}};  // area 0.0009
    const std::vector<OdxObjectDetectionInfo> shortPersons = {{0, {Person(0.4f, 0.5f, 0.14f)}}, {3, {}}};
    EXPECT_TRUE(algo_->IsNonSupportMode(tinyFaces, shortPersons));
    EXPECT_TRUE(Logged("IsNonSupportMode true."));

    log_->Clear();
    const std::vector<FaceStoryInfo> face = {{0, {}}, {3, {SquareFace(0.4f, 0.04f)}}};  // area 0.0016
    EXPECT_FALSE(algo_->IsNonSupportMode(face, shortPersons));
    const std::vector<OdxObjectDetectionInfo> tall = {{0, {}}, {3, {Box(0.4f, 0.7f, 0.5f, 0.55f)}}};  // 0.15 high
    EXPECT_FALSE(algo_->IsNonSupportMode(tinyFaces, tall));
    EXPECT_FALSE(Logged("IsNonSupportMode true."));
}

// Two faces in the middle band that stay put (or move a little) from frame to frame.
TEST_F(BestMomentSceneTest, AStillGroupShowsTheSameCentredFacesInMostFrames)
{
    struct Case {
        const char* name;
        float stepX;         // per sampled frame
        int32_t groupFrames; // frames 0 .. groupFrames - 1 show the pair, the others one face
        bool still;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"standing", 0.0f, 25, true, "IsMultipleFace: 0.960000, 0.000000."},
        {"swaying", 0.0078125f, 25, true, "IsMultipleFace: 0.960000, 0.007812."},
        {"walking", 0.03125f, 25, false, "IsMultipleFace: 0.960000, 0.031250."},
        {"group in 14 frames", 0.0f, 14, true, "IsMultipleFace: 0.520000, 0.000000."},
        {"group in 13 frames", 0.0f, 13, false, "IsMultipleFace: 0.480000, 0.000000."},
    };
    algo_->SetSampledCapture(kLastFrame, 3);
    for (const Case& c : cases) {
        log_->Clear();
        std::vector<FaceStoryInfo> faces;
        for (int32_t i = 0; i < kSampled; ++i) {
            const float shift = (i % 2 == 0) ? 0.0f : c.stepX;
            FaceList list = {SquareFace(0.5f + shift, 0.0625f)};
            if (i < c.groupFrames) {
                list.push_back(SquareFace(0.25f + shift, 0.125f));  // listed right to left
            }
            list.push_back(SquareFace(0.9f, 0.0625f));  // centre 0.93125: not in the group
            faces.push_back({static_cast<uint32_t>(3 * i), list});
        }
        EXPECT_EQ(algo_->IsMultipleFaceMode(faces), c.still) << c.name;
        EXPECT_TRUE(Logged(c.line)) << c.name << ": " << c.line;
        EXPECT_TRUE(Logged("frameIdx: 0, facecnt: " + std::to_string(c.groupFrames > 0 ? 2 : 1) + "."));
    }
}

TEST_F(BestMomentSceneTest, SimilarFacesAndSeveralPersonsNeedMoreThanHalfOfTheFrames)
{
    algo_->SetSampledCapture(kLastFrame, 3);
    struct Case {
        FaceList group;
        bool similar;
    };
    const std::vector<Case> cases = {
        {{SquareFace(0.2f, 0.1f), SquareFace(0.5f, 0.08f)}, true},                           // 0.01, 0.0064
        {{SquareFace(0.2f, 0.1f), SquareFace(0.5f, 0.06f)}, false},                          // 0.01, 0.0036
        {{SquareFace(0.2f, 0.1f), SquareFace(0.5f, 0.06f), SquareFace(0.6f, 0.09f)}, true},  // largest two
        {{SquareFace(0.2f, 0.1f), SquareFace(0.92f, 0.08f)}, false},                         // one off the band
    };
    for (const Case& c : cases) {
        for (int32_t withGroup : {13, 12}) {
            std::vector<FaceStoryInfo> faces;
            for (int32_t i = 0; i < kSampled; ++i) {
                faces.push_back({static_cast<uint32_t>(3 * i), i < withGroup ? c.group : FaceList{c.group[0]}});
            }
            EXPECT_EQ(algo_->IsMultipleFace(faces), c.similar && withGroup == 13)
                << c.group.size() << " faces in " << withGroup << " frames";
        }
    }
    for (int32_t withPair : {13, 12}) {
        std::vector<OdxObjectDetectionInfo> objects;
        for (int32_t i = 0; i < kSampled; ++i) {
            Boxes boxes = {Person(0.3f, 0.3f), Person(0.0f, 0.3f)};  // centre 0.05: off the band
            if (i < withPair) {
                boxes.push_back(Person(0.8f, 0.3f));  // centre 0.85
            }
            objects.push_back({static_cast<uint32_t>(3 * i), boxes});
        }
        EXPECT_EQ(algo_->IsMultiplePerson(objects), withPair == 13) << withPair;
    }
    EXPECT_TRUE(Logged("Enter."));
}

// Frames 0 -> 1: both persons move by (0.125, 0.0625) (each frame lists them right to
// left); 1 -> 2: only one person is left, paired with the leftmost of frame 1, 0.25 to its
// right. Sum 0.4375 over 3 frames.
TEST_F(BestMomentSceneTest, PersonMotionPairsPersonsFromLeftToRight)
{
    algo_->SetSampledCapture(6, 3);
    const std::vector<OdxObjectDetectionInfo> objects = {
        {0, {Box(0.5f, 0.25f, 0.75f, 0.75f), Box(0.0625f, 0.25f, 0.25f, 0.75f)}},
        {3, {Box(0.625f, 0.3125f, 0.875f, 0.8125f), Box(0.1875f, 0.3125f, 0.375f, 0.8125f)}},
        {6, {Box(0.4375f, 0.3125f, 0.625f, 0.8125f)}},
    };
    EXPECT_FLOAT_EQ(algo_->GetPersonMotion(objects), 0.4375f / 3.0f);
    const std::vector<OdxObjectDetectionInfo> nobody = {{0, {}}, {3, objects[1].result}, {6, {}}};
    EXPECT_EQ(algo_->GetPersonMotion(nobody), 0.0f);
    // A garbage box spoils only the pairs it takes part in.
    std::vector<OdxObjectDetectionInfo> garbage = objects;
    garbage[0].result[0].left = std::numeric_limits<float>::quiet_NaN();
    garbage[0].result[1].right = std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ(algo_->GetPersonMotion(garbage), 0.25f / 3.0f);
    algo_->SetSampledCapture(2, 3);  // one sampled frame
    EXPECT_EQ(algo_->GetPersonMotion(objects), 0.0f);
}

// Torso 0.5 long; the second pose is the first moved by 0.0625 to the right.
TEST_F(BestMomentSceneTest, PoseDifferenceIsTheMeanKeyPointShiftPerTorsoLength)
{
    const PoseEstimationResult a = PoseWith({{P::neck, {0.5f, 0.25f}},
                                             {P::rightHip, {0.375f, 0.75f}},
                                             {P::leftHip, {0.625f, 0.75f}},
                                             {P::head, {0.5f, 0.125f}}});
    PoseEstimationResult b = a;
    for (auto& point : b.points) {
        if (point.x != 0.0f) {
            point.x += 0.0625f;
        }
    }
    EXPECT_FLOAT_EQ(algo_->GetPoseDiff(a, b), 0.125f);
    PoseEstimationResult partial = b;
    partial.points[P::head].y = 0.0f;  // not counted
    partial.points[P::neck] = {0.75f, 0.25f};
    EXPECT_FLOAT_EQ(algo_->GetPoseDiff(a, partial), (0.25f + 0.0625f + 0.0625f) / (0.5f * 3.0f));
    PoseEstimationResult noTorso = a;
    noTorso.points[P::leftHip] = {0.0f, 0.0f};
    EXPECT_EQ(algo_->GetPoseDiff(noTorso, b), 0.0f);
    EXPECT_EQ(algo_->GetPoseDiff(a, PoseEstimationResult{}), 0.0f);

    EXPECT_FLOAT_EQ(algo_->GetPoseVariance({a, b, a}), 0.125f);
    EXPECT_FLOAT_EQ(algo_->GetPoseVariance({a, b, noTorso, a}), (0.125f + 0.125f + 0.0f) / 3.0f);
    EXPECT_EQ(algo_->GetPoseVariance({a}), 0.0f);
    EXPECT_EQ(algo_->GetPoseVariance({}), 0.0f);
}

TEST_F(BestMomentSceneTest, SeveralPersonsJumpWhenEachRisesByAQuarterOfItsHeight)
{
    struct Case {
        const char* name;
        std::vector<Boxes> frames;
        bool jumping;
    };
    const Boxes low = {Person(0.2f, 0.4f, 0.3f), Person(0.6f, 0.4f, 0.3f)};
    const Boxes high = {Person(0.2f, 0.3f, 0.3f), Person(0.6f, 0.3f, 0.3f)};
    const Boxes oneHigh = {Person(0.2f, 0.3f, 0.3f), Person(0.6f, 0.4f, 0.3f)};
    const Boxes halfRise = {Person(0.2f, 0.35f, 0.3f), Person(0.6f, 0.35f, 0.3f)};  // 0.05 of 0.3
    const Boxes single = {Person(0.4f, 0.1f, 0.3f)};
    const Boxes three = {Person(0.1f, 0.3f, 0.3f), Person(0.4f, 0.3f, 0.3f), Person(0.7f, 0.3f, 0.3f)};
    const Boxes crowd(11, Person(0.4f, 0.0f, 0.3f));
    const std::vector<Case> cases = {
        {"both rise by a third", {low, high, low, single}, true},
        {"one of them stays", {low, oneHigh, low, oneHigh}, false},
        {"a sixth is too little", {low, halfRise, low}, false},
        {"regular frames below half", {low, high, single, Boxes{}, three}, false},
        {"ties of the usual count keep the smaller", {low, high, single, single}, false},
        {"crowds of eleven are not counted", {crowd, low, crowd, high, low}, true},
        {"but they dilute the regular frames", {low, high, low, crowd, crowd, crowd, crowd}, false},
        {"one person", {single, single}, false},
        {"nothing stored", {}, false},
    };
    for (const Case& c : cases) {
        ObjectDetectionStore::GetInstance().Clear();
        for (size_t f = 0; f < c.frames.size(); ++f) {
            ObjectDetectionStore::GetInstance().SetInfo(c.frames[f], static_cast<uint32_t>(f));
        }
        algo_->lastFrameNumber_.Set(static_cast<int32_t>(c.frames.size()) - 1);
        EXPECT_EQ(algo_->IsMultipleJumping(), c.jumping) << c.name;
    }
    EXPECT_TRUE(Logged("FrameNumber: 1, Object: 0.200000-0.300000-0.300000-0.600000."));
}

// ---- The decision, from filled history stores ----

TEST_F(BestMomentSceneTest, FireworkCapturesAreRatedBySharpness)
{
    for (uint32_t f = 0; f < 4; ++f) {
        const int32_t confidence = f % 2 == 0 ? 600 : 100;
        SceneRecognitionStore::GetInstance().SetInfo(
            {SceneLabel{"NIGHT", 8, 900}, SceneLabel{"FIREWORKS", 13, confidence}}, f);
    }
    for (uint32_t f = 0; f <= static_cast<uint32_t>(kLastFrame); ++f) {
        SobelSharpnessStore::GetInstance().SetInfo(f == 40 ? 9.0f : 1.0f, f);
    }
    StoreWalker();
    const BestMomentResult result = Recommend();
    EXPECT_TRUE(Logged("fireworkFrameRatio: 0.500000."));
    ExpectPath("Start GetFireWorkRateResult.");
    // 37, 40 and 43; nobody's sharpness can be measured around them, so they stay.
    EXPECT_EQ(result.bestFrames, (Frames{37, 40, 43}));
}

TEST_F(BestMomentSceneTest, FireworksBelowTheConfidenceAreNotAFireworkCapture)
{
    for (uint32_t f = 0; f < 4; ++f) {
        SceneRecognitionStore::GetInstance().SetInfo({SceneLabel{"FIREWORKS", 13, 599}}, f);
    }
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{5.0f, 0.0f}, 20);
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{4.0f, 0.0f}, 50);
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{3.0f, 0.0f}, 10);
    const BestMomentResult result = Recommend();
    EXPECT_TRUE(Logged("fireworkFrameRatio: 0.000000."));
    EXPECT_TRUE(Logged("IsNonSupportMode true."));
    ExpectPath("Enter non support mode.");
    EXPECT_EQ(result.bestFrames, (Frames{20, 50, 10}));
}

TEST_F(BestMomentSceneTest, AChildInMostFramesMakesAFaceCaptureWhateverTheAction)
{
    for (int32_t children : {13, 12}) {
        SCOPED_TRACE(children);
        ClearAllStatInfo();
        log_->Clear();
        StoreFaces([children](int32_t i) { return FaceList{SquareFace(0.4f, 0.1f, i < children ? 8.0f : 30.0f)}; });
        StoreActions(BM_ACTION_JUMP_UP);
        StoreWalker();
        Recommend();
        EXPECT_TRUE(Logged("Main Action: 1, Main Emotion: 0, Pose Variance: 0.000000, Person Motion: 0.096000."));
        EXPECT_EQ(Logged("IsChildFace True: 0.520000."), children == 13);
        ExpectPath(children == 13 ? "Enter single face mode." : "Enter Action Mode.");
    }
}

TEST_F(BestMomentSceneTest, LargeFacesMakeAFaceCaptureWhateverTheAction)
{
    StoreFaces([](int32_t i) { return FaceList{SquareFace(0.4f, i < 13 ? 0.2f : 0.1f)}; });
    StoreActions(BM_ACTION_JUMP_UP);
    StoreWalker();
    const BestMomentResult result = Recommend();
    EXPECT_FALSE(LoggedWithPrefix("IsChildFace True"));
    EXPECT_TRUE(Logged("IsLargeFace True: 0.520000."));
    ExpectPath("Enter single face mode.");
    // The faces have no landmark scores: every one counts as occluded and rates 0, so the
    // face path recommends nothing (the run control then falls back to sharpness), and
    // the jump is not rated either.
    EXPECT_TRUE(result.bestFrames.empty());
    EXPECT_FALSE(Logged("Enter Action Mode."));
}

// Two centred faces of different sizes that do not move, while the person walks.
TEST_F(BestMomentSceneTest, AStillGroupWithoutARatedActionIsAFaceCapture)
{
    for (float faceStep : {0.0f, 0.05f}) {
        SCOPED_TRACE(faceStep);
        ClearAllStatInfo();
        log_->Clear();
        StoreFaces([faceStep](int32_t i) {
            const float shift = (i % 2 == 0) ? 0.0f : faceStep;
            return FaceList{SquareFace(0.3f + shift, 0.1f), SquareFace(0.6f + shift, 0.05f)};
        });
        StoreWalker();
        Recommend();
        EXPECT_TRUE(LoggedWithPrefix("Main Action: 0, Main Emotion: 0, Pose Variance: 0.000000, Person Motion: 0.09"));
        EXPECT_EQ(Logged("IsMultipleFace: 0.960000, 0.000000."), faceStep == 0.0f);
        ExpectPath(faceStep == 0.0f ? "Enter single face mode." : "Enter Action Mode.");
    }
}

TEST_F(BestMomentSceneTest, ASimilarGroupOfFacesIsRatedAsAGroup)
{
    StoreFaces([](int32_t) {
        return FaceList{SquareFace(0.2f, 0.1f), SquareFace(0.45f, 0.09f), SquareFace(0.7f, 0.1f)};
    });
    const BestMomentResult result = Recommend();
    EXPECT_TRUE(Logged("IsMultipleFace: 0.960000, 0.000000."));
    ExpectPath("Enter multiple face mode.");
    // Faces without landmark scores count as occluded.
    EXPECT_TRUE(
        Logged("frameNumber: 0, mClose: 0, mOcclude: 1, rate0: 10.000000, rate1: 10.000000, rate2: 10.000000."));
    EXPECT_FALSE(result.bestFrames.empty());
}

// Nobody moves and the main action has no rater: the still person's face is rated.
TEST_F(BestMomentSceneTest, AStillCaptureWithoutARatedActionIsAFaceCapture)
{
    StoreFaces([](int32_t) { return FaceList{SquareFace(0.4f, 0.1f)}; });
    StorePersons([](int32_t) { return Boxes{Person(0.4f, 0.3f)}; });
    StoreActions(3);  // a class without a rater
    const BestMomentResult result = Recommend();
    EXPECT_TRUE(Logged("Main Action: 3, Main Emotion: 0, Pose Variance: 0.000000, Person Motion: 0.000000."));
    ExpectPath("Enter single face mode.");
    // Faces without landmark scores rate 0 (occluded): nothing is recommended by the face.
    EXPECT_TRUE(result.bestFrames.empty());
}

TEST_F(BestMomentSceneTest, PersonsJumpingTogetherAreRatedAsAJump)
{
    struct Case {
        int32_t action;  // -1: none stored
        const char* path;
        Frames frames;
    };
    // Jumping together, the persons are up in the even frames; the first of those that show
    // both persons (the usual count) are 0, 2 and 6 (frame 4 shows one). The split jump is
    // rated by the actions rater on the sampled frames, which all rate alike: 0, 3, 6.
    for (const Case& c : std::vector<Case>{{BM_ACTION_JUMP_UP, "Enter multiple jump mode.", {0, 2, 6}},
                                           {-1, "Enter multiple jump mode.", {0, 2, 6}},
                                           {BM_ACTION_JUMP_SPLIT, "Enter Action Mode.", {0, 3, 6}}}) {
        SCOPED_TRACE(c.action);
        ClearAllStatInfo();
        log_->Clear();
        StoreJumpers();
        if (c.action >= 0) {
            StoreActions(c.action);
        }
        const BestMomentResult result = Recommend();
        ExpectPath(c.path);
        EXPECT_EQ(result.bestFrames, c.frames);
    }
}

// Two persons in the middle, walking side by side without jumping.
TEST_F(BestMomentSceneTest, SeveralPersonsMovingAreRatedByTheirBoxes)
{
    StorePersons([](int32_t f) {
        const float shift = 0.1f * static_cast<float>((f / 3) % 2);
        return Boxes{Person(0.2f + shift, 0.3f), Person(0.5f + shift, 0.3f)};
    });
    const BestMomentResult result = Recommend();
    EXPECT_TRUE(Logged("Main Action: 0, Main Emotion: 0, Pose Variance: 0.000000, Person Motion: 0.096000."));
    ExpectPath("Enter multiple motion mode.");
    // Both persons keep their size and height in every frame: the frames rate alike and
    // the first sampled ones are taken.
    EXPECT_EQ(result.bestFrames, (Frames{0, 3, 6}));
    EXPECT_TRUE(Logged("FrameNumber: 3, PersonCnt: 2, heightHeadMax: 0.700000, widthMax: 0.100000, heightHeadAvg: "
                       "0.700000."));
}

TEST_F(BestMomentSceneTest, OnePersonInActionIsRatedByTheActionsRater)
{
    StoreWalker();
    StoreActions(BM_ACTION_RUNNING);
    Recommend();
    ExpectPath("Enter Action Mode.");
    // Only the window of the running segment keeps the action: the first three frames.
    EXPECT_EQ(log_->Count(0, kTag, "Start RateActionRunning."), 3u);
}

// One person walking, no rated action: every frame goes to the general rater.
TEST_F(BestMomentSceneTest, OneMovingPersonWithoutARatedActionGetsTheGeneralRating)
{
    StoreWalker();
    for (int32_t i = 0; i < kSampled; ++i) {
        PoseEstimationStore::GetInstance().SetInfo(
            {PoseWith({{P::neck, {0.5f, 0.25f + 0.01f * static_cast<float>(i)}}})}, static_cast<uint32_t>(3 * i));
    }
    const BestMomentResult result = Recommend();
    ExpectPath("Enter Action Mode.");
    EXPECT_FALSE(Logged("Start RateActionRunning."));
    // The general rater favours the highest neck: sampled frame 0, refined within frame 0 .. 1.
    ASSERT_FALSE(result.bestFrames.empty());
    EXPECT_EQ(result.bestFrames.front(), 0);
    EXPECT_TRUE(Logged("mFrameNumber: 0, rate0: 0.375000, rate1: 0.000000, rate2: 0.000000."));
}

// Each threshold of the decision, with a capture just below it and one just above it; the
// rest of the capture is set so that this threshold alone decides the path.
TEST_F(BestMomentSceneTest, EachThresholdSplitsCapturesEitherSideOfIt)
{
    // One person 0.4 tall stepping `step` sideways and back from one sampled frame to the
    // next: 24 steps over 25 sampled frames, so the motion is 0.96 * step.
    const auto walker = [](float step) {
        return [step](int32_t f) { return Boxes{Person(0.3f + step * static_cast<float>((f / 3) % 2), 0.3f)}; };
    };
    // A torso 0.5 long (neck, hips, head), moved by `shift` in every other sampled frame:
    // the pose variance is shift / 0.5.
    const auto swayingPoses = [](float shift) {
        for (int32_t i = 0; i < kSampled; ++i) {
            const float x = (i % 2 == 0) ? 0.0f : shift;
            PoseEstimationStore::GetInstance().SetInfo({PoseWith({{P::neck, {0.5f + x, 0.25f}},
                                                                  {P::rightHip, {0.375f + x, 0.75f}},
                                                                  {P::leftHip, {0.625f + x, 0.75f}},
                                                                  {P::head, {0.5f + x, 0.125f}}})},
                                                       static_cast<uint32_t>(3 * i));
        }
    };
    // Two centred faces of different sizes moving by `step` in every other sampled frame.
    const auto group = [](float step) {
        StoreFaces([step](int32_t i) {
            const float shift = (i % 2 == 0) ? 0.0f : step;
            return FaceList{SquareFace(0.3f + shift, 0.1f), SquareFace(0.6f + shift, 0.05f)};
        });
    };
    // One face 0.2 wide and `height` high in every sampled frame.
    const auto faceOfArea = [](float height) {
        StoreFaces([height](int32_t) { return FaceList{Face(0.4f, 0.2f, 0.6f, 0.2f + height)}; });
    };
    // A person whose box is centred at `centre` stands still while another one walks
    // through the middle (0.45 and 0.65).
    const auto bystander = [](float centre) {
        StorePersons([centre](int32_t f) {
            return Boxes{Box(centre - 0.05f, 0.3f, centre + 0.05f, 0.7f),
                         Person(0.4f + 0.2f * static_cast<float>((f / 3) % 2), 0.3f)};
        });
    };
    // Two persons 0.4 tall whose tops go from 0.4 up by `rise` every other frame.
    const auto jumpers = [](float rise) {
        StorePersons([rise](int32_t f) {
            const float top = (f % 2 == 0) ? 0.4f : 0.4f - rise;
            return Boxes{Person(0.2f, top), Person(0.6f, top)};
        });
    };
    struct Case {
        const char* what;
        std::function<void()> capture;
        const char* path;
    };
    const Case cases[] = {
        // person motion 0.06, nobody's pose changes and no rated action
        {"motion 0.0581", [&] { StorePersons(walker(0.0605f)); }, "Enter single face mode."},
        {"motion 0.0619", [&] { StorePersons(walker(0.0645f)); }, "Enter Action Mode."},
        // pose variance 0.08, nobody walks
        {"pose variance 0.078", [&] { StorePersons(walker(0.0f)); swayingPoses(0.039f); }, "Enter single face mode."},
        {"pose variance 0.082", [&] { StorePersons(walker(0.0f)); swayingPoses(0.041f); }, "Enter Action Mode."},
        // movement of a still group 0.02, while a person walks
        {"group moving 0.0195", [&] { StorePersons(walker(0.1f)); group(0.0195f); }, "Enter single face mode."},
        {"group moving 0.0205", [&] { StorePersons(walker(0.1f)); group(0.0205f); }, "Enter Action Mode."},
        // large face 0.025, while a person walks
        {"face area 0.0252", [&] { StorePersons(walker(0.1f)); faceOfArea(0.126f); }, "Enter single face mode."},
        {"face area 0.0248", [&] { StorePersons(walker(0.1f)); faceOfArea(0.124f); }, "Enter Action Mode."},
        // persons centred within 0.1 .. 0.9 of the width
        {"bystander at 0.105", [&] { bystander(0.105f); }, "Enter multiple motion mode."},
        {"bystander at 0.095", [&] { bystander(0.095f); }, "Enter Action Mode."},
        {"bystander at 0.895", [&] { bystander(0.895f); }, "Enter multiple motion mode."},
        {"bystander at 0.905", [&] { bystander(0.905f); }, "Enter Action Mode."},
        // persons jumping together rise by a quarter of their height
        {"rising by 0.26 of the height", [&] { jumpers(0.104f); }, "Enter multiple jump mode."},
        {"rising by 0.24 of the height", [&] { jumpers(0.096f); }, "Enter multiple motion mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearAllStatInfo();
        log_->Clear();
        c.capture();
        Recommend();
        ExpectPath(c.path);
    }
}

TEST_F(BestMomentSceneTest, TheSampledFramesFollowTheIntervalOfTheCapture)
{
    algo_->frameNumbers_ = {0, 3, 6};  // left by a capture that was not delivered
    algo_->frameInterval_ = 4;
    Recommend();
    EXPECT_EQ(algo_->frameCount_, 19);
    ASSERT_EQ(algo_->frameNumbers_.size(), 19u);
    EXPECT_EQ(algo_->frameNumbers_[1], 4);
    EXPECT_EQ(algo_->frameNumbers_.back(), 72);

    algo_->lastFrameNumber_.Set(-7);
    Recommend();
    EXPECT_EQ(algo_->frameCount_, 0);
    EXPECT_TRUE(algo_->frameNumbers_.empty());
}

}  // namespace
}  // namespace testing
}  // namespace norvi
