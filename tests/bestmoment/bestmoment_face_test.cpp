#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bestmoment/bestmoment_test_support.h"

namespace norvi {
namespace testing {
namespace {

using Algo = OdxBestMomentAlgo;
using Emotions = std::vector<BestMomemtEmotionType>;

// Eyes 0.25 apart, each open by 0.0625; mouth 0.125 wide and open by 0.0625. So
// P = 0.1875, M = 0.0625, W = 0.125 and Q = 0.125.
constexpr FaceShape kOpenFace{0.25f, 0.0625f, 0.0625f, 0.125f, 0.0625f};
// Eyes 0.25 apart and open by 0.0375 each, mouth 0.15 wide and open by 0.05: the eyes and
// the mouth width weigh differently (Q = 0.075, W = 0.15, P = 0.2, M = 0.1).
constexpr FaceShape kWideMouthFace{0.25f, 0.0375f, 0.0375f, 0.15f, 0.05f};

vq::aiFSResult MeasuredFace(const FaceShape& shape = kOpenFace, float age = 30.0f)
{
    return ShapedFace(shape, 0.4f, 0.3f, 0.6f, 0.5f, age);
}

// Hides all but the first `visible` of the visibility landmarks (in list order; the
// measured pairs come first).
void ShowLandmarks(vq::aiFSResult& face, size_t visible, float seenScore = 0.9f)
{
    const std::vector<int32_t> landmarks = Algo::GetValidLandmarkSet();
    for (size_t k = 0; k < landmarks.size(); ++k) {
        face.landmarkScores[landmarks[k]] = k < visible ? seenScore : 0.59f;
    }
}

void ExpectRates(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& name)
{
    ASSERT_EQ(actual.size(), 3u) << name;
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(actual[c], expected[c], 1e-6f) << name << ", rate" << c;
    }
}

class BestMomentFaceTest : public BestMomentTest {
protected:
    // A frame per face list at the sampled frames 0, 3, ...
    std::vector<FaceStoryInfo> SampledFaces(const std::vector<std::vector<vq::aiFSResult>>& lists)
    {
        std::vector<FaceStoryInfo> faces;
        for (size_t i = 0; i < lists.size(); ++i) {
            faces.push_back({static_cast<uint32_t>(3 * i), lists[i]});
        }
        algo_->SetSampledCapture(3 * (static_cast<int32_t>(lists.size()) - 1), 3);
        return faces;
    }
};

TEST_F(BestMomentFaceTest, EmotionTableMapsEachEmotionToItsRater)
{
    const std::map<BestMomemtEmotionType, EmotionRater> expected = {
        {BM_EMOTION_OTHER, &Algo::RateEmotionOther},
        {BM_EMOTION_SMILE, &Algo::RateEmotionSmile},
        {BM_EMOTION_CRY, &Algo::RateEmotionCry},
        {BM_EMOTION_SURPRISE, &Algo::RateEmotionSurprise},
    };
    EXPECT_EQ(Algo::GetEmotionFuncMap(), expected);
    EXPECT_EQ(algo_->emotionFuncMap_, expected);
    EXPECT_EQ(algo_->validLandmarks_.size(), 23u);
}

TEST_F(BestMomentFaceTest, LandmarkMeasuresOfAFrontalFace)
{
    const vq::aiFSResult face = MeasuredFace();
    EXPECT_EQ(Algo::GetFaceEyeDist(face), 0.25f);
    EXPECT_EQ(Algo::GetFaceLeftEyeOpen(face), 0.0625f);
    EXPECT_EQ(Algo::GetFaceRightEyeOpen(face), 0.0625f);
    EXPECT_EQ(Algo::GetFaceMouthDist(face), 0.125f);
    EXPECT_EQ(Algo::GetFaceMouthOpen(face), 0.0625f);

    // A pair is measured only when both landmarks score above 0.6.
    vq::aiFSResult doubtful = face;
    doubtful.landmarkScores[84] = 0.6f;
    doubtful.landmarkScores[142] = kNaN;
    EXPECT_EQ(Algo::GetFaceEyeDist(doubtful), 0.0f);
    EXPECT_EQ(Algo::GetFaceMouthOpen(doubtful), 0.0f);
    EXPECT_EQ(Algo::GetFaceMouthDist(doubtful), 0.125f);
}

// Horizontal distances are stretched back by 1 / cos of the yaw bucket; vertical ones stay.
TEST_F(BestMomentFaceTest, MeasuresAreCorrectedForTheYawBucket)
{
    struct Case {
        float yaw;
        float eyeDist;
    };
    const float kPi = 3.1415927f;
    const std::vector<Case> cases = {
        {9.9f, 0.25f},
        {-45.0f, 0.25f / std::cos(40.0f * kPi / 180.0f)},
        {60.0f, 0.25f / std::cos(60.0f * kPi / 180.0f)},
        {89.9f, 0.25f / std::cos(80.0f * kPi / 180.0f)},
        {90.0f, 0.0f},
        {95.0f, 0.0f},
        {kNaN, 0.0f},
        {kInf, 0.0f},
        {-3e38f, 0.0f},
    };
    for (const Case& c : cases) {
        vq::aiFSResult face = MeasuredFace();
        face.yaw = c.yaw;
        EXPECT_FLOAT_EQ(Algo::GetFaceEyeDist(face), c.eyeDist) << c.yaw;
        EXPECT_FLOAT_EQ(Algo::GetFaceLeftEyeOpen(face), c.eyeDist == 0.0f ? 0.0f : 0.0625f) << c.yaw;
    }
}

// A face turned by 95 degrees: no landmark measure, so every rater gives zeros.
TEST_F(BestMomentFaceTest, AFaceTurnedAwayRatesZero)
{
    for (float age : {30.0f, 5.0f}) {
        vq::aiFSResult face = MeasuredFace(kOpenFace, age);
        face.yaw = 95.0f;
        face.smileScore = 0.9f;
        for (EmotionRater rater :
             {&Algo::RateEmotionSmile, &Algo::RateEmotionCry, &Algo::RateEmotionSurprise, &Algo::RateEmotionOther}) {
            EXPECT_EQ(rater(face, algo_->validLandmarks_), (std::vector<float>{0.0f, 0.0f, 0.0f})) << age;
        }
    }
}

TEST_F(BestMomentFaceTest, VisibilityIsTheShareOfSeenLandmarksCutToATenth)
{
    struct Case {
        size_t visible;
        float visibility;
    };
    const std::vector<Case> cases = {{23, 1.0f}, {22, 0.9f}, {21, 0.9f}, {20, 0.8f}, {19, 0.8f}, {18, 0.7f}, {0, 0.0f}};
    for (const Case& c : cases) {
        vq::aiFSResult face = MeasuredFace();
        ShowLandmarks(face, c.visible, 0.6f);  // a score of 0.6 is seen
        EXPECT_FLOAT_EQ(Algo::GetFaceOcclusion(face, algo_->validLandmarks_), c.visibility) << c.visible;
    }
    const vq::aiFSResult face = MeasuredFace();
    EXPECT_EQ(Algo::GetFaceOcclusion(face, {}), 0.0f);
    EXPECT_FLOAT_EQ(Algo::GetFaceOcclusion(face, {65, 84, -1, 145, 100000}), 0.4f);  // unknown landmarks unseen
}

TEST_F(BestMomentFaceTest, EyesAreClosedWhenTheModelSaysSoAndTheyLookNarrowOrWhenTheyLookShut)
{
    struct Case {
        const char* name;
        float eyeCloseScore;
        float leftOpen;  // share of the eye distance 0.25
        float rightOpen;
        float yaw;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"confident, wide open", 0.9f, 0.2f, 0.2f, 0.0f, false},
        {"unsure, shut", 0.1f, 0.02f, 0.02f, 0.0f, true},
        {"confident, one eye narrow", 0.9f, 0.2f, 0.09f, 0.0f, true},
        {"unsure, one eye narrow", 0.5f, 0.2f, 0.09f, 0.0f, false},
        {"unsure, one eye shut only", 0.1f, 0.02f, 0.2f, 0.0f, false},
        {"confident, not measurable", 0.51f, 0.2f, 0.2f, 95.0f, true},
        {"unsure, not measurable", 0.5f, 0.0f, 0.0f, 95.0f, false},
    };
    for (const Case& c : cases) {
        vq::aiFSResult face = MeasuredFace({0.25f, c.leftOpen * 0.25f, c.rightOpen * 0.25f, 0.125f, 0.0625f});
        face.eyeCloseScore = c.eyeCloseScore;
        face.yaw = c.yaw;
        EXPECT_EQ(Algo::GetFaceEyeClose(face), c.closed) << c.name;
    }
    // The narrow-eye bound itself: an opening of exactly a tenth of the eye distance is
    // narrow, the next larger float is not. Measured vertically from y = 0, so that the
    // opening is exactly the float 0.025 and its ratio to 0.25 exactly the float 0.1.
    for (const bool atTheBound : {true, false}) {
        vq::aiFSResult face = MeasuredFace();
        face.eyeCloseScore = 0.9f;
        const float opening = atTheBound ? 0.025f : std::nextafter(0.025f, 1.0f);
        SetLandmark(face, 68, 0.3125f, 0.0f);
        SetLandmark(face, 74, 0.3125f, opening);
        EXPECT_EQ(Algo::GetFaceLeftEyeOpen(face) / Algo::GetFaceEyeDist(face),
                  atTheBound ? 0.1f : std::nextafter(0.1f, 1.0f))
            << "the measure is exact";
        EXPECT_EQ(Algo::GetFaceEyeClose(face), atTheBound) << opening;
    }
    vq::aiFSResult noEyes = MeasuredFace({0.0f, 0.0f, 0.0f, 0.125f, 0.0625f});
    noEyes.eyeCloseScore = 0.6f;
    EXPECT_TRUE(Algo::GetFaceEyeClose(noEyes));  // no eye distance: the model decides
}

TEST_F(BestMomentFaceTest, EmotionOfAFace)
{
    struct Case {
        const char* name;
        float score;
        float age;
        float smile;
        float surprise;
        float cry;
        BestMomemtEmotionType emotion;
    };
    const std::vector<Case> cases = {
        {"no face", 0.0f, 5.0f, 0.9f, 0.9f, 0.9f, BM_EMOTION_OTHER},
        {"garbage score", kNaN, 5.0f, 0.9f, 0.9f, 0.9f, BM_EMOTION_OTHER},
        {"surprised child", 0.9f, 11.9f, 0.9f, 0.71f, 0.9f, BM_EMOTION_SURPRISE},
        {"crying child", 0.9f, 5.0f, 0.9f, 0.7f, 0.71f, BM_EMOTION_CRY},
        {"smiling child", 0.9f, 5.0f, 0.71f, 0.7f, 0.7f, BM_EMOTION_SMILE},
        {"surprised adult smiles", 0.9f, 12.0f, 0.8f, 0.9f, 0.9f, BM_EMOTION_SMILE},
        {"surprised adult", 0.9f, 12.0f, 0.7f, 0.9f, 0.9f, BM_EMOTION_OTHER},
    };
    for (const Case& c : cases) {
        vq::aiFSResult face = MeasuredFace(kOpenFace, c.age);
        face.score = c.score;
        face.smileScore = c.smile;
        face.surpriseScore = c.surprise;
        face.cryScore = c.cry;
        EXPECT_EQ(Algo::GetFaceEmotion(face), c.emotion) << c.name;
    }
}

TEST_F(BestMomentFaceTest, EmotionFilterKeepsTheMainEmotionOfTheCapture)
{
    struct Case {
        Emotions emotions;
        BestMomemtEmotionType main;
        Emotions filtered;
    };
    const auto O = BM_EMOTION_OTHER;
    const auto S = BM_EMOTION_SMILE;
    const auto C = BM_EMOTION_CRY;
    const auto U = BM_EMOTION_SURPRISE;
    const std::vector<Case> cases = {
        {{O, S, S, O, C, O}, S, {O, S, S, O, S, O}},
        {{O, U, O, O}, O, {O, O, O, O}},
        {{C, U, C, U, S}, C, {C, C, C, C, C}},  // ties keep the smaller emotion
        {{O, O}, O, {O, O}},
        {{}, O, {}},
    };
    for (const Case& c : cases) {
        Emotions emotions = c.emotions;
        EXPECT_EQ(algo_->EmotionResultFilter(emotions), c.main) << ::testing::PrintToString(c.emotions);
        EXPECT_EQ(emotions, c.filtered) << ::testing::PrintToString(c.emotions);
    }
}

// P = 0.1875, M = 0.0625, W = 0.125, Q = 0.125, d = 0.25, all landmarks seen, no yaw.
TEST_F(BestMomentFaceTest, EmotionRatersWeighMouthAndEyesByAgeAndEmotion)
{
    struct Case {
        const char* name;
        EmotionRater rater;
        float age;
        std::vector<float> rates;
        FaceShape shape = kOpenFace;
    };
    const std::vector<Case> cases = {
        {"smile, adult, wide mouth", &Algo::RateEmotionSmile, 30.0f, {0.7f, 0.4f, 0.36f}, kWideMouthFace},
        {"smile, child, wide mouth", &Algo::RateEmotionSmile, 5.0f, {8.0f, 7.0f, 3.8f}, kWideMouthFace},
        {"cry, adult, wide mouth", &Algo::RateEmotionCry, 30.0f, {0.0036f, 0.007f, 0.0038f}, kWideMouthFace},
        {"cry, child, wide mouth", &Algo::RateEmotionCry, 5.0f, {5.8f, 7.0f, 8.0f}, kWideMouthFace},
        {"surprise, adult, wide mouth", &Algo::RateEmotionSurprise, 30.0f, {0.0036f, 0.006f, 0.0036f}, kWideMouthFace},
        {"surprise, child, wide mouth", &Algo::RateEmotionSurprise, 5.0f, {5.5f, 8.0f, 3.0f}, kWideMouthFace},
        {"other, adult, wide mouth", &Algo::RateEmotionOther, 30.0f, {0.0036f, 0.006f, 0.0036f}, kWideMouthFace},
        {"other, child, wide mouth", &Algo::RateEmotionOther, 5.0f, {0.36f, 0.65f, 0.37f}, kWideMouthFace},
        {"smile, adult", &Algo::RateEmotionSmile, 30.0f, {0.7f, 0.55f, 0.35f}},
        {"smile, child", &Algo::RateEmotionSmile, 5.0f, {7.5f, 7.0f, 3.0f}},
        {"cry, adult", &Algo::RateEmotionCry, 30.0f, {0.005f, 0.007f, 0.003f}},
        {"cry, child", &Algo::RateEmotionCry, 5.0f, {5.0f, 7.0f, 7.5f}},
        {"surprise, adult", &Algo::RateEmotionSurprise, 30.0f, {0.005f, 0.0065f, 0.0035f}},
        {"surprise, child", &Algo::RateEmotionSurprise, 5.0f, {6.25f, 7.5f, 5.0f}},
        {"other, adult", &Algo::RateEmotionOther, 12.0f, {0.005f, 0.0065f, 0.0035f}},
        {"other, child", &Algo::RateEmotionOther, 11.0f, {0.5f, 0.675f, 0.325f}},
    };
    for (const Case& c : cases) {
        ExpectRates(c.rater(MeasuredFace(c.shape, c.age), algo_->validLandmarks_), c.rates, c.name);
    }
}

// Closed eyes cut the adult raters (and the child's "other") to a hundredth; turning the
// head by 30 degrees (bucket 3) keeps 0.7 of the ratings that weigh the yaw; 20 of 23
// landmarks seen make 0.8 of every rating.
TEST_F(BestMomentFaceTest, ClosedEyesYawAndVisibilityScaleTheRatings)
{
    struct Case {
        const char* name;
        EmotionRater rater;
        float age;
        float closedFactor;
        float yawFactor;
    };
    const std::vector<Case> cases = {
        {"smile, adult", &Algo::RateEmotionSmile, 30.0f, 1.0f - 0.99f, 1.0f},
        {"smile, child", &Algo::RateEmotionSmile, 5.0f, 1.0f, 1.0f},
        {"cry, adult", &Algo::RateEmotionCry, 30.0f, 1.0f - 0.99f, 0.7f},
        {"cry, child", &Algo::RateEmotionCry, 5.0f, 1.0f, 1.0f},
        {"surprise, adult", &Algo::RateEmotionSurprise, 30.0f, 1.0f - 0.99f, 0.7f},
        {"surprise, child", &Algo::RateEmotionSurprise, 5.0f, 1.0f, 1.0f},
        {"other, adult", &Algo::RateEmotionOther, 30.0f, 1.0f - 0.99f, 0.7f},
        {"other, child", &Algo::RateEmotionOther, 5.0f, 1.0f - 0.99f, 0.7f},
    };
    const std::vector<int32_t>& landmarks = algo_->validLandmarks_;
    for (const Case& c : cases) {
        // Eyes open by 0.05 of their distance: closed only when the model says so.
        vq::aiFSResult open = MeasuredFace({0.25f, 0.0125f, 0.0125f, 0.125f, 0.0625f}, c.age);
        open.eyeCloseScore = 0.1f;
        vq::aiFSResult closed = open;
        closed.eyeCloseScore = 0.9f;
        ASSERT_FALSE(Algo::GetFaceEyeClose(open)) << c.name;
        ASSERT_TRUE(Algo::GetFaceEyeClose(closed)) << c.name;
        const std::vector<float> base = c.rater(open, landmarks);
        ASSERT_GT(base[0], 0.0f) << c.name;
        const std::vector<float> closedRates = c.rater(closed, landmarks);

        // Eye distance and mouth width measured vertically: the yaw leaves the measures alone.
        vq::aiFSResult upright = open;
        SetLandmark(upright, 84, 0.25f, 0.75f);
        SetLandmark(upright, 127, 0.3125f, 0.875f);
        vq::aiFSResult turned = upright;
        turned.yaw = -30.0f;
        const std::vector<float> straight = c.rater(upright, landmarks);
        const std::vector<float> yawed = c.rater(turned, landmarks);

        vq::aiFSResult hidden = open;
        ShowLandmarks(hidden, 20);
        const std::vector<float> hiddenRates = c.rater(hidden, landmarks);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(closedRates[k], base[k] * c.closedFactor, 1e-6f) << c.name << ", rate" << k;
            EXPECT_NEAR(yawed[k], straight[k] * c.yawFactor, 1e-5f) << c.name << ", rate" << k;
            EXPECT_NEAR(hiddenRates[k], base[k] * 0.8f, 1e-5f) << c.name << ", rate" << k;
        }
    }
}

// A zero eye distance, garbage landmarks, scores or yaw: every rating is a number, 0
// when nothing can be measured.
TEST_F(BestMomentFaceTest, DegenerateFacesRateZeroAndNeverNotANumber)
{
    std::vector<vq::aiFSResult> faces;
    faces.push_back(MeasuredFace({0.0f, 0.0625f, 0.0625f, 0.125f, 0.0625f}));  // eyes on one point
    vq::aiFSResult nanLandmark = MeasuredFace();
    nanLandmark.landmarks[84] = {kNaN, kNaN};
    faces.push_back(nanLandmark);
    vq::aiFSResult hugeLandmark = MeasuredFace();
    hugeLandmark.landmarks[84] = {3e38f, 0.5f};
    hugeLandmark.landmarks[65] = {-3e38f, 0.5f};
    faces.push_back(hugeLandmark);
    // Eyes a hair apart and a mouth wider than any number: the quotient overflows.
    vq::aiFSResult overflow = MeasuredFace();
    SetLandmark(overflow, 65, 0.0f, 0.5f);
    SetLandmark(overflow, 84, 1e-20f, 0.5f);
    SetLandmark(overflow, 121, -1e38f, 0.75f);
    SetLandmark(overflow, 127, 1e38f, 0.75f);
    faces.push_back(overflow);
    vq::aiFSResult nanYaw = MeasuredFace();
    nanYaw.yaw = kNaN;
    faces.push_back(nanYaw);
    vq::aiFSResult nanAge = MeasuredFace();
    nanAge.age = kNaN;
    nanAge.score = kNaN;
    faces.push_back(nanAge);
    for (size_t f = 0; f < faces.size(); ++f) {
        for (EmotionRater rater :
             {&Algo::RateEmotionSmile, &Algo::RateEmotionCry, &Algo::RateEmotionSurprise, &Algo::RateEmotionOther}) {
            for (float rate : rater(faces[f], algo_->validLandmarks_)) {
                EXPECT_TRUE(std::isfinite(rate)) << "face " << f;
            }
        }
    }
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(Algo::RateEmotionSmile(faces[f], algo_->validLandmarks_), (std::vector<float>{0.0f, 0.0f, 0.0f}))
            << "face " << f;
    }
    EXPECT_EQ(Algo::RateEmotionSmile(nanYaw, algo_->validLandmarks_), (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

TEST_F(BestMomentFaceTest, FaceLineShowsTheMeasuresOfAMeasurableFace)
{
    AI_Log_SetLevel(kTag, 0);
    vq::aiFSResult face = ShapedFace(kOpenFace, 0.25f, 0.125f, 0.5f, 0.375f, 7.0f);
    face.yaw = 5.0f;
    ShowLandmarks(face, 20);
    algo_->PrintFaceInfo(face);
    EXPECT_TRUE(log_->Contains(0, kTag,
                               "face: 0.250000-0.500000-0.125000-0.375000, age: 7.000000, yaw: 0.000000, "
                               "yawpenalty: 1.000000, eyeclose: 0, occlusion: 0.800000, eyeDist: 0.250000, "
                               "leftEyeOpen:0.062500, leftEyeOpenRatio:0.250000, rightEyeOpen: 0.062500, "
                               "rightEyeOpenRatio: 0.250000, mouthDist: 0.125000, mouthOpen: 0.062500."));
    log_->Clear();
    face.yaw = 95.0f;  // no eye distance: no line
    algo_->PrintFaceInfo(face);
    EXPECT_TRUE(log_->Records().empty());
}

// Frame 0: smile 0.1875 wide-open mouth; frame 1 (3): no face; frame 2 (6): a wider
// smile; frame 3 (9): a face with a score of 0 is not rated.
TEST_F(BestMomentFaceTest, SingleFaceModeRatesTheMainFaceWithTheCapturesEmotion)
{
    AI_Log_SetLevel(kTag, 0);
    const vq::aiFSResult smile = MeasuredFace();
    const vq::aiFSResult wider = MeasuredFace({0.25f, 0.0625f, 0.0625f, 0.1875f, 0.0625f});
    vq::aiFSResult gone = MeasuredFace({0.25f, 0.0625f, 0.0625f, 0.25f, 0.25f});
    gone.score = 0.0f;
    const std::vector<FaceStoryInfo> faces = SampledFaces({{smile}, {}, {wider}, {gone}});
    const std::vector<vq::aiFSResult> mainFaces = algo_->GetMaxFaceInfo(faces);
    BestMomentResult result;
    EXPECT_EQ(algo_->GetSingleFaceRateResult(
                  mainFaces, {BM_EMOTION_SMILE, BM_EMOTION_OTHER, BM_EMOTION_SMILE, BM_EMOTION_SMILE}, faces, result),
              0);
    EXPECT_TRUE(log_->Contains(0, kTag, "Enter single face mode."));
    EXPECT_TRUE(log_->Contains(0, kTag, "frameNumber: 0, rate0: 0.700000, rate1: 0.550000, rate2: 0.350000."));
    // W = 0.1875: P = 0.25, M = 0.125: 4 (0.2 + 0.025), 4 (0.05 + 0.1), 4 (0.075 + 0.05).
    EXPECT_TRUE(log_->Contains(0, kTag, "frameNumber: 6, rate0: 0.900000, rate1: 0.600000, rate2: 0.500000."));
    EXPECT_EQ(log_->Count(0, kTag, "End."), 1u);
    for (const LogRecord& record : log_->Records()) {
        EXPECT_NE(record.message.rfind("frameNumber: 3,", 0), 0u) << record.message;
        EXPECT_NE(record.message.rfind("frameNumber: 9,", 0), 0u) << record.message;
    }
    // The wider smile wins every channel it can; with nothing measurable around it, it stays.
    ASSERT_FALSE(result.bestFrames.empty());
    EXPECT_EQ(result.bestFrames[0], 6);
    ASSERT_EQ(result.rankedFrames.size(), 4u);
    EXPECT_EQ(result.rankedFrames[0], 6);
    EXPECT_EQ(result.rankedFrames[1], 0);

    // The same faces rated as crying: a hundredth and the yaw, other weights.
    log_->Clear();
    BestMomentResult cry;
    algo_->GetSingleFaceRateResult(mainFaces, {BM_EMOTION_CRY, BM_EMOTION_CRY, BM_EMOTION_CRY, BM_EMOTION_CRY}, faces,
                                   cry);
    EXPECT_TRUE(log_->Contains(0, kTag, "frameNumber: 0, rate0: 0.005000, rate1: 0.007000, rate2: 0.003000."));
}

// Three centred faces per frame, one of them with closed eyes in frame 1; frame 2 shows
// four faces; frame 3 hides most landmarks of one face; frame 4 has a face off centre.
// No face shows an eye distance, so the ratings are the bonus alone.
TEST_F(BestMomentFaceTest, MultipleFaceModeRatesTheUsualGroupWithItsBonus)
{
    AI_Log_SetLevel(kTag, 0);
    auto face = [](float left) { return ShapedFace({0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, left, 0.3f, left + 0.1f, 0.4f); };
    const std::vector<vq::aiFSResult> group = {face(0.2f), face(0.45f), face(0.7f)};
    std::vector<vq::aiFSResult> closedEyes = group;
    closedEyes[1].eyeCloseScore = 0.9f;
    std::vector<vq::aiFSResult> four = group;
    four.push_back(face(0.3f));
    std::vector<vq::aiFSResult> hidden = group;
    ShowLandmarks(hidden[2], 18);
    std::vector<vq::aiFSResult> offCentre = closedEyes;
    offCentre[1] = face(0.05f);  // centre x 0.1: neither rated nor closing the group's eyes
    const std::vector<FaceStoryInfo> faces = SampledFaces({group, closedEyes, four, hidden, offCentre});

    BestMomentResult result;
    EXPECT_EQ(algo_->GetMultipleFaceRateResult({}, {}, faces, result), 0);
    EXPECT_TRUE(log_->Contains(0, kTag, "Enter multiple face mode."));
    const std::vector<std::string> lines = {
        "frameNumber: 0, mClose: 0, mOcclude: 0, rate0: 15.000000, rate1: 15.000000, rate2: 15.000000.",
        "frameNumber: 3, mClose: 1, mOcclude: 0, rate0: 5.000000, rate1: 5.000000, rate2: 5.000000.",
        "frameNumber: 9, mClose: 0, mOcclude: 1, rate0: 10.000000, rate1: 10.000000, rate2: 10.000000.",
        "frameNumber: 12, mClose: 0, mOcclude: 0, rate0: 15.000000, rate1: 15.000000, rate2: 15.000000.",
    };
    for (const std::string& line : lines) {
        EXPECT_TRUE(log_->Contains(0, kTag, line)) << line;
    }
    EXPECT_TRUE(log_->Contains(0, kTag, "frameNumber: 3, idx: 2."));
    EXPECT_FALSE(log_->Contains(0, kTag, "frameNumber: 12, idx: 1."));
    for (const LogRecord& record : log_->Records()) {
        EXPECT_NE(record.message.rfind("frameNumber: 6,", 0), 0u) << record.message;  // four faces: 0
    }
    EXPECT_EQ(result.rankedFrames.back(), 6);
}

// Smiles are rated with the smile rater, all others with the "other" rater, and summed.
TEST_F(BestMomentFaceTest, MultipleFaceModeSumsTheRatingsOfTheCentredFaces)
{
    AI_Log_SetLevel(kTag, 0);
    vq::aiFSResult smiling = ShapedFace(kOpenFace, 0.2f, 0.3f, 0.3f, 0.4f);
    smiling.smileScore = 0.9f;
    vq::aiFSResult plain = ShapedFace(kOpenFace, 0.6f, 0.3f, 0.7f, 0.4f);
    const std::vector<FaceStoryInfo> faces = SampledFaces({{smiling, plain}, {plain, plain}, {}});
    BestMomentResult result;
    algo_->GetMultipleFaceRateResult({}, {}, faces, result);
    // 0.7 + 0.005 + 15, 0.55 + 0.0065 + 15, 0.35 + 0.0035 + 15.
    EXPECT_TRUE(log_->Contains(
        0, kTag, "frameNumber: 0, mClose: 0, mOcclude: 0, rate0: 15.705000, rate1: 15.556500, rate2: 15.353500."));
    EXPECT_TRUE(log_->Contains(
        0, kTag, "frameNumber: 3, mClose: 0, mOcclude: 0, rate0: 15.010000, rate1: 15.013000, rate2: 15.007000."));
    EXPECT_FALSE(log_->Contains(0, kTag, "frameNumber: 6, idx: 0."));
}

}  // namespace
}  // namespace testing
}  // namespace norvi
