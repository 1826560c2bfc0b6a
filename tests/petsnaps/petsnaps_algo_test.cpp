#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "algos/bestmoment/odx_petsnaps_algo.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

constexpr const char* kTag = "OdxPetSnapsAlgo";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using KeyPoints = std::array<PetKeyPoint, 5>;

// A face whose upper triangle (0, 1, 2) and lower angles at point 2 are mirror images.
const KeyPoints kSymmetric = {{{0, 0}, {10, 0}, {5, 10}, {3, 20}, {7, 20}}};

PetLocationResult Face(float left, float top, float right, float bottom, const KeyPoints& points = kSymmetric)
{
    PetLocationResult face{};
    face.left = left;
    face.top = top;
    face.right = right;
    face.bottom = bottom;
    face.score = 0.9f;
    for (size_t k = 0; k < points.size(); ++k) {
        face.keyPoints[k] = points[k];
    }
    return face;
}

PetLocationResult FaceWithPoints(const KeyPoints& points)
{
    return Face(0.25f, 0.25f, 0.5f, 0.5f, points);
}

// Well placed, symmetric, area 0.0625: the attribute confidences pass through unchanged.
PetLocationResult StandardFace()
{
    return Face(0.25f, 0.25f, 0.5f, 0.5f);
}

// A symmetric well-placed square face of the given side, corner at 0.25.
PetLocationResult SquareFace(float side)
{
    return Face(0.25f, 0.25f, 0.25f + side, 0.25f + side);
}

PetAttributeResult Conf(float o, float r)
{
    return PetAttributeResult{1, o, r};
}

std::vector<SharpnessInfo> SharpnessOf(const std::vector<float>& perFrame)
{
    std::vector<SharpnessInfo> infos;
    for (size_t f = 0; f < perFrame.size(); ++f) {
        infos.push_back(SharpnessInfo{SharpnessResult{perFrame[f], 0.0f}, static_cast<uint32_t>(f)});
    }
    return infos;
}

struct Capture {
    std::vector<PetLocationInfo> locations;
    std::vector<PetAttributeInfo> attributes;
    std::vector<SharpnessInfo> sharpness;

    Capture& Pet(uint32_t frame, std::vector<PetLocationResult> faces, std::vector<PetAttributeResult> confs)
    {
        locations.push_back(PetLocationInfo{frame, std::move(faces)});
        attributes.push_back(PetAttributeInfo{frame, std::move(confs)});
        return *this;
    }
};

// "%f" prints "nan", "-nan", "inf" or "-inf" for values that are not finite numbers.
bool PrintsNonFinite(const std::string& message)
{
    if (message.find("nan") != std::string::npos) {
        return true;
    }
    for (size_t at = message.find("inf"); at != std::string::npos; at = message.find("inf", at + 1)) {
        if (at + 3 >= message.size() || message[at + 3] != 'o') {
            return true;
        }
    }
    return false;
}

class PetSnapsTest : public testing::OndrixTest {
protected:
    void SetUp() override
    {
        OndrixTest::SetUp();
        AI_Log_SetLevel(kTag, 0);
    }

    // Rates the capture into `result` (a fresh one when none is given) and returns its
    // recommended frames.
    std::vector<int32_t> Recommend(int32_t lastFrame, const Capture& capture, BestMomentResult* result = nullptr)
    {
        BestMomentResult fresh;
        BestMomentResult& target = result != nullptr ? *result : fresh;
        OdxPetSnapsAlgo algo(lastFrame);
        status_ = algo.GetPetRecommendResult(target, capture.locations, capture.attributes, capture.sharpness);
        return target.bestFrames;
    }

    bool Logged(const std::string& message) const { return log_->Contains(0, kTag, message); }

    std::vector<std::string> MessagesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> messages;
        for (const auto& record : log_->Records()) {
            if (record.tag == kTag && record.message.rfind(prefix, 0) == 0) {
                messages.push_back(record.message);
            }
        }
        return messages;
    }

    std::vector<std::string> AllMessages() const { return MessagesStartingWith(""); }

    int32_t status_ = -1;
};

// ---------------------------------------------------------------------------------------
// Key-point asymmetry

TEST_F(PetSnapsTest, FacePoseAsymmetryOfKeyPointTriangles)
{
    struct Case {
        const char* name;
        KeyPoints points;
        const char* mode;
        float expected;
        float tolerance;
    } cases[] = {
        {"mirror-image upper triangle", kSymmetric, "up", 0.0f, 0.0f},
        {"mirror-image lower angles", kSymmetric, "down", 0.0f, 0.0f},
        // Angles 78.69 and 51.34 degrees.
        {"skewed upper triangle", {{{0, 0}, {10, 0}, {2, 10}, {3, 20}, {7, 20}}}, "up", 0.3476f, 5e-5f},
        {"skewed lower angles", {{{0, 0}, {10, 0}, {2, 10}, {3, 20}, {7, 20}}}, "down", 0.341888f, 1e-5f},
        // Differences (4.8, 10.2), (9.9, -0.3), (-9.9, 0.3), (-5.1, 10.5) truncate toward
        // zero to (4, 10), (9, 0), (-9, 0), (-5, 10): 68.20 and 63.43 degrees.
        {"sub-pixel differences truncate toward zero",
         {{{0.4f, 0.4f}, {10.3f, 0.1f}, {5.2f, 10.6f}, {3, 20}, {7, 20}}},
         "up",
         0.0698496f,
         1e-5f},
        // The skewed triangle ten thousand times larger: squared lengths beyond 32 bits.
        {"large coordinates",
         {{{0, 0}, {100000, 0}, {20000, 100000}, {30000, 200000}, {70000, 200000}}},
         "up",
         0.3476f,
         5e-5f},
    };
    OdxPetSnapsAlgo algo(12);
    for (const auto& c : cases) {
        EXPECT_NEAR(algo.EstimateFacePose(FaceWithPoints(c.points), c.mode), c.expected, c.tolerance) << c.name;
    }
}

TEST_F(PetSnapsTest, FacePoseOnlyExactUpSelectsTheUpperTriangle)
{
    OdxPetSnapsAlgo algo(12);
    const auto face = FaceWithPoints({{{0, 0}, {10, 0}, {2, 10}, {3, 20}, {7, 20}}});
    const float up = algo.EstimateFacePose(face, "up");
    const float down = algo.EstimateFacePose(face, "down");
    ASSERT_NE(up, down);
    for (const char* mode : {"Up", "up ", "", "lower"}) {
        EXPECT_EQ(algo.EstimateFacePose(face, mode), down) << "mode '" << mode << "'";
    }
}

TEST_F(PetSnapsTest, FacePoseWithoutDefinedAngleIsFullyAsymmetric)
{
    struct Case {
        const char* name;
        KeyPoints points;
        const char* mode;
    } cases[] = {
        {"points 0 and 1 coincide", {{{5, 5}, {5, 5}, {2, 10}, {3, 20}, {7, 20}}}, "up"},
        {"points 2 and 3 coincide", {{{0, 0}, {10, 0}, {5, 10}, {5, 10}, {7, 20}}}, "down"},
        {"all differences below one unit",
         {{{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.8f}, {0.3f, 0.9f}, {0.7f, 0.9f}}},
         "up"},
        {"all key points at 0", {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, "down"},
        // Angles 0 and 180 degrees; the cosine of the first rounds above 1.
        {"collinear, point 2 beyond point 1", {{{0, 0}, {3, 3}, {7, 7}, {3, 20}, {7, 20}}}, "up"},
        // Both angles 0.
        {"collinear, point 2 between", {{{0, 0}, {10, 0}, {5, 0}, {3, 20}, {7, 20}}}, "up"},
        {"not a number", {{{0, 0}, {kNaN, 0}, {5, 10}, {3, 20}, {7, 20}}}, "up"},
        {"infinite", {{{0, 0}, {10, 0}, {5, 10}, {3, kInf}, {7, 20}}}, "down"},
        {"beyond 32-bit differences", {{{0, 0}, {10, 0}, {5, 10}, {3, 20}, {7, 3e9f}}}, "down"},
        {"differences at the 32-bit limit", {{{0, 0}, {10, 0}, {5, 10}, {-2147483648.0f, -2147483648.0f}, {7, 20}}},
         "down"},
    };
    OdxPetSnapsAlgo algo(12);
    for (const auto& c : cases) {
        EXPECT_EQ(algo.EstimateFacePose(FaceWithPoints(c.points), c.mode), 1.0f) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// Entry and the sharpness fallback

TEST_F(PetSnapsTest, LastFrameOutsideTheRatedRangeFillsNothing)
{
    struct Case {
        int32_t lastFrame;
        std::vector<std::string> messages;
        const char* error;
    } cases[] = {
        {2, {"Enter lastFrame: 2."}, nullptr},
        {0, {"Enter lastFrame: 0."}, nullptr},
        {-7, {"Enter lastFrame: -7."}, nullptr},
        {OdxPetSnapsAlgo::kMaxLastFrame + 1,
         {"Enter lastFrame: 65536.", "Last frame 65536 out of range."},
         "Last frame 65536 out of range."},
        {std::numeric_limits<int32_t>::max(),
         {"Enter lastFrame: 2147483647.", "Last frame 2147483647 out of range."},
         "Last frame 2147483647 out of range."},
    };
    Capture capture;
    capture.Pet(0, {StandardFace()}, {Conf(0.9f, 0.9f)})
        .Pet(3, {StandardFace()}, {Conf(0.9f, 0.9f)})
        .Pet(6, {StandardFace()}, {Conf(0.9f, 0.9f)});
    capture.sharpness = SharpnessOf({1, 2, 3, 4, 5, 6, 7});
    for (const auto& c : cases) {
        log_->Clear();
        BestMomentResult result;
        result.rankedFrames = {5};
        EXPECT_TRUE(Recommend(c.lastFrame, capture, &result).empty()) << c.lastFrame;
        EXPECT_EQ(status_, 1) << c.lastFrame;
        EXPECT_EQ(AllMessages(), c.messages) << c.lastFrame;
        EXPECT_EQ(result.rankedFrames, std::vector<int32_t>{5}) << c.lastFrame;
        if (c.error != nullptr) {
            EXPECT_TRUE(log_->Contains(3, kTag, c.error)) << c.lastFrame;
        }
    }
}

TEST_F(PetSnapsTest, FewerThanThreeAttributeEntriesTakeTheSharpestFrames)
{
    struct Case {
        const char* name;
        int32_t lastFrame;
        std::vector<SharpnessInfo> sharpness;
        std::vector<int32_t> expected;
    } cases[] = {
        {"neighbours of a pick are suppressed", 10, SharpnessOf({1, 2, 3, 9, 4, 5, 6, 7, 8, 1, 0}), {3, 8, 0}},
        // Frame 3 is stored twice (the later value counts); frame 11 lies past the capture.
        {"later entries overwrite, frames past the end are ignored",
         10,
         {{{1, 0}, 3}, {{50, 0}, 11}, {{9, 0}, 3}, {{5, 0}, 7}, {{2, 0}, 0}},
         {3, 7, 0}},
        {"no sharpness at all picks frame 0 once", 10, {}, {0}},
        {"peaks two frames apart", 6, SharpnessOf({0, 0, 5, 6, 0, 0, 4}), {3, 6, 0}},
    };
    for (const auto& c : cases) {
        Capture capture;
        capture.Pet(0, {StandardFace()}, {Conf(0.9f, 0.9f)}).Pet(3, {StandardFace()}, {Conf(0.9f, 0.9f)});
        capture.sharpness = c.sharpness;
        log_->Clear();
        EXPECT_EQ(Recommend(c.lastFrame, capture), c.expected) << c.name;
        EXPECT_EQ(status_, 0) << c.name;
        EXPECT_TRUE(Logged("petattr num less three, use sharpness.")) << c.name;
        EXPECT_TRUE(MessagesStartingWith("baseinfo").empty()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// Face filter and the three channels

// Frames 0, 3, 6, 9, 12 with one symmetric face each; "r" 0.9, 0.5, 0.6, 0.2, 0.7 and a
// high "o" on frame 3. Mean "r" 0.58 is the threshold. Channel 0 rates frames 0, 6, 12
// with 1 (frame 0 wins the tie), channel 1 takes frame 3 (10 * 0.5, the boost ignores the
// threshold), channel 2 finds frame 0 taken and takes frame 6.
TEST_F(PetSnapsTest, FaceFilterChannelsPickDistinctFramesAndMoveToSharpNeighbours)
{
    Capture capture;
    capture.Pet(0, {StandardFace()}, {Conf(0.1f, 0.9f)})
        .Pet(3, {StandardFace()}, {Conf(0.8f, 0.5f)})
        .Pet(6, {StandardFace()}, {Conf(0.1f, 0.6f)})
        .Pet(9, {StandardFace()}, {Conf(0.1f, 0.2f)})
        .Pet(12, {StandardFace()}, {Conf(0.1f, 0.7f)});
    capture.sharpness = SharpnessOf({1, 2, 3, 3, 1, 1, 5, 2, 0, 0, 0, 0, 0, 0, 0});

    BestMomentResult result;
    result.bestFrames = {42};
    result.rankedFrames = {7, 8};
    OdxPetSnapsAlgo algo(14);
    ASSERT_EQ(algo.GetPetRecommendResult(result, capture.locations, capture.attributes, capture.sharpness), 0);

    // Frame 0 moves to 1, frame 3 to 2 (first of the tie 3, 3), frame 6 stays.
    EXPECT_EQ(result.bestFrames, (std::vector<int32_t>{42, 1, 2, 6}));
    EXPECT_EQ(result.rankedFrames, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(MessagesStartingWith("baseinfo"), (std::vector<std::string>{
                                                    "baseinfo o:0.100000, r:0.900000, er1:0.000000, er2:0.000000.",
                                                    "baseinfo o:0.800000, r:0.500000, er1:0.000000, er2:0.000000.",
                                                    "baseinfo o:0.100000, r:0.600000, er1:0.000000, er2:0.000000.",
                                                    "baseinfo o:0.100000, r:0.200000, er1:0.000000, er2:0.000000.",
                                                    "baseinfo o:0.100000, r:0.700000, er1:0.000000, er2:0.000000.",
                                                }));
    for (const char* message :
         {"Enter lastFrame: 14.", "Get sharpness info cnt 15.", "Pet loc cnt 5.", "Pet attr cnt 5.",
          "maxrightconf 0.900000.", "facefilter thresh 0.580000.", "Pet snaps rec number 3.", "Start: 0, end: 1.",
          "Start: 2, end: 4.", "Start: 5, end: 7."}) {
        EXPECT_TRUE(Logged(message)) << message;
    }
    EXPECT_FALSE(Logged("All pets are sideFace."));
    EXPECT_FALSE(Logged("Add frames according area."));
}

// Four frames pass the filter (threshold 0.72); their key points differ. Channel 0 rates
// upper symmetry (frames 0 and 9 tie at 1, the first wins), channel 1 "r" times lower
// symmetry (frame 3), channel 2 the mean of both (frame 3 is taken, frame 6 at 0.8668
// beats frame 0 at 0.8547 and frame 9 at 0.75).
TEST_F(PetSnapsTest, ChannelsRateUpperLowerAndMeanSymmetry)
{
    // Lower angles 90 and 126.87 degrees.
    const KeyPoints lowerSkewed = {{{0, 0}, {10, 0}, {5, 10}, {15, 5}, {10, 20}}};
    // Upper triangle skewed; both lower angles are right angles.
    const KeyPoints upperSkewed = {{{0, 0}, {10, 0}, {4, 10}, {-6, 14}, {14, 16}}};
    const KeyPoints bothSkewed = {{{0, 0}, {10, 0}, {4, 10}, {3, 20}, {7, 20}}};
    // Lower angles 90 and 180 degrees.
    const KeyPoints lowerHalf = {{{0, 0}, {10, 0}, {5, 10}, {15, 5}, {0, 20}}};
    Capture capture;
    capture.Pet(0, {FaceWithPoints(lowerSkewed)}, {Conf(0.1f, 0.9f)})
        .Pet(3, {FaceWithPoints(upperSkewed)}, {Conf(0.1f, 0.9f)})
        .Pet(6, {FaceWithPoints(bothSkewed)}, {Conf(0.1f, 0.9f)})
        .Pet(9, {FaceWithPoints(lowerHalf)}, {Conf(0.1f, 0.9f)});
    capture.sharpness = SharpnessOf({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});

    EXPECT_EQ(Recommend(12, capture), (std::vector<int32_t>{0, 3, 6}));
    EXPECT_TRUE(Logged("facefilter thresh 0.720000."));
    EXPECT_EQ(MessagesStartingWith("baseinfo"), (std::vector<std::string>{
                                                    "baseinfo o:0.100000, r:0.900000, er1:0.000000, er2:0.290612.",
                                                    "baseinfo o:0.100000, r:0.900000, er1:0.134348, er2:0.000000.",
                                                    "baseinfo o:0.100000, r:0.900000, er1:0.134348, er2:0.132148.",
                                                    "baseinfo o:0.100000, r:0.900000, er1:0.000000, er2:0.500000.",
                                                    "baseinfo o:0.000000, r:0.000000, er1:0.000000, er2:0.000000.",
                                                }));
}

TEST_F(PetSnapsTest, FaceFilterThresholdFollowsTheMeanRightConfidence)
{
    struct Case {
        std::vector<float> r;
        const char* expected;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, "facefilter thresh 0.500000."},
        // Mean 0.3 is not above 0.4: mean + half the largest (0.6).
        {{0.6f, 0.3f, 0.3f, 0.3f, 0.0f}, "facefilter thresh 0.600000."},
        // A largest "r" of exactly 0.3 is not a side-face capture.
        {{0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, "facefilter thresh 0.450000."},
        {{0.8f, 0.6f, 0.5f, 0.4f, 0.2f}, "facefilter thresh 0.500000."},
    };
    for (const auto& c : cases) {
        Capture capture;
        for (size_t i = 0; i < c.r.size(); ++i) {
            capture.Pet(static_cast<uint32_t>(3 * i), {StandardFace()}, {Conf(0.0f, c.r[i])});
        }
        log_->Clear();
        Recommend(12, capture);
        EXPECT_EQ(status_, 0) << c.expected;
        EXPECT_EQ(MessagesStartingWith("facefilter thresh"), std::vector<std::string>{c.expected});
        EXPECT_FALSE(Logged("All pets are sideFace.")) << c.expected;
    }
}

// ---------------------------------------------------------------------------------------
// Side faces

// Every "r" is 0.2: the channels rate by mean face area. Areas 0.0625, 0.140625,
// 0.015625, 0.25 on frames 0, 3, 6, 9 (none on 12); frame 6 has "o" 0.8, so channel 1
// rates it 0.15625 and takes it once channel 0 has taken frame 9; channel 2 takes frame 3.
TEST_F(PetSnapsTest, SideFacesRateByAreaAndPickMovesToSharperNeighbour)
{
    struct Case {
        float sharpnessAt8;
        std::vector<int32_t> expected;
    } cases[] = {
        {4.0f, {9, 6, 3}},  // 4, 7, 5 around frame 9: it stays
        {8.0f, {8, 6, 3}},  // 8, 7, 5: it moves to 8
    };
    for (const auto& c : cases) {
        Capture capture;
        capture.Pet(0, {SquareFace(0.25f)}, {Conf(0.1f, 0.2f)})
            .Pet(3, {SquareFace(0.375f)}, {Conf(0.1f, 0.2f)})
            .Pet(6, {SquareFace(0.125f)}, {Conf(0.8f, 0.2f)})
            .Pet(9, {SquareFace(0.5f)}, {Conf(0.1f, 0.2f)});
        capture.sharpness = SharpnessOf({0, 0, 0, 2, 0, 1, 3, 2, c.sharpnessAt8, 7, 5, 0, 0});
        log_->Clear();
        EXPECT_EQ(Recommend(12, capture), c.expected) << c.sharpnessAt8;
        EXPECT_TRUE(Logged("maxrightconf 0.200000."));
        EXPECT_TRUE(Logged("All pets are sideFace."));
        EXPECT_TRUE(Logged("Start: 8, end: 10."));
        EXPECT_TRUE(MessagesStartingWith("facefilter thresh").empty());
    }
}

// The side faces of the test above (picks 9, 6, 3 by area): a pick whose window measures
// evenly keeps its analysed frame; of unequal neighbours the first sharpest still wins.
TEST_F(PetSnapsTest, EvenlyMeasuringWindowKeepsThePick)
{
    struct Case {
        const char* name;
        std::vector<float> sharpness;  // frames 0 .. 12
        std::vector<int32_t> expected;
    } cases[] = {
        {"nothing measured", std::vector<float>(13, 0.0f), {9, 6, 3}},
        {"uniform frames", std::vector<float>(13, 3.0f), {9, 6, 3}},
        {"even around 9 only", {0, 0, 0, 2, 0, 1, 3, 2, 5, 5, 5, 0, 0}, {9, 6, 3}},
        {"two of three tie", {0, 0, 0, 2, 0, 1, 3, 2, 5, 5, 3, 0, 0}, {8, 6, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture;
        capture.Pet(0, {SquareFace(0.25f)}, {Conf(0.1f, 0.2f)})
            .Pet(3, {SquareFace(0.375f)}, {Conf(0.1f, 0.2f)})
            .Pet(6, {SquareFace(0.125f)}, {Conf(0.8f, 0.2f)})
            .Pet(9, {SquareFace(0.5f)}, {Conf(0.1f, 0.2f)});
        capture.sharpness = SharpnessOf(c.sharpness);
        log_->Clear();
        EXPECT_EQ(Recommend(12, capture), c.expected);
        EXPECT_TRUE(Logged("Start: 8, end: 10."));
    }
}

// ---------------------------------------------------------------------------------------
// Face placement, mismatched attributes, padding

TEST_F(PetSnapsTest, FacesCutByTheBorderCountAsAsymmetricWithoutConfidence)
{
    const PetAttributeResult good = Conf(0.9f, 0.9f);
    const char* cutFace = "baseinfo o:0.000000, r:0.000000, er1:1.000000, er2:1.000000.";
    struct Case {
        const char* name;
        std::vector<PetLocationResult> faces;
        std::vector<PetAttributeResult> confs;
        const char* expected;
    } cases[] = {
        {"left 0.04", {Face(0.04f, 0.25f, 0.29f, 0.5f)}, {good}, cutFace},
        {"top 0.04", {Face(0.25f, 0.04f, 0.5f, 0.29f)}, {good}, cutFace},
        {"right 0.96", {Face(0.71f, 0.25f, 0.96f, 0.5f)}, {good}, cutFace},
        {"bottom 0.96", {Face(0.25f, 0.71f, 0.5f, 0.96f)}, {good}, cutFace},
        {"area below 0.001", {Face(0.25f, 0.25f, 0.28f, 0.28f)}, {good}, cutFace},
        {"exactly at the margins",
         {Face(0.05f, 0.05f, 0.95f, 0.95f)},
         {good},
         "baseinfo o:0.900000, r:0.900000, er1:0.000000, er2:0.000000."},
        // Two faces of area 0.0625: sums divided by the mean area, so "o" and "r" are those
        // of the placed face and each asymmetry is 1 (0 + 0.0625, over 0.0625).
        {"one placed and one cut face",
         {StandardFace(), Face(0.03125f, 0.5f, 0.28125f, 0.75f)},
         {Conf(0.8f, 0.6f), good},
         "baseinfo o:0.800000, r:0.600000, er1:1.000000, er2:1.000000."},
        // Upper angles 68.20 / 59.04 degrees, lower 152.49 / 132.34 degrees.
        {"skewed key points",
         {FaceWithPoints({{{0, 0}, {10, 0}, {4, 10}, {3, 20}, {7, 20}}})},
         {Conf(0.5f, 0.5f)},
         "baseinfo o:0.500000, r:0.500000, er1:0.134348, er2:0.132148."},
    };
    for (const auto& c : cases) {
        Capture capture;
        capture.Pet(0, c.faces, c.confs)
            .Pet(3, {StandardFace()}, {Conf(0.1f, 0.9f)})
            .Pet(6, {StandardFace()}, {Conf(0.1f, 0.9f)});
        log_->Clear();
        Recommend(12, capture);
        const auto lines = MessagesStartingWith("baseinfo");
        ASSERT_EQ(lines.size(), 5u) << c.name;
        EXPECT_EQ(lines[0], c.expected) << c.name;
    }
}

// Attribute lists that do not pair up with the frame's faces are replaced by default
// records: frame 3 has two faces and one record, frame 6 one face and two records, frame 9
// a record and no face. Only frame 0 passes the filter (threshold 0.18 + 0.45); the
// channels give one frame and the padding adds the two largest mean areas, frame 3
// (0.15625) and frame 6 (0.140625).
TEST_F(PetSnapsTest, MismatchedAttributeListsCountAsNoConfidenceAndPaddingUsesArea)
{
    Capture capture;
    capture.locations = {
        {0, {StandardFace()}},
        {3, {Face(0.1f, 0.1f, 0.6f, 0.6f), Face(0.6f, 0.6f, 0.85f, 0.85f)}},
        {6, {SquareFace(0.375f)}},
        {12, {SquareFace(0.125f)}},
    };
    capture.attributes = {
        {0, {Conf(0.1f, 0.9f)}}, {3, {Conf(0.9f, 0.9f)}},  {6, {Conf(0.9f, 0.9f), Conf(0.9f, 0.9f)}},
        {9, {Conf(0.9f, 0.9f)}}, {12, {Conf(0.1f, 0.0f)}},
    };
    capture.sharpness = SharpnessOf(std::vector<float>(13, 1.0f));

    // Equal sharpness: nothing speaks for a neighbour, every pick keeps its analysed frame.
    EXPECT_EQ(Recommend(12, capture), (std::vector<int32_t>{0, 3, 6}));
    EXPECT_EQ(MessagesStartingWith("baseinfo"), (std::vector<std::string>{
                                                    "baseinfo o:0.100000, r:0.900000, er1:0.000000, er2:0.000000.",
                                                    "baseinfo o:0.000000, r:0.000000, er1:0.000000, er2:0.000000.",
                                                    "baseinfo o:0.000000, r:0.000000, er1:0.000000, er2:0.000000.",
                                                    "baseinfo o:0.000000, r:0.000000, er1:0.000000, er2:0.000000.",
                                                    "baseinfo o:0.100000, r:0.000000, er1:0.000000, er2:0.000000.",
                                                }));
    EXPECT_TRUE(Logged("facefilter thresh 0.630000."));
    EXPECT_TRUE(Logged("Add frames according area."));
    EXPECT_TRUE(Logged("Pet snaps rec number 3."));
}

TEST_F(PetSnapsTest, TooFewFramesFromRatingsAndAreaFallBackToSharpness)
{
    Capture capture;
    capture.Pet(0, {StandardFace()}, {Conf(0.1f, 0.9f)}).Pet(3, {StandardFace()}, {Conf(0.1f, 0.9f)});
    capture.attributes.push_back({6, {Conf(0.9f, 0.9f)}});  // no face on frame 6
    capture.sharpness = SharpnessOf({0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 7});

    EXPECT_EQ(Recommend(12, capture), (std::vector<int32_t>{12, 8, 0}));
    EXPECT_EQ(status_, 0);
    EXPECT_TRUE(Logged("Add frames according area."));
    EXPECT_TRUE(Logged("Pet snaps rec number 2."));
    EXPECT_TRUE(Logged("petsnaps rec failed, use sharpness."));
    EXPECT_TRUE(MessagesStartingWith("Start:").empty());
}

// ---------------------------------------------------------------------------------------
// Sampling grid

TEST_F(PetSnapsTest, LongestCaptureSamplesTwentyFiveFramesUpToSeventyTwo)
{
    Capture capture;
    capture.Pet(0, {StandardFace()}, {Conf(0.1f, 0.9f)})
        .Pet(36, {StandardFace()}, {Conf(0.1f, 0.9f)})
        .Pet(72, {StandardFace()}, {Conf(0.1f, 0.9f)});
    std::vector<float> sharpness(75, 1.0f);
    sharpness[37] = 2.0f;
    sharpness[73] = 3.0f;
    capture.sharpness = SharpnessOf(sharpness);

    EXPECT_EQ(Recommend(74, capture), (std::vector<int32_t>{0, 37, 73}));
    EXPECT_EQ(MessagesStartingWith("baseinfo").size(), 25u);
    EXPECT_TRUE(Logged("Start: 71, end: 73."));
}

TEST_F(PetSnapsTest, ShortestCaptureHasTwoSampledFramesAndFallsBack)
{
    Capture capture;
    capture.Pet(0, {StandardFace()}, {Conf(0.1f, 0.9f)}).Pet(3, {StandardFace()}, {Conf(0.1f, 0.9f)});
    capture.attributes.push_back({6, {Conf(0.9f, 0.9f)}});  // past the capture
    capture.sharpness = SharpnessOf({1, 4, 2, 3});

    // Frame 1 clears frames 0 to 3; the exhausted sharpness then yields frame 0.
    EXPECT_EQ(Recommend(3, capture), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(MessagesStartingWith("baseinfo").size(), 2u);
    EXPECT_TRUE(Logged("Pet snaps rec number 2."));
    EXPECT_TRUE(Logged("petsnaps rec failed, use sharpness."));
}

// Frame 6 falls below the threshold (mean 0.7) and comes back through the padding.
TEST_F(PetSnapsTest, PickOnTheLastFrameLooksNoFurtherThanTheLastFrame)
{
    Capture capture;
    capture.Pet(0, {StandardFace()}, {Conf(0.1f, 0.9f)})
        .Pet(3, {StandardFace()}, {Conf(0.1f, 0.9f)})
        .Pet(6, {StandardFace()}, {Conf(0.1f, 0.3f)});
    capture.sharpness = SharpnessOf({1, 0, 0, 1, 0, 1, 2});

    EXPECT_EQ(Recommend(6, capture), (std::vector<int32_t>{0, 3, 6}));
    EXPECT_TRUE(Logged("Add frames according area."));
    EXPECT_TRUE(Logged("Start: 5, end: 6."));
}

// ---------------------------------------------------------------------------------------
// Malformed model answers

TEST_F(PetSnapsTest, MalformedFacesAndConfidencesGiveFiniteBasisValues)
{
    struct Case {
        const char* name;
        std::vector<PetLocationResult> faces;
        std::vector<PetAttributeResult> confs;
        const char* expected;
    } cases[] = {
        {"confidence not a number",
         {StandardFace()},
         {Conf(kNaN, 0.9f)},
         "baseinfo o:0.000000, r:0.900000, er1:0.000000, er2:0.000000."},
        {"infinite confidence",
         {StandardFace()},
         {Conf(0.5f, kInf)},
         "baseinfo o:0.500000, r:0.000000, er1:0.000000, er2:0.000000."},
        {"key points not numbers",
         {FaceWithPoints({{{kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}}})},
         {Conf(0.5f, 0.5f)},
         "baseinfo o:0.500000, r:0.500000, er1:1.000000, er2:1.000000."},
        {"box not a number",
         {Face(kNaN, 0.25f, 0.5f, 0.5f)},
         {Conf(0.5f, 0.5f)},
         "baseinfo o:0.000000, r:0.000000, er1:0.000000, er2:0.000000."},
        {"infinite box",
         {Face(0.25f, 0.25f, kInf, 0.5f)},
         {Conf(0.5f, 0.5f)},
         "baseinfo o:0.000000, r:0.000000, er1:0.000000, er2:0.000000."},
        {"inverted box",
         {Face(0.5f, 0.25f, 0.25f, 0.5f)},
         {Conf(0.5f, 0.5f)},
         "baseinfo o:0.000000, r:0.000000, er1:0.000000, er2:0.000000."},
        // The one record does not pair up with forty faces; forty fully asymmetric faces
        // of equal area sum to forty times their mean.
        {"forty cut faces, one attribute record",
         std::vector<PetLocationResult>(40, Face(0.04f, 0.25f, 0.29f, 0.5f)),
         {Conf(0.9f, 0.9f)},
         "baseinfo o:0.000000, r:0.000000, er1:40.000000, er2:40.000000."},
        // The inverted box adds no area but still counts as a face: mean area 0.03125.
        {"inverted box beside a placed face",
         {StandardFace(), Face(0.5f, 0.25f, 0.25f, 0.5f)},
         {Conf(0.8f, 0.6f), Conf(0.5f, 0.5f)},
         "baseinfo o:1.600000, r:1.200000, er1:0.000000, er2:0.000000."},
    };
    for (const auto& c : cases) {
        Capture capture;
        capture.Pet(0, c.faces, c.confs)
            .Pet(3, {StandardFace()}, {Conf(0.1f, 0.9f)})
            .Pet(6, {StandardFace()}, {Conf(0.1f, 0.9f)});
        capture.sharpness = SharpnessOf({1, 1, 1, 1, 1, 1, 1});
        log_->Clear();
        EXPECT_EQ(Recommend(6, capture).size(), 3u) << c.name;
        const auto lines = MessagesStartingWith("baseinfo");
        ASSERT_EQ(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[0], c.expected) << c.name;
        for (const auto& message : AllMessages()) {
            EXPECT_FALSE(PrintsNonFinite(message)) << c.name << ": " << message;
        }
    }
}

}  // namespace
}  // namespace norvi
