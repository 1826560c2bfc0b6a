/*
 * Checks the local sharpness measures against a plain reference that filters the whole frame and
 * reads the same patches. A pose yields a protagonist and a torso length, these yield one patch
 * per key point, and the Sobel, Laplacian and Brenner values are averaged over the patches, then
 * blended. The fixture binds the object under test to a client and pools luma planes, so a frame
 * can be measured directly from a matrix or by its number through the pool. The protagonist must
 * be chosen before patches are asked for, and a frame pooled before it is measured by number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_local.h"
#include "common/odx_common_proxy_mgr.h"
#include "support/ondrix_test_env.h"
#include "support/saturated_scharr.h"

namespace norvi {
namespace {

// The log checks match on this tag, and setting its level to 0 is what lets the tests see the
// debug lines.
constexpr const char* kTag = "OdxSharpnessEstimationV2Local";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using KP = PoseEstimationResult;

// A standing person: key points around the neck, offsets scaled by `scale`.
PoseEstimationResult Person(float neckX, float neckY, float scale)
{
    // Rows are read by key point index, so their order must match the index constants in
    // PoseEstimationResult (head is 12, neck 13). Offsets are fractions of the frame: at scale 1
    // the hips lie 0.30 of the frame height below the neck.
    static const float kOffsets[kPoseKeyPointCount][2] = {
        {-0.08f, 0.02f}, {-0.12f, 0.12f}, {-0.14f, 0.22f},  // right shoulder, elbow, wrist
        {0.08f, 0.02f},  {0.12f, 0.12f},  {0.14f, 0.22f},   // left shoulder, elbow, wrist
        {-0.05f, 0.30f}, {-0.06f, 0.45f}, {-0.06f, 0.60f},  // right hip, knee, ankle
        {0.05f, 0.30f},  {0.06f, 0.45f},  {0.06f, 0.60f},   // left hip, knee, ankle
        {0.0f, -0.08f},  {0.0f, 0.0f},                      // head, neck
    };
    PoseEstimationResult pose{};
    for (int k = 0; k < kPoseKeyPointCount; ++k) {
        // Nothing is clamped here: a large scale or a neck near the border puts key points outside
        // 0..1, which several cases want.
        pose.points[k] = {neckX + scale * kOffsets[k][0], neckY + scale * kOffsets[k][1]};
    }
    return pose;
}

// Works on its own copy of the pose, so the caller's person stays intact and calls can be nested
// to change several points.
PoseEstimationResult WithPoint(PoseEstimationResult pose, int keyPoint, float x, float y)
{
    pose.points[keyPoint] = {x, y};
    return pose;
}

// The same seed gives the same picture on every platform, because the output of std::mt19937 is
// fixed by the C++ standard.
cv::Mat NoiseImage(int width, int height, uint32_t seed)
{
    std::mt19937 rng(seed);
    cv::Mat image(height, width, CV_8UC1);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            image.at<uint8_t>(r, c) = static_cast<uint8_t>(rng() & 0xFF);
        }
    }
    return image;
}

// The reference fills this by position, so the order of the fields matters.
struct Measures {
    float sobel;
    float laplacian;
    float brenner;
};

// The measures as defined over the whole frame: blur, gradients and Laplacian of the
// entire image, then read over the patches.
Measures WholeFrameReference(const cv::Mat& grey, SharpnessPoseInfo info)
{
    // Without persons there is no protagonist to take patches from.
    if (info.persons.empty()) {
        return {0.0f, 0.0f, 0.0f};
    }
    cv::Mat gx;
    cv::Mat gy;
    testing::SaturatedScharr(grey, gx, gy);
    cv::Mat lap;
    // Filtering the full frame lets pixels at a patch's edge see their real neighbours; reflection
    // happens at the frame border alone. Filtering a cut-out patch would reflect at the patch's
    // edge and give other values.
    cv::Laplacian(grey, lap, CV_32F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::Mat brenner;  // column x holds sat(I(x + 2) - I(x))^2, saturated
    // A frame of two columns has no pair two apart, so the matrix stays empty. Its patches are at
    // most 2 wide, and the width check in the loop keeps them from reading it.
    if (grey.cols > 2) {
        // The 8-bit subtraction turns falling pairs into 0, so brightness counts only where it
        // rises to the right. The square saturates too: a difference of 15 gives 225, while 16 or
        // more gives 255.
        cv::subtract(grey.colRange(2, grey.cols), grey.colRange(0, grey.cols - 2), brenner, cv::noArray(), CV_8U);
        brenner = brenner.mul(brenner);
    }
    // The sums are float although each patch's term is a double, so they are rounded after every
    // patch. The tests compare exactly, and summing in double could change the last bits.
    float s = 0.0f;
    float l = 0.0f;
    float b = 0.0f;
    for (int k = 0; k < kPoseKeyPointCount; ++k) {
        cv::Rect p;
        // One patch that cannot be formed voids all three measures, even if earlier patches were
        // already summed.
        if (!OdxSharpnessEstimationLocal::KeyPointPatch(info, k, p)) {
            return {0.0f, 0.0f, 0.0f};
        }
        const double area = p.area();
        s += (cv::sum(gx(p))[0] + cv::sum(gy(p))[0]) / area;
        cv::Scalar mean;
        cv::Scalar sd;
        cv::meanStdDev(lap(p), mean, sd);
        // The standard deviation squared is the variance, the spread of the Laplacian within the
        // patch.
        l += sd[0] * sd[0];
        // The last two columns have no partner inside the patch and are left out, yet the sum is
        // divided by the full area: an 8 x 8 patch adds 6 x 8 values and divides by 64. Patches up
        // to 2 wide add 0.
        b += p.width > 2 ? cv::sum(brenner(cv::Rect(p.x, p.y, p.width - 2, p.height)))[0] / area : 0.0;
    }
    // The divisor 14 is the number of key points, so each patch weighs the same whatever its area.
    return {s / 14, l / 14, b / 14};
}

// Gives each test a registered client, an initialised object under test and helpers to pool frames
// and build poses. The log_ used by the tests is inherited from the base fixture.
class LocalSharpnessTest : public testing::OndrixTest {
protected:
    void SetUp() override
    {
        OndrixTest::SetUp();
        // The client has to exist before init(), which returns 1 without it.
        proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy("local");
        ASSERT_NE(proxy_, nullptr);
        ASSERT_EQ(local_.init(), 0);
    }
    void TearDown() override
    {
        // The fixture's own reference goes first, then the manager's entry, and the base is torn
        // down last, the reverse of SetUp.
        proxy_.reset();
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy("local");
        OndrixTest::TearDown();
    }

    // Pools a 4:2:0 frame whose luma plane is `luma`.
    void PoolFrame(uint32_t frame, const cv::Mat& luma)
    {
        auto buf = proxy_->GetPublicBufMgr()->GetValidBuf(
            FrameInfo{frame, static_cast<uint32_t>(luma.cols), static_cast<uint32_t>(luma.rows), 0});
        ASSERT_NE(buf, nullptr);
        auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
        ASSERT_NE(tensor, nullptr);
        // The buffer may be larger than the luma plane, since a reused one keeps its first size,
        // but it must never be smaller than what is copied below.
        ASSERT_GE(tensor->GetSize(), static_cast<uint32_t>(luma.total()));
        auto* data = static_cast<uint8_t*>(tensor->GetBuffer());
        // Rows are packed at luma.cols bytes in the buffer, while the matrix may have padding
        // after each row, so they are copied one by one. The chroma bytes behind them are not
        // written.
        for (int r = 0; r < luma.rows; ++r) {
            std::memcpy(data + r * luma.cols, luma.ptr(r), static_cast<size_t>(luma.cols));
        }
    }

    // A pose history whose entry `index` holds `persons` (the others hold nobody).
    static std::vector<PoseEstimationInfo> History(size_t entries, size_t index,
                                                   const std::vector<PoseEstimationResult>& persons)
    {
        // The index must be below the number of entries; it is not checked here.
        std::vector<PoseEstimationInfo> history(entries);
        for (size_t i = 0; i < entries; ++i) {
            history[i].frameNumber = static_cast<uint32_t>(500 + i);  // frame numbers play no part
        }
        history[index].result = persons;
        return history;
    }

    static SharpnessPoseInfo Info(const cv::Mat& image, const std::vector<PoseEstimationResult>& persons)
    {
        SharpnessPoseInfo info;
        info.width = image.cols;
        info.height = image.rows;
        info.persons = persons;
        // Must follow the assignments above: it reads the size and the persons and sets the
        // protagonist index and torso length that KeyPointPatch works from.
        OdxSharpnessEstimationLocal::ChooseProtagonist(info);
        return info;
    }

    std::shared_ptr<OdxCommonProxy> proxy_;
    // Measures pooled frames only after init() has bound it to the client; the three single
    // measures take their image as an argument.
    OdxSharpnessEstimationLocal local_;
};

// The measures filter only around the patches; they must give exactly what filtering the
// whole frame gives, at the image borders too.
TEST_F(LocalSharpnessTest, PatchWiseMeasuresEqualTheWholeFrameComputationExactly)
{
    struct Case {
        const char* name;
        int width;
        int height;
        std::vector<PoseEstimationResult> persons;
    };
    const PoseEstimationResult centred = Person(0.5f, 0.3f, 1.0f);
    PoseEstimationResult missingLimbs = centred;
    for (int k : {KP::rightWrist, KP::leftWrist, KP::rightAnkle, KP::leftAnkle}) {
        missingLimbs.points[k] = {0.0f, 0.0f};  // not found: patches in the top-left corner
    }
    // The last case expects zeros: on 61 rows the torso is 0.6 x 61 = 36.6 pixels and a patch
    // reaches a third of that, 12.2. The ankles stand at 1.4 x 61 = 85.4, so their patches start
    // near row 73, below the frame.
    const std::vector<Case> cases = {
        {"centred", 97, 61, {centred}},
        {"top-left border", 97, 61, {Person(0.1f, 0.05f, 1.0f)}},
        {"right border and beyond", 97, 61, {Person(0.9f, 0.4f, 1.0f)}},
        {"missing key points", 97, 61, {missingLimbs}},
        {"patches larger than the frame", 40, 30, {Person(0.5f, 0.05f, 3.0f)}},
        {"patches one to three pixels wide", 97, 61, {Person(0.5f, 0.5f, 0.2f)}},
        {"second person has the longer torso", 97, 61, {Person(0.2f, 0.2f, 0.5f), Person(0.7f, 0.3f, 0.9f)}},
        {"tiny frame", 7, 5, {Person(0.5f, 0.2f, 1.5f)}},
        {"larger frame", 320, 240, {Person(0.4f, 0.25f, 1.1f), Person(0.8f, 0.5f, 0.4f)}},
        {"a patch outside the frame", 97, 61, {Person(0.5f, 0.2f, 2.0f)}},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed is raised here, so the frame number used further down is one higher than the
        // seed of the noise: 8 for the first case.
        const cv::Mat grey = NoiseImage(c.width, c.height, seed++);
        SharpnessPoseInfo info = Info(grey, c.persons);
        const Measures expected = WholeFrameReference(grey, info);
        EXPECT_EQ(local_.CalculateLocalSharpnessSobel(grey, info), expected.sobel);
        EXPECT_EQ(local_.CalculateLocalSharpnessLaplacian(grey, info), expected.laplacian);
        EXPECT_EQ(local_.CalculateLocalSharpnessBrenner(grey, info), expected.brenner);

        // The same frame through the pool: the blend of the three.
        PoolFrame(seed, grey);
        // The history is just long enough for the entry at frame number / 3: frame 8 reads entry 2
        // of 3.
        const float blended = local_.CalculateSharpnessLocal(static_cast<int32_t>(seed), c.width, c.height,
                                                             History(seed / 3 + 1, seed / 3, c.persons));
        // The comparison is exact, so even a different order of these float additions could make
        // it fail.
        EXPECT_EQ(blended, 0.5f * expected.sobel + 0.2f * expected.laplacian + 0.3f * expected.brenner);
    }
}

// The same over many random frames and persons: sizes down to 2 x 2 pixels, key points
// inside, on and beyond the borders.
TEST_F(LocalSharpnessTest, PatchWiseMeasuresEqualTheWholeFrameComputationOnRandomFrames)
{
    // A fixed seed makes every run draw the same frames and persons, so a failing trial can be
    // repeated.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> coordinate(-0.2f, 1.2f);
    // The pool keeps a frame's buffer at the size it first had: four of the largest size.
    for (uint32_t frame = 0; frame < 4; ++frame) {
        // Widths below run from 2 to 151 and heights from 2 to 121, so every later frame fits into
        // these buffers.
        PoolFrame(frame, cv::Mat(121, 151, CV_8UC1, cv::Scalar(0)));
    }
    // Counts the trials with a real result. Without it the test would also pass if every trial
    // compared 0 with 0.
    int measured = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const int width = 2 + static_cast<int>(rng() % 150);
        const int height = 2 + static_cast<int>(rng() % 120);
        const cv::Mat grey = NoiseImage(width, height, rng());
        std::vector<PoseEstimationResult> persons(1 + rng() % 3);
        for (auto& person : persons) {
            // The neck falls within 0.08 to 0.92 across and -0.1 to 0.6 down, and the scale below
            // runs from 0.1 to 3.0, giving both tiny patches and patches that leave the frame.
            const float neckX = coordinate(rng) * 0.6f + 0.2f;
            const float neckY = coordinate(rng) * 0.5f;
            person = Person(neckX, neckY, 0.1f + static_cast<float>(rng() % 30) / 10.0f);
            // One key point is thrown anywhere from -0.2 to 1.2. It may be the neck or a hip,
            // which changes the torso and with it the size of every patch.
            person.points[rng() % kPoseKeyPointCount] = {coordinate(rng), coordinate(rng)};
        }
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(width) + "x" + std::to_string(height));
        SharpnessPoseInfo info = Info(grey, persons);
        const Measures expected = WholeFrameReference(grey, info);
        // Stops at the first mismatch, so one fault is not reported for hundreds of trials; the
        // trace names the trial and its size.
        ASSERT_EQ(local_.CalculateLocalSharpnessSobel(grey, info), expected.sobel);
        ASSERT_EQ(local_.CalculateLocalSharpnessLaplacian(grey, info), expected.laplacian);
        ASSERT_EQ(local_.CalculateLocalSharpnessBrenner(grey, info), expected.brenner);
        // Through the pool the three are measured in one pass over the patch rows.
        const uint32_t frame = static_cast<uint32_t>(trial % 4);
        PoolFrame(frame, grey);
        // This overload takes the persons directly, so no history entry has to be found for the
        // frame number.
        ASSERT_EQ(local_.CalculateSharpnessLocal(static_cast<int32_t>(frame), width, height, persons),
                  0.5f * expected.sobel + 0.2f * expected.laplacian + 0.3f * expected.brenner);
        measured += expected.sobel > 0.0f ? 1 : 0;
    }
    EXPECT_GT(measured, 100);  // many trials have patches to measure, the others none
}

TEST_F(LocalSharpnessTest, ProtagonistTorsoAndPatchOfAThousandPixelFrame)
{
    PoseEstimationResult pose{};
    pose.points[KP::neck] = {0.5f, 0.3f};
    // The hips' midpoint is (500, 600) in pixels and the neck is at (500, 300), hence a torso of
    // 300. Each patch reaches 100 around its point, so the head at (500, 500) covers 400 up to,
    // but not including, 600.
    pose.points[KP::leftHip] = {0.45f, 0.6f};
    pose.points[KP::rightHip] = {0.55f, 0.6f};
    pose.points[KP::head] = {0.5f, 0.5f};
    SharpnessPoseInfo info;
    info.width = 1000;
    info.height = 1000;
    info.persons = {pose};
    OdxSharpnessEstimationLocal::ChooseProtagonist(info);
    EXPECT_EQ(info.protagonistIndex, 0);
    EXPECT_EQ(info.torsoLength, 300.0f);
    cv::Rect patch;
    ASSERT_TRUE(OdxSharpnessEstimationLocal::KeyPointPatch(info, KP::head, patch));
    EXPECT_EQ(patch, cv::Rect(400, 400, 200, 200));  // x and y 400 .. 599

    // The same patch through the pool, with its debug lines.
    AI_Log_SetLevel(kTag, 0);
    PoolFrame(6, cv::Mat(1000, 1000, CV_8UC1, cv::Scalar(90)));
    // Frame 6 reads entry 2. The flat picture makes every sum 0, while the patch area in the log
    // is still 200 x 200 = 40000.
    EXPECT_EQ(local_.CalculateSharpnessLocal(6, 1000, 1000, History(3, 2, {pose})), 0.0f);
    EXPECT_TRUE(log_->Contains(0, kTag, "frameNumber [6], height [1000], width [1000]."));
    EXPECT_TRUE(log_->Contains(0, kTag, "Pose keypoint num: 14."));
    EXPECT_TRUE(log_->Contains(0, kTag, "patchXmin 400, patchXmax 600, patchYmin 400, patchYmax 600."));
    EXPECT_TRUE(log_->Contains(0, kTag, "kepoint: 12, sum: 0.000000, area: 40000.000000."));
}

TEST_F(LocalSharpnessTest, ProtagonistIsTheFirstOfTheLongestTorsosWithNeckAndHips)
{
    // On the 480 rows used below this torso is 0.3 x 480 = 144 pixels, and the longer person's is
    // 216.
    const PoseEstimationResult a = Person(0.3f, 0.2f, 1.0f);
    const PoseEstimationResult b = Person(0.6f, 0.2f, 1.0f);  // same torso as a
    const PoseEstimationResult longer = Person(0.5f, 0.1f, 1.5f);
    struct Case {
        const char* name;
        std::vector<PoseEstimationResult> persons;
        int32_t index;
    };
    // From the third case on, the longer person comes first and would win if it were whole. Each
    // case spoils one of its joints, so index 1 shows that it was passed over; a single coordinate
    // of 0 is enough to count as not found.
    const std::vector<Case> cases = {
        {"equal torsos keep the first", {a, b}, 0},
        {"a strictly longer torso wins", {a, longer, b}, 1},
        {"no neck x", {WithPoint(longer, KP::neck, 0.0f, 0.1f), a}, 1},
        {"no neck y", {WithPoint(longer, KP::neck, 0.5f, 0.0f), a}, 1},
        {"no left hip", {WithPoint(longer, KP::leftHip, 0.0f, 0.0f), a}, 1},
        {"no right hip", {WithPoint(longer, KP::rightHip, 0.55f, 0.0f), a}, 1},
        {"not-a-number neck", {WithPoint(longer, KP::neck, kNaN, 0.1f), a}, 1},
        {"infinite hip", {WithPoint(longer, KP::leftHip, kInf, 0.5f), a}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharpnessPoseInfo info;
        info.width = 640;
        info.height = 480;
        info.persons = c.persons;
        OdxSharpnessEstimationLocal::ChooseProtagonist(info);
        EXPECT_EQ(info.protagonistIndex, c.index);
        // A spoiled torso must not leak into the result: the length has to be that of the person
        // chosen.
        EXPECT_GT(info.torsoLength, 0.0f);
        EXPECT_TRUE(std::isfinite(info.torsoLength));
    }
}

// Without a measurable person the torso is 0, every patch is empty and so is the result;
// garbage key points never turn into a number that is not finite.
TEST_F(LocalSharpnessTest, UnmeasurablePersonsGiveZero)
{
    const PoseEstimationResult person = Person(0.5f, 0.3f, 1.0f);
    struct Case {
        const char* name;
        PoseEstimationResult pose;
    };
    // The first four cases spoil the neck or hips, so there is no usable torso. The last four keep
    // a good torso and spoil one limb: a single patch that cannot be placed makes the whole result
    // 0. The values of 1e30 also check coordinates that no int can hold.
    const std::vector<Case> cases = {
        {"no neck", WithPoint(person, KP::neck, 0.0f, 0.0f)},
        {"no hips", WithPoint(WithPoint(person, KP::leftHip, 0.0f, 0.0f), KP::rightHip, 0.0f, 0.0f)},
        {"not-a-number hip", WithPoint(person, KP::rightHip, kNaN, kNaN)},
        {"huge neck", WithPoint(person, KP::neck, 1e30f, 1e30f)},
        {"not-a-number wrist", WithPoint(person, KP::leftWrist, kNaN, 0.5f)},
        {"wrist far right", WithPoint(person, KP::leftWrist, 1e30f, 0.5f)},
        {"wrist far left", WithPoint(person, KP::leftWrist, -1e30f, 0.5f)},
        {"ankle below the frame", WithPoint(person, KP::leftAnkle, 0.5f, 2.0f)},
    };
    const cv::Mat grey = NoiseImage(97, 61, 3);
    // One pooled frame serves all cases: frame 0 reads history entry 0, which holds the case's
    // person.
    PoolFrame(0, grey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharpnessPoseInfo info = Info(grey, {c.pose});
        EXPECT_EQ(local_.CalculateLocalSharpnessSobel(grey, info), 0.0f);
        EXPECT_EQ(local_.CalculateLocalSharpnessLaplacian(grey, info), 0.0f);
        EXPECT_EQ(local_.CalculateLocalSharpnessBrenner(grey, info), 0.0f);
        EXPECT_EQ(local_.CalculateSharpnessLocal(0, 97, 61, History(1, 0, {c.pose})), 0.0f);
    }
    // The same person with all key points in place does measure.
    EXPECT_GT(local_.CalculateSharpnessLocal(0, 97, 61, History(1, 0, {person})), 0.0f);
}

TEST_F(LocalSharpnessTest, ConstantGreyMeasuresZeroOnAllThree)
{
    AI_Log_SetLevel(kTag, 0);
    const cv::Mat grey(61, 97, CV_8UC1, cv::Scalar(128));
    PoolFrame(30, grey);
    EXPECT_EQ(local_.CalculateSharpnessLocal(30, 97, 61, History(11, 10, {Person(0.5f, 0.3f, 1.0f)})), 0.0f);
    EXPECT_TRUE(log_->Contains(
        0, kTag, "localLaplacianSharpness: 0.000000, localSobelSharpness: 0.000000, localBrennerSharpness: 0.000000."));
    // Shows that the 0 was measured on real patches and did not come from the early exit for a
    // missing person.
    EXPECT_FALSE(log_->Contains(0, kTag, "Protagonist is empty."));
}

// On a ramp rising by 1 per column, away from the borders: the blurred ramp is the ramp,
// its horizontal Scharr is 16 * 2 = 32 and the vertical 0, the Laplacian is 0, and the
// Brenner value of a w x h patch is 4 * h * (w - 2) / (w * h).
TEST_F(LocalSharpnessTest, ColumnRampGivesTheHandComputedMeasures)
{
    cv::Mat ramp(200, 200, CV_8UC1);
    for (int r = 0; r < ramp.rows; ++r) {
        for (int c = 0; c < ramp.cols; ++c) {
            // Columns end at 199, so the ramp never wraps around at 256.
            ramp.at<uint8_t>(r, c) = static_cast<uint8_t>(c);
        }
    }
    // The torso is 0.3 x 0.8 x 200 = 48 pixels, so patches reach 16 pixels each way and stay well
    // inside the frame.
    SharpnessPoseInfo info = Info(ramp, {Person(0.5f, 0.35f, 0.8f)});
    float brenner = 0.0f;
    for (int k = 0; k < kPoseKeyPointCount; ++k) {
        cv::Rect p;
        ASSERT_TRUE(OdxSharpnessEstimationLocal::KeyPointPatch(info, k, p));
        // The filters reflect pixels at the frame border, which bends the ramp there. These four
        // checks keep each patch two pixels clear of it, where the hand-computed values hold.
        ASSERT_GE(p.x, 2);
        ASSERT_GE(p.y, 2);
        ASSERT_LE(p.x + p.width, 198);
        ASSERT_LE(p.y + p.height, 198);
        // Each pair two columns apart differs by 2, and its square is 4. A patch 32 wide gives 4 x
        // 30 / 32 = 3.75.
        brenner += 4.0 * p.height * (p.width - 2) / (static_cast<double>(p.width) * p.height);
    }
    brenner /= 14;
    EXPECT_EQ(local_.CalculateLocalSharpnessSobel(ramp, info), 32.0f);
    EXPECT_EQ(local_.CalculateLocalSharpnessLaplacian(ramp, info), 0.0f);
    EXPECT_EQ(local_.CalculateLocalSharpnessBrenner(ramp, info), brenner);
    EXPECT_GT(brenner, 3.0f);

    PoolFrame(3, ramp);
    // The blend leaves out the Laplacian's 0.2 share because that measure is 0 here.
    EXPECT_EQ(local_.CalculateSharpnessLocal(3, 200, 200, History(2, 1, {Person(0.5f, 0.35f, 0.8f)})),
              0.5f * 32.0f + 0.3f * brenner);
}

TEST_F(LocalSharpnessTest, PoseHistoryIsIndexedByFrameNumberOverThree)
{
    AI_Log_SetLevel(kTag, 0);
    const cv::Mat grey = NoiseImage(97, 61, 11);
    PoolFrame(30, grey);
    const PoseEstimationResult person = Person(0.5f, 0.3f, 1.0f);
    // The reference does not depend on the history, so a match below proves that the right entry
    // was read.
    const Measures expected = WholeFrameReference(grey, Info(grey, {person}));
    // Entry 10 is used whatever frame number it carries (500 + 10 here).
    EXPECT_EQ(local_.CalculateSharpnessLocal(30, 97, 61, History(11, 10, {person})),
              0.5f * expected.sobel + 0.2f * expected.laplacian + 0.3f * expected.brenner);
    EXPECT_GT(expected.sobel, 0.0f);
    EXPECT_FALSE(log_->Contains(0, kTag, "Protagonist is empty."));
    // A history of 10 entries has no entry for frame 30.
    std::vector<PoseEstimationInfo> shortHistory = History(10, 9, {person});
    // Frame 30 needs entry 10, but the entries end at 9. The result has to be 0 without reading
    // past the end.
    EXPECT_EQ(local_.CalculateSharpnessLocal(30, 97, 61, shortHistory), 0.0f);
    EXPECT_TRUE(log_->Contains(0, kTag, "Protagonist is empty."));
    // An entry without persons measures 0 as well.
    log_->Clear();
    // The person stands in entry 3 and entry 10 is empty; neighbouring entries are not searched.
    // The log was cleared first, so the line found next comes from this call.
    EXPECT_EQ(local_.CalculateSharpnessLocal(30, 97, 61, History(11, 3, {person})), 0.0f);
    EXPECT_TRUE(log_->Contains(0, kTag, "Protagonist is empty."));
}

TEST_F(LocalSharpnessTest, NothingToMeasureGivesZeroWithoutALine)
{
    AI_Log_SetLevel(kTag, 0);
    // The pooled frame is 16 x 8, so the last case, which asks for that very size, can give 0 only
    // for want of poses.
    PoolFrame(0, NoiseImage(16, 8, 1));
    const auto history = History(1, 0, {Person(0.5f, 0.3f, 1.0f)});
    struct Case {
        int width;
        int height;
        bool withPoses;
    } cases[] = {{0, 8, true}, {16, 0, true}, {-16, 8, true}, {16, -8, true}, {16, 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        log_->Clear();
        EXPECT_EQ(local_.CalculateSharpnessLocal(0, c.width, c.height,
                                                 c.withPoses ? history : std::vector<PoseEstimationInfo>{}),
                  0.0f);
        // Holds even with debug lines enabled. This sets an empty history apart from one that is
        // too short, which logs that the protagonist is empty.
        EXPECT_TRUE(log_->Records().empty());
    }
}

TEST_F(LocalSharpnessTest, FrameMissingFromThePoolGivesZero)
{
    // Entry 3 holds a person for frame 9, so the absent image is the one reason for the 0.
    EXPECT_EQ(local_.CalculateSharpnessLocal(9, 16, 8, History(4, 3, {Person(0.5f, 0.3f, 1.0f)})), 0.0f);
    EXPECT_TRUE(log_->Contains(3, kTag, "imageAddr is nullptr."));
}

// The grey image wraps the pooled buffer: one smaller than width x height is never read.
TEST_F(LocalSharpnessTest, PooledBufferSmallerThanTheLumaPlaneGivesZero)
{
    // A 4:2:0 frame of 8 x 8 takes 64 luma and 32 chroma bytes, 96 together. The 64 x 64 asked for
    // next would need 4096.
    PoolFrame(4, NoiseImage(8, 8, 2));  // 96 bytes
    EXPECT_EQ(local_.CalculateSharpnessLocal(4, 64, 64, History(2, 1, {Person(0.5f, 0.3f, 1.0f)})), 0.0f);
    EXPECT_TRUE(log_->Contains(3, kTag, "Image buf is smaller than the frame. size: 96, width: 64, height: 64."));
    // Exactly width x height bytes are enough (12 x 8 = 96): the measures run.
    AI_Log_SetLevel(kTag, 0);
    log_->Clear();
    // Read as 12 x 8, the picture runs on into the chroma bytes, which PoolFrame never fills. The
    // value is therefore unknown, and the test asks only that it is finite.
    const float value = local_.CalculateSharpnessLocal(4, 12, 8, History(2, 1, {Person(0.5f, 0.3f, 1.0f)}));
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_TRUE(log_->Contains(0, kTag, "Pose keypoint num: 14."));
    // Together with the debug line above, this pins the limit: a buffer of exactly width x height
    // is accepted.
    EXPECT_EQ(log_->Count(3, kTag, "Image buf is smaller than the frame. size: 96, width: 12, height: 8."), 0u);
}

TEST_F(LocalSharpnessTest, InitNeedsAClientContext)
{
    // Undoes what SetUp did, so that a new object finds no client to bind to. TearDown repeats
    // both steps afterwards.
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy("local");
    OdxSharpnessEstimationLocal unbound;
    EXPECT_EQ(unbound.init(), 1);
    // An object whose init() failed can still be called: it gives 0 and logs the reason.
    EXPECT_EQ(unbound.CalculateSharpnessLocal(0, 16, 8, History(1, 0, {Person(0.5f, 0.3f, 1.0f)})), 0.0f);
    EXPECT_TRUE(log_->Contains(3, kTag, "commonProxy_ is nullptr."));
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

// Smooth content (blurred noise, as photos mostly are) and large patches: the variance of the
// Laplacian formed from integer sums equals cv::meanStdDev over the whole-frame Laplacian.
TEST_F(LocalSharpnessTest, PatchWiseMeasuresEqualTheWholeFrameComputationOnSmoothLargeFrames)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 12; ++trial) {
        // Widths run from 320 to 719 and heights from 240 to 539, so patches cover far more pixels
        // than in the small-frame tests.
        const int width = 320 + static_cast<int>(rng() % 400);
        const int height = 240 + static_cast<int>(rng() % 300);
        cv::Mat grey = NoiseImage(width, height, rng());
        // Kernel sizes are the odd numbers 3 to 11, as cv::GaussianBlur accepts only odd ones; the
        // sigma of 0 lets OpenCV derive it from the size.
        const int blur = 3 + 2 * static_cast<int>(rng() % 5);
        cv::GaussianBlur(grey, grey, cv::Size(blur, blur), 0.0);
        const std::vector<PoseEstimationResult> persons = {Person(0.5f, 0.25f, 0.8f + 0.1f * (trial % 5))};
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        SharpnessPoseInfo info = Info(grey, persons);
        const Measures expected = WholeFrameReference(grey, info);
        // Guards the comparisons below: with an unplaceable patch both sides would be 0 and agree
        // without testing anything.
        ASSERT_GT(expected.laplacian, 0.0f);
        EXPECT_EQ(local_.CalculateLocalSharpnessSobel(grey, info), expected.sobel);
        EXPECT_EQ(local_.CalculateLocalSharpnessLaplacian(grey, info), expected.laplacian);
        EXPECT_EQ(local_.CalculateLocalSharpnessBrenner(grey, info), expected.brenner);
    }
}

// Several frames measured at once, on threads of their own, give each frame's own value in
// the order asked, repeated frames, frames without persons (0) and unmeasurable ones (no
// pooled image: 0) included.
TEST_F(LocalSharpnessTest, FramesMeasuredTogetherGiveTheirOneByOneValuesInOrder)
{
    const int width = 160;
    const int height = 120;
    // The requests keep pointers to these two vectors, so both must outlive every call that uses
    // the requests.
    const std::vector<PoseEstimationResult> persons = {Person(0.5f, 0.3f, 1.0f)};
    const std::vector<PoseEstimationResult> otherPersons = {Person(0.4f, 0.2f, 0.7f)};
    std::vector<OdxSharpnessEstimationLocal::FrameRequest> requests;
    for (int32_t frame = 0; frame < 12; ++frame) {
        PoolFrame(static_cast<uint32_t>(frame), NoiseImage(width, height, static_cast<uint32_t>(100 + frame)));
        // Each frame has noise of its own and the poses alternate, so results returned in the
        // wrong order would show up as differences.
        requests.push_back({frame, frame % 2 == 0 ? &persons : &otherPersons});
    }
    requests.push_back({4, &persons});   // asked twice
    requests.push_back({5, nullptr});    // nobody to measure
    requests.push_back({60, &persons});  // never pooled
    std::vector<float> oneByOne;
    for (const auto& request : requests) {
        // A request without persons has nothing to dereference for the single-frame call, so its
        // expected 0 is filled in directly.
        oneByOne.push_back(request.persons == nullptr
                               ? 0.0f
                               : local_.CalculateSharpnessLocal(request.frameNumber, width, height, *request.persons));
    }
    // Makes sure that the comparison below involves real measurements and not zeros alone.
    ASSERT_GT(oneByOne[0], 0.0f);
    // Compares the length and every element exactly: 15 requests must give 15 values, the repeated
    // frame 4 included.
    EXPECT_EQ(local_.CalculateSharpnessLocal(requests, width, height), oneByOne);
    EXPECT_TRUE(local_.CalculateSharpnessLocal(std::vector<OdxSharpnessEstimationLocal::FrameRequest>{}, width, height)
                    .empty());
}

}  // namespace
}  // namespace norvi
