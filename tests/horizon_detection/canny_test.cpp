/*
 * Checks a Canny edge detector stage by stage, from kernel and gradients through threshold choice,
 * thinning and tracing to the complete Canny call. Images are synthetic and seeded, so a failure
 * repeats exactly. In an edge map 128 is a candidate, 255 a confirmed edge and 0 no edge; tests
 * prefill maps with 77, a value outside that set, to tell a pixel that was written from one that
 * was left alone. The fixture captures log output, because rejected input is expected to give both
 * a -1 and an error line.
 */
#include "algos/horizon_detection/tilt_correction/canny.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ai_log.h"
#include "ai_log_capture.h"
#include "horizon_test_values.h"

namespace norvi {
namespace {

constexpr float kSqrtTwo = 1.4142135f;

using Image = std::vector<unsigned char>;

// Each side is widened before the multiplication, so the product is formed in size_t and not in
// int. Sizes must not be negative here, since the cast would turn them into huge values.
size_t Pixels(BaseImageSize size)
{
    return static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
}

// Row-major index without padding between rows: in a 23 x 17 image, row 2, column 3 is 2 * 23 + 3
// = 49. Nothing is range-checked, so callers must stay inside the image.
size_t At(BaseImageSize size, int row, int col)
{
    return static_cast<size_t>(row) * static_cast<size_t>(size.width) + static_cast<size_t>(col);
}

// Black up to the middle and white from there on. With a side of 32 the half is 16, so pixel 15 is
// the last dark one and 16 the first bright one; `vertical` makes the edge line run from top to
// bottom.
Image StepImage(BaseImageSize size, bool vertical)
{
    Image image(Pixels(size), 0);
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            const int position = vertical ? col : row;
            const int half = vertical ? size.width / 2 : size.height / 2;
            image[At(size, row, col)] = position >= half ? 255 : 0;
        }
    }
    return image;
}

// Deterministic texture: a bright disc and pseudo-random noise.
Image TexturedImage(BaseImageSize size)
{
    Image image(Pixels(size));
    uint32_t state = 12345;
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            // Unsigned arithmetic wraps by definition, so the noise sequence is the same on every
            // platform.
            state = state * 1103515245u + 12345u;
            const int dr = row - size.height / 2;
            const int dc = col - size.width / 3;
            // The disc has a radius of just under 10 and sits a third of the way across, off the
            // middle, so the picture is not symmetric from left to right.
            const int base = dr * dr + dc * dc < 100 ? 200 : 60;
            // The brightest possible value is 200 + 39 = 239, so the cast never wraps. The noise
            // comes from the upper bits because the low bits of such a generator repeat quickly.
            image[At(size, row, col)] = static_cast<unsigned char>(base + static_cast<int>((state >> 16) % 40));
        }
    }
    return image;
}

// Pixel (row, col) moves to (col, row). The result is size.height wide, which is why the index
// multiplies by the height; the caller must describe it with the two sides exchanged.
Image Transposed(const Image& image, BaseImageSize size)
{
    Image result(image.size());
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            result[static_cast<size_t>(col) * static_cast<size_t>(size.height) + static_cast<size_t>(row)] =
                image[At(size, row, col)];
        }
    }
    return result;
}

class CannyTest : public ::testing::Test {
protected:
    void TearDown() override { ResetLogLevels(); }

    // The fill value exposes any pixel that Canny does not write: comparing the whole map with 0
    // and 255 then fails. Sigma is fixed at the square root of two, so tests vary just the image
    // and the ratios.
    int Run(const Image& image, BaseImageSize size, CannyRatio ratio, Image& edge)
    {
        edge.assign(Pixels(size), 77);
        return Canny(image.data(), size, kSqrtTwo, ratio, edge.data());
    }

    // Counts by level and tag and ignores the text, so a test can demand exactly one error line
    // whatever it says.
    size_t ErrorLines() const
    {
        size_t count = 0;
        for (const LogRecord& record : capture_.Records()) {
            count += record.level == kErrorLevel && record.tag == kCannyTag ? 1 : 0;
        }
        return count;
    }

    // GoogleTest builds a new fixture object for each test, so counts do not carry over from one
    // test's capture to the next.
    LogCapture capture_;
};

// --- kernels ---------------------------------------------------------------------------------

TEST_F(CannyTest, GaussianOfSqrtTwoHasSixteenTapsCentredOnTapSeven)
{
    float kernel[16];
    ASSERT_EQ(MakeGauss(kSqrtTwo, kernel, 16), 0);
    float sum = 0.0f;
    for (float tap : kernel) {
        sum += tap;
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    // Seven pairs lie around tap 7. Equality is exact, so both sides must come out identical to
    // the last bit, and the values must fall strictly with distance. Tap 15 has no partner and is
    // checked on its own below.
    for (int d = 1; d <= 7; ++d) {
        EXPECT_EQ(kernel[7 - d], kernel[7 + d]) << "distance " << d;
        EXPECT_LT(kernel[7 + d], kernel[7 + d - 1]);
    }
    // exp(-x^2 / (2 sigma^2)) with sigma^2 = 2: one step from the centre is a factor exp(-1/4).
    EXPECT_NEAR(kernel[8] / kernel[7], std::exp(-0.25f), 1e-6f);
    EXPECT_LT(kernel[15], kernel[0]);  // the extra tap lies 8 to the right, the first 7 to the left
}

TEST_F(CannyTest, MakeGaussRejectsBadArgumentsAndIgnoresEmptyKernels)
{
    // The nines are markers: after two bad sigmas and a zero length they must all still be there,
    // which shows that none of those calls wrote to the kernel.
    float kernel[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_EQ(MakeGauss(0.0f, kernel, 4), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kCannyTag, "Err smooth gradient. sigma 0.000000."));
    EXPECT_EQ(MakeGauss(-1.5f, kernel, 4), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kCannyTag, "Err smooth gradient. sigma -1.500000."));
    EXPECT_EQ(MakeGauss(1.0f, nullptr, 4), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kCannyTag, "pKernel is nullptr."));
    // A length of 0 counts as success with nothing to do, unlike a null kernel, which is an error.
    EXPECT_EQ(MakeGauss(1.0f, kernel, 0), 0);
    for (float tap : kernel) {
        EXPECT_EQ(tap, 9.0f);
    }
}

// --- gradients -------------------------------------------------------------------------------

// A single bright pixel shows the filter geometry: 16 taps, convolution (reversed taps) with
// the kernel centre on tap 7, which puts the response peak one pixel up and left of the impulse.
TEST_F(CannyTest, ImpulseResponseHasSixteenTapSupportAndDerivativeSigns)
{
    const BaseImageSize size{40, 40};
    const int centre = 20;
    // With the impulse at 20, the 16 responding positions run from 12 to 27, well inside the 40
    // pixels, so border handling has no influence on the result.
    Image image(Pixels(size), 0);
    image[At(size, centre, centre)] = 100;
    std::vector<float> gradX(Pixels(size));
    std::vector<float> gradY(Pixels(size));
    ASSERT_EQ(SmoothGradient(image.data(), size, kSqrtTwo, CannyGrad{gradX.data(), gradY.data()}), 0);

    float strongest = 0.0f;
    int strongestRow = -1;
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            const float gx = gradX[At(size, row, col)];
            // The response at column c comes from tap c - 12: column 12 gets tap 0, 19 gets tap 7
            // and 27 gets tap 15. Tap 7 of the derivative is zero, so column 19 is exactly zero
            // although it lies inside the support.
            const bool inSupport = row >= centre - 8 && row <= centre + 7 && col >= centre - 8 && col <= centre + 7;
            if (!inSupport || col == centre - 1) {
                EXPECT_EQ(gx, 0.0f) << row << "," << col;
            } else if (col < centre - 1) {
                EXPECT_GT(gx, 0.0f) << row << "," << col;  // brighter to the right
            } else {
                EXPECT_LT(gx, 0.0f) << row << "," << col;
            }
            // Across the rows the X pass only smooths, so the strongest row shows where the
            // Gaussian's centre tap lands: row 19 for an impulse at 20.
            if (std::fabs(gx) > strongest) {
                strongest = std::fabs(gx);
                strongestRow = row;
            }
            // The Y pass is the X pass with the axes exchanged.
            EXPECT_EQ(gradY[At(size, row, col)], gradX[At(size, col, row)]) << row << "," << col;
        }
    }
    EXPECT_EQ(strongestRow, centre - 1);
}

TEST_F(CannyTest, GradientYOfTransposedImageIsTransposedGradientX)
{
    // The sides differ on purpose. With a square image, an exchange of width and height in one of
    // the passes could go unnoticed.
    const BaseImageSize size{23, 17};
    const BaseImageSize flipped{17, 23};
    const Image image = TexturedImage(size);
    const Image transposed = Transposed(image, size);
    std::vector<float> gradX(Pixels(size));
    std::vector<float> gradY(Pixels(size));
    std::vector<float> flippedX(Pixels(size));
    std::vector<float> flippedY(Pixels(size));
    ASSERT_EQ(SmoothGradient(image.data(), size, kSqrtTwo, CannyGrad{gradX.data(), gradY.data()}), 0);
    ASSERT_EQ(SmoothGradient(transposed.data(), flipped, kSqrtTwo, CannyGrad{flippedX.data(), flippedY.data()}), 0);
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            // No tolerance is allowed, so the two passes have to agree bit for bit and not just
            // approximately.
            ASSERT_EQ(flippedY[At(flipped, col, row)], gradX[At(size, row, col)]) << row << "," << col;
            ASSERT_EQ(flippedX[At(flipped, col, row)], gradY[At(size, row, col)]) << row << "," << col;
        }
    }
}

TEST_F(CannyTest, GradientStepsRejectBadArguments)
{
    const BaseImageSize size{8, 8};
    Image image(Pixels(size), 5);
    std::vector<float> gx(Pixels(size));
    std::vector<float> gy(Pixels(size));
    const CannyGrad grad{gx.data(), gy.data()};

    EXPECT_EQ(SmoothGradient(nullptr, size, kSqrtTwo, grad), -1);
    EXPECT_EQ(SmoothGradient(image.data(), BaseImageSize{0, 8}, kSqrtTwo, grad), -1);
    EXPECT_EQ(SmoothGradient(image.data(), size, 0.0f, grad), -1);
    EXPECT_EQ(SmoothGradient(image.data(), size, kSqrtTwo, CannyGrad{gx.data(), nullptr}), -1);
    // Null image, zero width, zero sigma and a missing Y buffer share one message, hence the count
    // of four. It is taken before the oversized sigma below, which has a message of its own.
    EXPECT_EQ(capture_.Count(kErrorLevel, kCannyTag, "Error smooth gradient."), 4u);

    EXPECT_EQ(SmoothGradient(image.data(), size, 1000.0f, grad), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kCannyTag, "Sigma too large: 1000.000000."));
    EXPECT_EQ(SmoothGradient(image.data(), size, std::numeric_limits<float>::quiet_NaN(), grad), -1);

    // The taps are valid memory and their values do not matter; that leaves the zero height and
    // the negative width as the only reasons for the two calls to fail.
    float taps[16] = {};
    const CannyKernel kernel{taps, taps};
    EXPECT_EQ(CalculatGradientX(image.data(), gx.data(), 16, BaseImageSize{8, 0}, kernel), -1);
    EXPECT_EQ(CalculatGradientY(image.data(), gy.data(), 16, BaseImageSize{-1, 8}, kernel), -1);
    EXPECT_EQ(capture_.Count(kErrorLevel, kCannyTag, "New size is zreo."), 2u);
}

// --- thresholds ------------------------------------------------------------------------------

struct ThresholdCase {
    const char* name;
    std::vector<float> magnitudes;
    float highRatio;
    // The expected low value is the high one times 0.4, for instance 51.5625 * 0.4 = 20.625. The
    // low threshold is thus relative to the chosen high threshold, not to the maximum magnitude.
    float expectedHigh;
    float expectedLow;  // with a low ratio of 0.4
};

class SelectThresholdsTest : public CannyTest, public ::testing::WithParamInterface<ThresholdCase> {};

// Bin v * 63 / max rounded; the high threshold is max * (i + 1) / 64 for the first bin i whose
// cumulative count reaches high ratio * count.
TEST_P(SelectThresholdsTest, ChoosesThresholdsFromCumulativeHistogram)
{
    const ThresholdCase& param = GetParam();
    // Starting from -1 makes a call that reports success without storing thresholds fail the
    // comparisons.
    CannyRatio thresholds{-1.0f, -1.0f};
    ASSERT_EQ(SelectThresholds(param.magnitudes.data(), static_cast<int>(param.magnitudes.size()), thresholds,
                               param.highRatio, 0.4f),
              0);
    EXPECT_FLOAT_EQ(thresholds.high, param.expectedHigh);
    EXPECT_FLOAT_EQ(thresholds.low, param.expectedLow);
}

std::vector<float> OneToHundred()
{
    std::vector<float> values;
    for (int v = 1; v <= 100; ++v) {
        values.push_back(static_cast<float>(v));
    }
    return values;
}

INSTANTIATE_TEST_SUITE_P(Histograms, SelectThresholdsTest,
                         ::testing::Values(
                             // 9 of 10 values in bin 0; target 7 is reached there: 63 * 1/64.
                             ThresholdCase{"MostlyZero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 63}, 0.7f, 0.984375f, 0.39375f},
                             // target (int)(9.5 + 0.5) = 10 needs the top bin: factor 64/64.
                             ThresholdCase{"TargetInTopBin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 63}, 0.95f, 63.0f, 25.2f},
                             // values 1..49 fill bins 0..31 (49 < 50), so bin 32 is the first to reach 50: 100 * 33/64.
                             ThresholdCase{"Ramp", OneToHundred(), 0.5f, 51.5625f, 20.625f}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) {
                             // GoogleTest builds the test name from this string, so names must be
                             // unique within the suite and hold nothing but letters, digits and
                             // underscores.
                             return std::string(info.param.name);
                         });

TEST_F(CannyTest, SelectThresholdsRejectsBadInput)
{
    const float values[3] = {1.0f, 2.0f, 3.0f};
    CannyRatio thresholds{};
    // A single magnitude is refused with a message of its own; the null pointer, zero count and
    // ratio cases check the return value alone.
    EXPECT_EQ(SelectThresholds(values, 1, thresholds, 0.7f, 0.4f), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kCannyTag, "Too few magnitudes for thresholds: 1."));
    EXPECT_EQ(SelectThresholds(nullptr, 3, thresholds, 0.7f, 0.4f), -1);
    EXPECT_EQ(SelectThresholds(values, 0, thresholds, 0.7f, 0.4f), -1);
    // The ratios exclude both ends: a high ratio of exactly 1 and a low ratio of exactly 0 are
    // errors. NaN must be refused too, although any ordered comparison with it is false.
    EXPECT_EQ(SelectThresholds(values, 3, thresholds, 1.0f, 0.4f), -1);
    EXPECT_EQ(SelectThresholds(values, 3, thresholds, 0.7f, 0.0f), -1);
    EXPECT_EQ(SelectThresholds(values, 3, thresholds, std::numeric_limits<float>::quiet_NaN(), 0.4f), -1);
}

// --- non-maximum suppression -----------------------------------------------------------------

struct ThinCase {
    const char* name;
    float gx;
    float gy;
    // magnitudes of the 3 x 3 neighbourhood, row above first; the centre is 5
    float neighbourhood[9];
    // 128 when the centre stays a candidate, 0 when it is suppressed.
    unsigned char expected;
};

class ThinTest : public CannyTest, public ::testing::WithParamInterface<ThinCase> {};

// The two neighbours along the gradient are interpolated from the map. With gradient (1, -2) the
// weight is 0.5, so magnitudes 4 to the north and 7 to the north-east give 5.5, which beats the
// centre's 5 and drops it. With the 7 moved to the north-west the value ahead is just 2, and the
// centre is kept.
TEST_P(ThinTest, KeepsCentreOnlyWhenNotBelowInterpolatedNeighbours)
{
    const ThinCase& param = GetParam();
    const BaseImageSize size{3, 3};
    std::vector<float> magnitude(param.neighbourhood, param.neighbourhood + 9);
    // One gradient serves all nine pixels, yet only the centre has a full neighbourhood, so it is
    // the only pixel whose result depends on the case.
    std::vector<float> gradX(9, param.gx);
    std::vector<float> gradY(9, param.gy);
    Image edge(9, 77);
    Thin(edge.data(), magnitude.data(), size, gradX.data(), gradY.data());
    EXPECT_EQ(edge[4], param.expected);
    EXPECT_EQ(edge[0], 77);  // border pixels are left alone
}

// t = 0.5 everywhere; "ahead" is on the row above / column to the right.
INSTANTIATE_TEST_SUITE_P(
    Directions, ThinTest,
    ::testing::Values(
        // mainly vertical, signs differ: ahead between N and NE, behind between S and SW
        ThinCase{"VerticalOppositeSignsNorthEast", 1.0f, -2.0f, {0, 4, 7, 0, 5, 0, 0, 0, 0}, 0},
        ThinCase{"VerticalOppositeSignsIgnoresNorthWest", 1.0f, -2.0f, {7, 4, 0, 0, 5, 0, 0, 0, 0}, 128},
        ThinCase{"VerticalOppositeSignsSouthWest", -1.0f, 2.0f, {0, 0, 0, 0, 5, 0, 7, 4, 0}, 0},
        // mainly vertical, same signs: ahead between N and NW, behind between S and SE
        ThinCase{"VerticalSameSignsNorthWest", 1.0f, 2.0f, {7, 4, 0, 0, 5, 0, 0, 0, 0}, 0},
        ThinCase{"VerticalSameSignsSouthEast", 1.0f, 2.0f, {0, 0, 0, 0, 5, 0, 0, 4, 7}, 0},
        // mainly horizontal, signs differ: ahead between E and NE, behind between W and SW
        ThinCase{"HorizontalOppositeSignsNorthEast", 2.0f, -1.0f, {0, 0, 7, 0, 5, 4, 0, 0, 0}, 0},
        ThinCase{"HorizontalOppositeSignsIgnoresSouthEast", 2.0f, -1.0f, {0, 0, 0, 0, 5, 4, 0, 0, 7}, 128},
        // mainly horizontal, same signs: ahead between E and SE, behind between W and NW
        ThinCase{"HorizontalSameSignsSouthEast", 2.0f, 1.0f, {0, 0, 0, 0, 5, 4, 0, 0, 7}, 0},
        ThinCase{"HorizontalSameSignsNorthWest", 2.0f, 1.0f, {7, 0, 0, 4, 5, 0, 0, 0, 0}, 0},
        // ties count as maxima
        ThinCase{"PlateauIsKept", 2.0f, 0.0f, {5, 5, 5, 5, 5, 5, 5, 5, 5}, 128},
        ThinCase{"NoMagnitudeIsDropped", 0.0f, 0.0f, {0, 0, 0, 0, 1e-7f, 0, 0, 0, 0}, 0}),
    [](const ::testing::TestParamInfo<ThinCase>& info) { return std::string(info.param.name); });

// --- hysteresis ------------------------------------------------------------------------------

// Thin and trace a map whose gradients are horizontal, so that a vertical ridge of magnitudes
// survives the suppression as a one-pixel chain.
struct RidgeMap {
    explicit RidgeMap(BaseImageSize mapSize)
        : size(mapSize), magnitude(Pixels(mapSize), 0.0f), gradY(Pixels(mapSize), 0.0f), edge(Pixels(mapSize), 77)
    {
    }

    // Run passes these magnitudes as the X gradient as well, so setting a pixel sets both and the
    // two can never disagree.
    void Set(int row, int col, float value) { magnitude[At(size, row, col)] = value; }

    int Run(CannyRatio thresholds)
    {
        return ThinAndThrehold(edge.data(), CannyGrad{magnitude.data(), gradY.data()}, magnitude.data(), size,
                               thresholds);
    }

    BaseImageSize size;
    std::vector<float> magnitude;
    // Stays all zero. This is what makes each gradient horizontal, so a pixel competes only with
    // its west and east neighbours and a vertical line does not suppress itself.
    std::vector<float> gradY;
    Image edge;
};

TEST_F(CannyTest, WeakPixelsSurviveOnlyWhenConnectedToStrongOnes)
{
    RidgeMap map(BaseImageSize{12, 10});
    map.Set(1, 3, 10.0f);  // strong seed of ridge A
    for (int row = 2; row <= 8; ++row) {
        map.Set(row, 3, row == 6 ? 3.0f : 5.0f);  // weak, broken below the low threshold at row 6
        map.Set(row, 8, 5.0f);                    // ridge B: weak only
    }
    // High is 8 and low is 4. The seed of 10 pulls in rows 2 to 5 at 5; row 6 at 3 is below low
    // and breaks the chain, so rows 7 and 8 drop out although they are strong enough as weak
    // pixels. Ridge B has no value of 8 or more and vanishes entirely.
    ASSERT_EQ(map.Run(CannyRatio{8.0f, 4.0f}), 0);
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 12; ++col) {
            const bool edge = col == 3 && row >= 1 && row <= 5;
            EXPECT_EQ(map.edge[At(map.size, row, col)], edge ? 255 : 0) << row << "," << col;
        }
    }
}

TEST_F(CannyTest, TraceStopsAfterBudgetOfAnEighthOfThePixels)
{
    RidgeMap map(BaseImageSize{5, 40});  // budget 200 / 8 = 25 steps
    map.Set(1, 2, 10.0f);
    for (int row = 2; row <= 38; ++row) {
        map.Set(row, 2, 5.0f);
    }
    ASSERT_EQ(map.Run(CannyRatio{8.0f, 4.0f}), 0);
    // The seed and the 25 pixels its steps reached; the 26th step is refused.
    for (int row = 0; row < 40; ++row) {
        // Rows 27 to 38 were valid candidates that the trace never reached. They must end as 0
        // here, whereas TraceEdge called directly leaves such pixels at 128.
        EXPECT_EQ(map.edge[At(map.size, row, 2)], row >= 1 && row <= 26 ? 255 : 0) << row;
    }
}

TEST_F(CannyTest, TraceVisitsNeighboursEastFirstThenClockwise)
{
    // Two candidates east of the seed and two west of it. With a budget of 2 the east branch is
    // followed first and uses the budget up; the west neighbour, looked at later, is still marked
    // but no longer expanded.
    const BaseImageSize size{7, 5};
    Image edge(Pixels(size), 0);
    std::vector<float> magnitude(Pixels(size), 1.0f);
    for (int col : {1, 2, 4, 5}) {
        edge[At(size, 2, col)] = 128;
    }
    edge[At(size, 2, 3)] = 255;
    // The fields are the low threshold, the steps taken and the budget. Entering the seed is step
    // 1 and column 4 step 2; columns 5 and 2 are marked but refused as steps 3 and 4. Column 2 is
    // never expanded, so column 1 keeps its 128.
    CannyTraceParam param{0.5f, 0, 2};
    TraceEdge(CannyCoordinate{2, 3}, edge.data(), magnitude.data(), size, param);
    EXPECT_EQ(edge[At(size, 2, 4)], 255);
    EXPECT_EQ(edge[At(size, 2, 5)], 255);
    EXPECT_EQ(edge[At(size, 2, 2)], 255);
    EXPECT_EQ(edge[At(size, 2, 1)], 128);
    EXPECT_EQ(param.count, 4);  // every entry takes a step, also the refused ones
}

TEST_F(CannyTest, TraceEdgeRejectsPositionsOutsideTheMap)
{
    const BaseImageSize size{4, 4};
    Image edge(Pixels(size), 128);
    std::vector<float> magnitude(Pixels(size), 1.0f);
    CannyTraceParam param{0.5f, 0, 100};
    // Row 4 is the first one past a map of 4 rows. The count must stay 0, so the position is
    // refused before any step is charged.
    TraceEdge(CannyCoordinate{4, 0}, edge.data(), magnitude.data(), size, param);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kCannyTag, "Invalid trace input: (4, 0) in 4 x 4."));
    EXPECT_EQ(param.count, 0);
    for (unsigned char value : edge) {
        EXPECT_EQ(value, 128);
    }
}

// The trace as defined: depth-first recursion over the neighbours, east first then clockwise,
// one budget step per entry. Fine for the small maps below.
void RecursiveTrace(int row, int col, Image& edge, const std::vector<float>& magnitude, BaseImageSize size,
                    CannyTraceParam& param)
{
    // The increment happens even when the entry is refused, so the final count can exceed the
    // budget. A budget of 0 still gives a count of 1.
    if (param.count++ >= param.maxCount) {
        return;
    }
    // Pairs of row and column offsets. Rows grow downwards, so clockwise from the east means
    // south-east next and north-east last. The order decides which pixels are reached before the
    // budget runs out.
    static const int kOffsets[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    for (const auto& offset : kOffsets) {
        const int r = row + offset[0];
        const int c = col + offset[1];
        if (r < 0 || r >= size.height || c < 0 || c >= size.width) {
            continue;
        }
        const size_t index = At(size, r, c);
        if (edge[index] == 128 && magnitude[index] >= param.lowThreshold) {
            // Marking before descending keeps the recursion finite: a pixel that is already 255 no
            // longer matches 128, so no neighbour can enter it twice.
            edge[index] = 255;
            RecursiveTrace(r, c, edge, magnitude, size, param);
        }
    }
}

TEST_F(CannyTest, TraceMatchesTheRecursiveDefinitionStepForStep)
{
    uint32_t state = 2024;
    auto next = [&state](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int trial = 0; trial < 300; ++trial) {
        // Sides run from 3 to 14. Braced initialisers are evaluated from left to right, so the
        // sequence of random draws, and with it each trial, is the same with every compiler.
        const BaseImageSize size{static_cast<int>(3 + next(12)), static_cast<int>(3 + next(12))};
        Image edge(Pixels(size));
        std::vector<float> magnitude(Pixels(size));
        for (size_t i = 0; i < edge.size(); ++i) {
            // Roughly 55 in 100 pixels are candidates, and the rest split evenly between empty and
            // already confirmed, so the trace also meets pixels that it must not enter.
            edge[i] = next(100) < 55 ? 128 : (next(2) == 0 ? 0 : 255);
            magnitude[i] = static_cast<float>(next(10));
        }
        const CannyCoordinate seed{static_cast<int>(next(static_cast<uint32_t>(size.height))),
                                   static_cast<int>(next(static_cast<uint32_t>(size.width)))};
        // Magnitudes are 0 to 9, so a low threshold of 3 turns away about three in ten candidates.
        // Budgets run from 0 to 39; the small ones force the trace to stop midway, where a wrong
        // visiting order shows up in the map.
        const CannyTraceParam start{3.0f, 0, static_cast<int>(next(40))};
        // The copy has to be taken before TraceEdge runs, because both traces change the map in
        // place.
        Image expected = edge;
        CannyTraceParam expectedParam = start;
        RecursiveTrace(seed.row, seed.col, expected, magnitude, size, expectedParam);

        CannyTraceParam param = start;
        TraceEdge(seed, edge.data(), magnitude.data(), size, param);
        ASSERT_EQ(edge, expected) << "trial " << trial;
        ASSERT_EQ(param.count, expectedParam.count) << "trial " << trial;
    }
}

// A one-pixel serpentine climbing from the bottom row: runs every second row, joined by single
// connector pixels placed diagonally so that the east-first neighbour order follows the chain
// exactly. Returns the chain in order.
std::vector<CannyCoordinate> Serpentine(BaseImageSize size)
{
    std::vector<CannyCoordinate> chain;
    bool rightwards = true;
    const int firstCol = 2;
    const int lastCol = size.width - 3;
    for (int row = size.height - 2; row >= 1; row -= 2) {
        // The first run begins one column further left, at column 1. That column is free there
        // because the first connector sits on the right-hand side.
        const int start = chain.empty() ? 1 : firstCol;
        if (rightwards) {
            for (int col = start; col <= lastCol; ++col) {
                chain.push_back(CannyCoordinate{row, col});
            }
        } else {
            for (int col = lastCol; col >= firstCol; --col) {
                chain.push_back(CannyCoordinate{row, col});
            }
        }
        if (row - 2 >= 1) {
            // At width 1024 a run to the right ends at column 1021, its connector is at 1022 one
            // row up, and the next run starts at 1021 another row up. Runs are two rows apart, so
            // each chain pixel touches just its predecessor and successor, and the trace has no
            // choice of path.
            chain.push_back(CannyCoordinate{row - 1, rightwards ? size.width - 2 : 1});
        }
        rightwards = !rightwards;
    }
    return chain;
}

struct LongChainCase {
    const char* name;
    // True sets the budget to INT_MAX, so the trace ends when the chain does; false allows an
    // eighth of the pixels and stops it partway.
    bool fullBudget;
};

class LongChainTest : public CannyTest, public ::testing::WithParamInterface<LongChainCase> {};

// The chain is hundreds of thousands of pixels long: a recursive trace would need that many
// stack frames. Run on a worker thread, whose stack is far smaller than the chain.
TEST_P(LongChainTest, TracesAChainFarDeeperThanAThreadStackInOrder)
{
    const BaseImageSize size{1024, 1024};
    const std::vector<CannyCoordinate> chain = Serpentine(size);
    Image edge(Pixels(size), 0);
    std::vector<float> magnitude(Pixels(size), 0.0f);
    for (const CannyCoordinate& c : chain) {
        edge[At(size, c.row, c.col)] = 128;
        magnitude[At(size, c.row, c.col)] = 1.0f;
    }
    // The trace marks the neighbours it enters, not the pixel it starts from, so the seed has to
    // be confirmed beforehand.
    edge[At(size, chain[0].row, chain[0].col)] = 255;
    const int budget = GetParam().fullBudget ? INT_MAX : static_cast<int>(Pixels(size) / 8);
    // Guards the test's own premise: the chain has 521731 pixels against a required 393216, so a
    // budget of 131072 really does run out before the end.
    ASSERT_GT(chain.size(), Pixels(size) / 8 * 3);
    CannyTraceParam param{0.5f, 0, budget};

    std::thread worker([&] { TraceEdge(chain[0], edge.data(), magnitude.data(), size, param); });
    // The join must come before the map and the count are read, since the worker writes both
    // through references.
    worker.join();

    // With a limited budget each of the 131072 steps marks one more pixel, and the seed makes
    // 131073. The step count equals this number in both cases: the limited run adds one refused
    // entry, the unlimited one enters every pixel once.
    const size_t reached = GetParam().fullBudget ? chain.size() : static_cast<size_t>(budget) + 1;
    EXPECT_EQ(param.count, static_cast<int>(reached));
    // Mismatches are summed and checked once, so a broken trace reports one number and not
    // hundreds of thousands of failures.
    size_t mismatches = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        const unsigned char expected = i < reached ? 255 : 128;
        mismatches += edge[At(size, chain[i].row, chain[i].col)] == expected ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Budgets, LongChainTest,
                         ::testing::Values(LongChainCase{"EighthOfThePixels", false}, LongChainCase{"Unlimited", true}),
                         [](const ::testing::TestParamInfo<LongChainCase>& info) {
                             return std::string(info.param.name);
                         });

// --- the whole detector ----------------------------------------------------------------------

TEST_F(CannyTest, UniformImagesHaveNoEdges)
{
    const BaseImageSize size{32, 32};
    for (int value : {0, 1, 100, 255}) {
        Image edge;
        EXPECT_EQ(Run(Image(Pixels(size), static_cast<unsigned char>(value)), size, kRatios, edge), 0) << value;
        // Even with no gradient anywhere the call must succeed and write the whole map, border
        // included.
        EXPECT_EQ(edge, Image(Pixels(size), 0)) << value;
    }
}

TEST_F(CannyTest, StepEdgeGivesARidgeOfTwoPixelsAlongTheStep)
{
    // The step lies between pixels 15 and 16. The 16-tap derivative has a zero centre tap, so
    // the two pixels before the step get the same magnitude, and ties are kept.
    const BaseImageSize size{32, 32};
    for (bool vertical : {true, false}) {
        Image edge;
        ASSERT_EQ(Run(StepImage(size, vertical), size, kRatios, edge), 0);
        for (int row = 0; row < size.height; ++row) {
            for (int col = 0; col < size.width; ++col) {
                const int across = vertical ? col : row;
                const int along = vertical ? row : col;
                // The ridge runs from 1 to 30 and not from 0 to 31, because border pixels lack a
                // full neighbourhood and never become edges.
                const bool onRidge = (across == 14 || across == 15) && along >= 1 && along <= 30;
                EXPECT_EQ(edge[At(size, row, col)], onRidge ? 255 : 0) << vertical << " " << row << "," << col;
            }
        }
    }
}

TEST_F(CannyTest, RatiosMayComeInEitherOrderAndBorderStaysClear)
{
    const BaseImageSize size{48, 40};
    const Image image = TexturedImage(size);
    Image forward;
    Image reversed;
    // The larger of the two ratios has to act as the high one, whichever field it is in.
    ASSERT_EQ(Run(image, size, CannyRatio{0.7f, 0.4f}, forward), 0);
    ASSERT_EQ(Run(image, size, CannyRatio{0.4f, 0.7f}, reversed), 0);
    EXPECT_EQ(forward, reversed);

    size_t edges = 0;
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            const unsigned char value = forward[At(size, row, col)];
            ASSERT_TRUE(value == 0 || value == 255);
            const bool border = row == 0 || col == 0 || row == size.height - 1 || col == size.width - 1;
            if (border) {
                EXPECT_EQ(value, 0) << row << "," << col;
            }
            edges += value == 255 ? 1 : 0;
        }
    }
    // Without this check, a detector that always returned an empty map would pass everything
    // above.
    EXPECT_GT(edges, 0u);
}

TEST_F(CannyTest, ImagesWithoutInteriorComeOutEmpty)
{
    // Each size has a side shorter than 3, so no pixel has all eight neighbours. That is a valid
    // request with an empty result, not an error.
    for (const BaseImageSize& size :
         {BaseImageSize{2, 5}, BaseImageSize{5, 2}, BaseImageSize{1, 40}, BaseImageSize{40, 1}}) {
        Image edge;
        EXPECT_EQ(Run(TexturedImage(size), size, kRatios, edge), 0) << size.width << "x" << size.height;
        EXPECT_EQ(edge, Image(Pixels(size), 0)) << size.width << "x" << size.height;
    }
}

TEST_F(CannyTest, SinglePixelImageFails)
{
    Image edge;
    // One pixel has no interior either, yet it is expected to fail and not to give an empty map.
    // SelectThresholds likewise refuses a single magnitude.
    EXPECT_EQ(Run(Image{42}, BaseImageSize{1, 1}, kRatios, edge), -1);
}

struct InvalidCannyCase {
    const char* name;
    bool nullImage;
    bool nullEdge;
    BaseImageSize size;
    float sigma;
    CannyRatio ratio;
};

class InvalidCannyTest : public CannyTest, public ::testing::WithParamInterface<InvalidCannyCase> {};

TEST_P(InvalidCannyTest, FailsWithAnErrorLine)
{
    const InvalidCannyCase& param = GetParam();
    // Both buffers hold 64 bytes, enough for 8 x 8. The larger sizes below therefore depend on
    // Canny refusing them before it touches any pixel.
    Image image(64, 10);
    Image edge(64, 10);
    const int rc = Canny(param.nullImage ? nullptr : image.data(), param.size, param.sigma, param.ratio,
                         param.nullEdge ? nullptr : edge.data());
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(ErrorLines(), 1u);
    // A refused call must leave the caller's map as it was and not clear it first.
    EXPECT_EQ(edge, Image(64, 10));
}

// Each case spoils a single argument, so the failure can be blamed on it. The last one matters
// because 65536 * 65536 is 2^32, whose low 32 bits are all zero: a size check on a product
// truncated to 32 bits would see 0 pixels and not too many.
INSTANTIATE_TEST_SUITE_P(
    Arguments, InvalidCannyTest,
    ::testing::Values(InvalidCannyCase{"NullImage", true, false, {8, 8}, kSqrtTwo, kRatios},
                      InvalidCannyCase{"NullEdgeMap", false, true, {8, 8}, kSqrtTwo, kRatios},
                      InvalidCannyCase{"ZeroWidth", false, false, {0, 8}, kSqrtTwo, kRatios},
                      InvalidCannyCase{"NegativeHeight", false, false, {8, -3}, kSqrtTwo, kRatios},
                      InvalidCannyCase{"ZeroSigma", false, false, {8, 8}, 0.0f, kRatios},
                      InvalidCannyCase{
                          "NanSigma", false, false, {8, 8}, std::numeric_limits<float>::quiet_NaN(), kRatios},
                      InvalidCannyCase{"RatioZero", false, false, {8, 8}, kSqrtTwo, {0.7f, 0.0f}},
                      InvalidCannyCase{"RatioOne", false, false, {8, 8}, kSqrtTwo, {1.0f, 0.4f}},
                      // never read: refused before any allocation
                      InvalidCannyCase{"TooManyPixels", false, false, {8192, 4096}, kSqrtTwo, kRatios},
                      InvalidCannyCase{"ProductOverflowsInt", false, false, {65536, 65536}, kSqrtTwo, kRatios}),
    [](const ::testing::TestParamInfo<InvalidCannyCase>& info) { return std::string(info.param.name); });

TEST_F(CannyTest, InvalidInputLinesNameTheProblem)
{
    Image image(64, 10);
    Image edge(64, 10);
    EXPECT_EQ(Canny(image.data(), BaseImageSize{8192, 4096}, kSqrtTwo, kRatios, edge.data()), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kCannyTag, "Image too large: 8192 x 4096."));
    EXPECT_EQ(Canny(nullptr, BaseImageSize{8, 8}, kSqrtTwo, kRatios, edge.data()), -1);
    // The line reports size, sigma and ratios even when the null pointer is the cause, so the
    // numbers in it may all be valid. Sigma is printed with six decimals, hence 1.414214.
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kCannyTag,
                                  "Invalid canny input: size 8 x 8, sigma 1.414214, ratios 0.700000 0.400000."));
}

}  // namespace
}  // namespace norvi
