/*
 * Checks how the tilt of a photo is estimated, first as a whole and then step by step. The whole
 * runs from the photo through a grey thumbnail an eighth of its size and an edge map to an angle.
 * A line fitted along the lower edge decides first; otherwise a line search runs on the edge map
 * and the longest dense line is chosen. Synthetic photos with a known boundary drive the whole
 * path, and hand-made pixels, maps and line lists drive single steps. Log messages show which
 * branch ran, and an angle of -DBL_MAX means that none was found.
 */
#include "algos/horizon_detection/tilt_correction/tilt_correction.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ai_log.h"
#include "ai_log_capture.h"
#include "horizon_test_values.h"
#include "straightforward.h"

namespace norvi {
namespace {

constexpr double kPi = 3.14159265358979323846;

using Bytes = std::vector<unsigned char>;

double Degrees(double radians)
{
    return radians * 180.0 / kPi;
}

// A BGR photo, dark on one side of a straight boundary and bright on the other. The boundary
// passes through (px, py) and runs at `degrees` from level, positive when it falls to the right
// (rows grow downwards).
Bytes BoundaryPhoto(int width, int height, double degrees, double px, double py)
{
    // The normal is the boundary's direction turned by a right angle. At 0 degrees it is (0, 1)
    // and points down, so the lower part of the photo is the bright one.
    const double angle = degrees * kPi / 180.0;
    const double normalX = -std::sin(angle);
    const double normalY = std::cos(angle);
    Bytes photo(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Signed distance of the pixel's centre from the boundary, hence the added 0.5. At 5
            // degrees the boundary lies about 8.7 rows lower 100 columns further to the right.
            const double side = (x + 0.5 - px) * normalX + (y + 0.5 - py) * normalY;
            const unsigned char value = side > 0.0 ? 200 : 40;
            // Rows follow each other without padding, three bytes per pixel. Equal channels leave
            // brightness as the one difference between the two sides.
            unsigned char* pixel = &photo[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3];
            pixel[0] = pixel[1] = pixel[2] = value;
        }
    }
    return photo;
}

// Channels are stored blue first, the order the grey conversion expects; swapping two of them
// would change the grey level.
Bytes UniformPhoto(int width, int height, unsigned char blue, unsigned char green, unsigned char red)
{
    Bytes photo(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < photo.size(); i += 3) {
        photo[i] = blue;
        photo[i + 1] = green;
        photo[i + 2] = red;
    }
    return photo;
}

// Each test gets its own capture, so a check for zero records sees that test's own calls alone.
// TearDown undoes the debug levels that some tests set, which would otherwise add records to later
// ones.
class TiltCorrectionTest : public ::testing::Test {
protected:
    void TearDown() override { ResetLogLevels(); }

    LogCapture capture_;
};

// --- whole estimation ------------------------------------------------------------------------

struct BadPhotoCase {
    // One refused photo and the error line it must cause. The message tells the checks apart,
    // since each failure returns the same -1.
    const char* name;
    bool nullPhoto;
    int width;
    int height;
    const char* message;
};

class BadPhotoTest : public TiltCorrectionTest, public ::testing::WithParamInterface<BadPhotoCase> {};

TEST_P(BadPhotoTest, FailsWithAnErrorLine)
{
    const BadPhotoCase& param = GetParam();
    // Large enough for the photos that pass the checks; the oversized ones are refused unread.
    const Bytes photo(16 * 16 * 3, 90);
    TiltCorrection tilt(param.nullPhoto ? nullptr : photo.data(), param.width, param.height, param.width);
    tilt.SetRotAngleThresh(10.0);
    EXPECT_EQ(tilt.DetectRotAngle(), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kTiltTag, param.message));
    // A failed estimate must not leave a horizon behind for a caller that looks at the flag
    // without the return code.
    EXPECT_FALSE(tilt.GetHasHorizon());
}

// Thumbnail sides are the photo's sides divided by 8 and rounded down. A side of 7 gives 0 and
// fails at the thumbnail, while 15 x 15 gives 1 x 1 and gets as far as the edge detector.
INSTANTIATE_TEST_SUITE_P(
    Photos, BadPhotoTest,
    ::testing::Values(BadPhotoCase{"NarrowerThanEight", false, 7, 16, "smallImageSize error."},
                      BadPhotoCase{"LowerThanEight", false, 16, 7, "smallImageSize error."},
                      BadPhotoCase{"NullPhoto", true, 640, 480, "Invalid image: 640 x 480."},
                      BadPhotoCase{"ZeroWidth", false, 0, 480, "Invalid image: 0 x 480."},
                      BadPhotoCase{"NegativeHeight", false, 640, -2, "Invalid image: 640 x -2."},
                      BadPhotoCase{"TooManyPixels", false, 20000, 20000, "Image too large: 20000 x 20000."},
                      // a 1 x 1 thumbnail has too few magnitudes to choose thresholds from
                      BadPhotoCase{"SinglePixelThumbnail", false, 15, 15, "Canny detection error."}),
    [](const ::testing::TestParamInfo<BadPhotoCase>& info) { return std::string(info.param.name); });

TEST_F(TiltCorrectionTest, UniformPhotoHasNoHorizon)
{
    const Bytes photo = UniformPhoto(640, 480, 128, 128, 128);
    TiltCorrection tilt(photo.data(), 640, 480, 640);
    tilt.SetRotAngleThresh(10.0);
    // A photo without a horizon is an ordinary outcome: the call succeeds with 0 and the angle
    // stays at its "none" value.
    EXPECT_EQ(tilt.DetectRotAngle(), 0);
    EXPECT_FALSE(tilt.GetHasHorizon());
    EXPECT_EQ(tilt.GetRotAngle(), -DBL_MAX);
    // The line search ran, on an empty edge map.
    EXPECT_TRUE(capture_.Contains(kInfoLevel, kHoughTag, "edge point count is : 0."));
}

TEST_F(TiltCorrectionTest, BusyPhotoEndsWithoutHorizonBeforeTheLineSearch)
{
    Bytes photo(1024 * 768 * 3);
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            // Squares of 32 pixels shrink to 4 in the thumbnail, so edges cover so much of the map
            // that its mean passes the limit for the line search.
            const unsigned char value = ((x / 32) + (y / 32)) % 2 ? 220 : 30;
            for (int k = 0; k < 3; ++k) {
                photo[(static_cast<size_t>(y) * 1024 + x) * 3 + k] = value;
            }
        }
    }
    TiltCorrection tilt(photo.data(), 1024, 768, 1024);
    tilt.SetRotAngleThresh(10.0);
    EXPECT_EQ(tilt.DetectRotAngle(), 0);
    EXPECT_FALSE(tilt.GetHasHorizon());
    EXPECT_EQ(tilt.GetRotAngle(), -DBL_MAX);
    // The point count is logged at info level and is recorded at the default level, as the uniform
    // photo shows. An empty capture therefore proves that the search was skipped, and that no
    // error was logged either.
    EXPECT_EQ(capture_.Records().size(), 0u);  // not even the line detector's point count
}

// The boundary as drawn and the result it must give. The reported angle is the correction and has
// the opposite sign of the slope: falling by 5 degrees gives -5.
struct TiltedPhotoCase {
    const char* name;
    double degrees;  // from level, positive when falling to the right
    double boundaryX;
    double expectedRotAngle;
    bool expectedHasHorizon;
};

class TiltedPhotoTest : public TiltCorrectionTest, public ::testing::WithParamInterface<TiltedPhotoCase> {};

// A 2048 x 1536 photo (256 x 192 thumbnail) split by one long straight boundary through the
// middle: no horizon along the lower edge, so the longest dense Hough line decides. The edge is a
// one-pixel staircase, and how many of the walked positions hit it depends on where the drawn
// seed sits in its pixel; the boundaries are placed where the walk stays on it (density >= 0.8).
TEST_P(TiltedPhotoTest, LongestDenseLineGivesTheAngle)
{
    const TiltedPhotoCase& param = GetParam();
    const Bytes photo = BoundaryPhoto(2048, 1536, param.degrees, param.boundaryX, 700.0);
    TiltCorrection tilt(photo.data(), 2048, 1536, 2048);
    tilt.SetRotAngleThresh(10.0);
    // The value 0 means that the lower edge gave no horizon and the line search was used; a fitted
    // lower edge returns 1.
    EXPECT_EQ(tilt.DetectRotAngle(), 0);
    // One pixel at the end of a line across the 256-pixel thumbnail turns it by about 0.22
    // degrees, so the tolerance allows an error of that size and little more.
    EXPECT_NEAR(tilt.GetRotAngle(), param.expectedRotAngle, 0.3);
    // The flag follows the sign of the angle and doesn't say whether one was found: for rising
    // boundaries the angle is right and the flag is still false.
    EXPECT_EQ(tilt.GetHasHorizon(), param.expectedHasHorizon);
}

// A boundary at 96 degrees is the same line as one at -84. Turned by a right angle it lies at 6,
// and the reported correction is -6. The boundaries at 84 and 96 degrees thus cover both
// directions of the nearly-upright rule.
INSTANTIATE_TEST_SUITE_P(Boundaries, TiltedPhotoTest,
                         ::testing::Values(TiltedPhotoCase{"FallingFiveDegrees", 5.0, 1024.0, -5.0, true},
                                           TiltedPhotoCase{"RisingFiveDegrees", -5.0, 1024.0, 5.0, false},
                                           // 84 degrees is turned into -6 by the nearly-upright rule
                                           TiltedPhotoCase{"EightyFourDegrees", 84.0, 1000.0, 6.0, false},
                                           TiltedPhotoCase{"NinetySixDegrees", 96.0, 1050.0, -6.0, true}),
                         [](const ::testing::TestParamInfo<TiltedPhotoCase>& info) {
                             return std::string(info.param.name);
                         });

struct LowerEdgeCase {
    const char* name;
    double degrees;
    bool expectedHasHorizon;
};

class LowerEdgeTest : public TiltCorrectionTest, public ::testing::WithParamInterface<LowerEdgeCase> {};

// The boundary runs across the lowest tenth of a 128 x 96 thumbnail: every column's topmost
// edge lies there, so the fitted line is the horizon and the line search is skipped.
TEST_P(LowerEdgeTest, HorizonAlongTheLowerEdgeIsFitted)
{
    const LowerEdgeCase& param = GetParam();
    // The boundary passes row 740, which is row 92.5 of the 96 thumbnail rows. A slope of 1.5
    // degrees moves it by less than 2 rows at either side, so it stays below 0.9 * 96 = 86.4 in
    // each column.
    const Bytes photo = BoundaryPhoto(1024, 768, param.degrees, 512.0, 740.0);
    TiltCorrection tilt(photo.data(), 1024, 768, 1024);
    tilt.SetRotAngleThresh(10.0);
    // The value 1 tells the caller that the angle comes from the fitted lower edge and not from a
    // searched line.
    EXPECT_EQ(tilt.DetectRotAngle(), 1);
    EXPECT_NEAR(tilt.GetRotAngle(), -param.degrees, 0.3);
    EXPECT_EQ(tilt.GetHasHorizon(), param.expectedHasHorizon);
    EXPECT_EQ(capture_.Records().size(), 0u);  // the line detector did not run
}

INSTANTIATE_TEST_SUITE_P(Horizons, LowerEdgeTest,
                         ::testing::Values(LowerEdgeCase{"Falling", 1.5, true}, LowerEdgeCase{"Rising", -1.5, false}),
                         [](const ::testing::TestParamInfo<LowerEdgeCase>& info) {
                             return std::string(info.param.name);
                         });

// --- thumbnail -------------------------------------------------------------------------------

struct GreyCase {
    const char* name;
    unsigned char blue;
    unsigned char green;
    unsigned char red;
    unsigned char expected;
};

class GreyTest : public TiltCorrectionTest, public ::testing::WithParamInterface<GreyCase> {};

// An 8 x 8 photo of one colour reduces to one thumbnail pixel of its grey level:
// (int)(0.299 r + 0.587 g + 0.114 b) in double precision, truncated.
TEST_P(GreyTest, ThumbnailOfUniformColourIsItsTruncatedGreyLevel)
{
    const GreyCase& param = GetParam();
    const Bytes photo = UniformPhoto(8, 8, param.blue, param.green, param.red);
    // Starts at a value that no case expects, so an output that was never written fails the
    // comparison.
    unsigned char thumbnail = 77;
    ASSERT_EQ(TiltCorrection::BGR2SmallGray(photo.data(), &thumbnail, 8, 8, 8), 0);
    EXPECT_EQ(thumbnail, param.expected);
}

// Truncation shows best in green: 0.587 * 255 = 149.685 becomes 149, where rounding would give
// 150. Red gives 76.245 and blue 29.07, so those two mainly guard the order of the channels.
INSTANTIATE_TEST_SUITE_P(Colours, GreyTest,
                         ::testing::Values(GreyCase{"Grey100", 100, 100, 100, 100},
                                           // 0.299 + 0.587 + 0.114 falls just short of 1 in double precision
                                           GreyCase{"Grey1", 1, 1, 1, 0}, GreyCase{"Grey4", 4, 4, 4, 3},
                                           GreyCase{"Red", 0, 0, 255, 76}, GreyCase{"Green", 0, 255, 0, 149},
                                           GreyCase{"Blue", 255, 0, 0, 29},
                                           // the single-precision tap sum of a 255 row ends just below 255
                                           GreyCase{"White", 255, 255, 255, 254}),
                         [](const ::testing::TestParamInfo<GreyCase>& info) { return std::string(info.param.name); });

// One dark column in a white 16 x 8 image meets tap 8 (317 / 65536) of the first output pixel
// and tap 15 (8115 / 65536) of the second: 255 * (1 - tap), truncated.
TEST_F(TiltCorrectionTest, ReductionKernelStartsTwelvePixelsBeforeItsBlock)
{
    Bytes gray(16 * 8, 255);
    for (int row = 0; row < 8; ++row) {
        // Counted from 12 pixels before its block, column 11 is sample 15 for the second output.
        // For the first it is sample 23, the mirror of tap 8 in the 32 taps. A kernel that starts
        // one pixel off would meet other taps and change both results.
        gray[static_cast<size_t>(row) * 16 + 11] = 0;
    }
    unsigned char thumbnail[2] = {0, 0};
    ASSERT_EQ(TiltCorrection::Bicubic8(gray.data(), thumbnail, 16, 8), 0);
    // 255 * (1 - 317 / 65536) = 253.77 and 255 * (1 - 8115 / 65536) = 223.42. Both are cut down to
    // whole numbers, not rounded.
    EXPECT_EQ(thumbnail[0], 253);
    EXPECT_EQ(thumbnail[1], 223);
}

TEST_F(TiltCorrectionTest, ReductionMatchesTheDirectClampedSumForAllSizes)
{
    uint32_t state = 7;
    // Widths from 8 to 90 cover each remainder of a division by 8. They also include images
    // narrower than the 32 taps, where samples repeat at both ends at once.
    for (int width = 8; width <= 90; width += 1) {
        // Heights run between 8 and 44 and change with the width, so rows and columns left over at
        // the end appear in many combinations.
        const int height = 8 + (width * 7) % 37;
        Bytes gray(static_cast<size_t>(width) * height);
        for (unsigned char& value : gray) {
            // A fixed start makes the noise the same on each run, so a failing size can be
            // reproduced. The top byte is used because the low bits of this generator vary least.
            state = state * 1664525u + 1013904223u;
            value = static_cast<unsigned char>(state >> 24);
        }
        // Pixels that don't fill a block of 8 get no output of their own, so the thumbnail size is
        // rounded down in both directions.
        Bytes thumbnail(static_cast<size_t>(width / 8) * (height / 8), 0);
        ASSERT_EQ(TiltCorrection::Bicubic8(gray.data(), thumbnail.data(), width, height), 0);
        // Compares bytes with the plain reference and allows no tolerance, because the fast code
        // must add in the same order and precision. The ASSERT stops at the first size that
        // differs, and the message names it.
        ASSERT_EQ(thumbnail, straightforward::Reduction(gray, width, height)) << width << " x " << height;
    }
}

TEST_F(TiltCorrectionTest, ThumbnailStepsRejectBadInput)
{
    const Bytes gray(64, 10);
    unsigned char thumbnail[4] = {};
    EXPECT_EQ(TiltCorrection::Bicubic8(gray.data(), thumbnail, 7, 8), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kTiltTag, "run bicubic error."));
    EXPECT_EQ(TiltCorrection::Bicubic8(nullptr, thumbnail, 8, 8), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kTiltTag, "Invalid reduction input: 8 x 8."));
    // The last argument is the scale. A scale of 8 is the one the other tests use, and 4 and 0 are
    // refused.
    EXPECT_EQ(TiltCorrection::BGR2SmallGray(gray.data(), thumbnail, 4, 4, 4), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kTiltTag, "Unsupported scale 4."));
    EXPECT_EQ(TiltCorrection::BGR2SmallGray(gray.data(), nullptr, 4, 4, 8), -1);
    EXPECT_EQ(TiltCorrection::BGR2SmallGray(gray.data(), thumbnail, 4, 4, 0), -1);
}

// --- lower-edge horizon ----------------------------------------------------------------------

struct EdgePoint {
    int x;
    int y;
};

// The points to set in an otherwise empty map, and whether a line along the lower edge must be
// found in it.
struct LowerEdgeMapCase {
    const char* name;
    int width;
    int height;
    std::vector<EdgePoint> points;
    bool expectedHorizon;
};

// Both ends are included, so Row(38, 1, 10) covers ten columns.
std::vector<EdgePoint> Row(int y, int fromX, int toX)
{
    std::vector<EdgePoint> points;
    for (int x = fromX; x <= toX; ++x) {
        points.push_back(EdgePoint{x, y});
    }
    return points;
}

// Takes the points by value, so the list passed in stays as it was and calls can be nested in the
// table.
std::vector<EdgePoint> Plus(std::vector<EdgePoint> points, EdgePoint extra)
{
    points.push_back(extra);
    return points;
}

// Columns alternate between two rows: a level fit whose mean residual is half their distance.
std::vector<EdgePoint> Zigzag(int width, int evenY, int oddY)
{
    std::vector<EdgePoint> points;
    for (int x = 0; x < width; ++x) {
        points.push_back(EdgePoint{x, x % 2 == 0 ? evenY : oddY});
    }
    return points;
}

class LowerEdgeMapTest : public TiltCorrectionTest, public ::testing::WithParamInterface<LowerEdgeMapCase> {};

TEST_P(LowerEdgeMapTest, FindsHorizonOnlyAlongTheLowestTenth)
{
    const LowerEdgeMapCase& param = GetParam();
    Bytes edges(static_cast<size_t>(param.width) * static_cast<size_t>(param.height), 0);
    for (const EdgePoint& p : param.points) {
        edges[static_cast<size_t>(p.y) * static_cast<size_t>(param.width) + static_cast<size_t>(p.x)] = 255;
    }
    // In order: the share of the columns that must hold an edge, the share of the height below
    // which their topmost edges must lie, and the limit of the mean residual in pixels.
    const double params[3] = {0.25, 0.9, 16.0};
    double angle = 0.0;
    // The call returns 0 whether or not there is a horizon, so the caller has to look at the angle
    // to learn which it was.
    ASSERT_EQ(TiltCorrection::HorizonDetection(edges.data(), param.width, param.height, params, angle), 0);
    if (param.expectedHorizon) {
        EXPECT_NEAR(angle, 0.0, 0.1);
    } else {
        // "None" is +DBL_MAX in this step, while the estimator as a whole reports -DBL_MAX. A
        // caller must compare with the right one.
        EXPECT_EQ(angle, DBL_MAX);
    }
}

// The zigzag maps have 400 rows, so their rows start at 361, just below 0.9 * 400 = 360. Rows 361
// and 391 lie 15 from their mean of 376 and pass, while 361 and 399 lie 19 from 380 and fail. In
// the map with an extra edge at row 39, column 20 is judged by its upper edge at row 37, so the
// result stays a horizon.
INSTANTIATE_TEST_SUITE_P(
    Maps, LowerEdgeMapTest,
    ::testing::Values(LowerEdgeMapCase{"LevelLine", 40, 40, Row(38, 1, 38), true},
                      // more than a quarter of the columns are needed: 10 of 40 is not enough, 11 is
                      LowerEdgeMapCase{"QuarterOfTheColumns", 40, 40, Row(38, 1, 10), false},
                      LowerEdgeMapCase{"JustOverAQuarter", 40, 40, Row(38, 1, 11), true},
                      // every topmost edge must lie below 0.9 * height = 36
                      LowerEdgeMapCase{"OnNinetyPercentRow", 40, 40, Row(36, 1, 38), false},
                      LowerEdgeMapCase{"BelowNinetyPercentRow", 40, 40, Row(37, 1, 38), true},
                      LowerEdgeMapCase{"OneHigherEdge", 40, 40, Plus(Row(38, 1, 38), EdgePoint{20, 10}), false},
                      LowerEdgeMapCase{"EdgesBelowCountOnlyOnce", 40, 40, Plus(Row(37, 1, 38), EdgePoint{20, 39}),
                                       true},
                      // mean residual must stay below 16 pixels
                      LowerEdgeMapCase{"ResidualFifteen", 400, 400, Zigzag(400, 361, 391), true},
                      LowerEdgeMapCase{"ResidualNineteen", 400, 400, Zigzag(400, 361, 399), false},
                      LowerEdgeMapCase{"EmptyMap", 40, 40, {}, false}),
    [](const ::testing::TestParamInfo<LowerEdgeMapCase>& info) { return std::string(info.param.name); });

TEST_F(TiltCorrectionTest, HorizonDetectionRejectsBadParameters)
{
    const Bytes edges(16, 0);
    double angle = 0.0;
    // The first value is a share of the columns, so it can't exceed 1.
    const double outOfRangeColumns[3] = {1.5, 0.9, 16.0};
    const double negativeHeight[3] = {0.25, -0.1, 16.0};
    const double valid[3] = {0.25, 0.9, 16.0};
    EXPECT_EQ(TiltCorrection::HorizonDetection(edges.data(), 4, 4, outOfRangeColumns, angle), -1);
    EXPECT_EQ(TiltCorrection::HorizonDetection(edges.data(), 4, 4, negativeHeight, angle), -1);
    EXPECT_EQ(TiltCorrection::HorizonDetection(edges.data(), 4, 4, nullptr, angle), -1);
    EXPECT_EQ(TiltCorrection::HorizonDetection(nullptr, 4, 4, valid, angle), -1);
    EXPECT_EQ(TiltCorrection::HorizonDetection(edges.data(), 0, 4, valid, angle), -1);
    // Four of the five calls pass a 4 x 4 map and are counted here. The call with width 0 fails as
    // well, but it is not one of the four.
    EXPECT_EQ(capture_.Count(kErrorLevel, kTiltTag, "Invalid horizon input: 4 x 4."), 4u);
}

// Points as separate x and y arrays of the same length, since the fit is given one count for both.
struct FitCase {
    const char* name;
    std::vector<int> xs;
    std::vector<int> ys;
    double expectedAngle;
    double expectedResidual;
};

class FitLineTest : public TiltCorrectionTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitLineTest, OrthogonalFitGivesAngleAndMeanVerticalResidual)
{
    const FitCase& param = GetParam();
    double angle = 0.0;
    // A mean of absolute distances can't be negative, so -1 shows when the residual was not
    // written.
    double residual = -1.0;
    ASSERT_EQ(
        TiltCorrection::FitLine(param.xs.data(), param.ys.data(), static_cast<int>(param.xs.size()), angle, residual),
        0);
    EXPECT_NEAR(angle, param.expectedAngle, 1e-5);
    EXPECT_NEAR(residual, param.expectedResidual, 1e-6);
}

// Counts values and not an end: Range(1, 10, 2) gives the ten numbers 1, 3, up to 19.
std::vector<int> Range(int from, int count, int step = 1)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(from + i * step);
    }
    return values;
}

// The steep case pairs x from 0 to 9 with y = 2x + 1, which a fit of vertical distances would also
// solve. The upright one can't be written as y over x at all: rows 0 to 3 have the mean 1.5, and
// the distances 1.5, 0.5, 0.5 and 1.5 average to 1. In the far case 50000 squared is 2.5e9, above
// the largest 32-bit int, so the sums need a wider type.
INSTANTIATE_TEST_SUITE_P(
    Points, FitLineTest,
    ::testing::Values(FitCase{"Level", Range(0, 10), std::vector<int>(10, 3), 0.0, 0.0},
                      FitCase{"Diagonal", Range(0, 10), Range(0, 10), 45.0, 0.0},
                      FitCase{"SlopeTwo", Range(0, 10), Range(1, 10, 2), Degrees(std::atan(2.0)), 0.0},
                      // upright points: the fit turns vertical and the vertical residuals are
                      // the distances to the mean row
                      FitCase{"Upright", std::vector<int>(4, 5), Range(0, 4), 90.0, 1.0},
                      // squares above 2^31 must not overflow
                      FitCase{"FarFromOrigin", Range(50000, 10), std::vector<int>(10, 60000), 0.0, 0.0}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// A single point leaves the direction open, so the fit refuses it and returns no made-up angle.
TEST_F(TiltCorrectionTest, FitLineNeedsTwoPoints)
{
    const int xs[1] = {3};
    const int ys[1] = {4};
    double angle = 0.0;
    double residual = 0.0;
    EXPECT_EQ(TiltCorrection::FitLine(xs, ys, 1, angle, residual), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kTiltTag, "Invalid line fit input: 1 points."));
    EXPECT_EQ(TiltCorrection::FitLine(nullptr, ys, 1, angle, residual), -1);
}

// --- line search -----------------------------------------------------------------------------

// A map of `width` x `height` whose first `edges` pixels, row by row, are edge points.
Bytes FilledMap(int width, int height, int edges)
{
    Bytes map(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int i = 0; i < edges; ++i) {
        map[static_cast<size_t>(i)] = 255;
    }
    return map;
}

TEST_F(TiltCorrectionTest, BusyEdgeMapIsNotSearched)
{
    AI_Log_SetLevel(kTiltTag, kDebugLevel);
    // 480 of 1600 pixels: mean 76.5
    Bytes edges = FilledMap(40, 40, 480);
    // The photo can be null because the steps called here work on the edge map passed to them and
    // don't read the photo.
    TiltCorrection tilt(nullptr, 320, 320, 320);
    int count = -1;
    Line* lines = nullptr;
    ASSERT_EQ(tilt.DetectHoughLine(edges.data(), ImageSize{40, 40, 40}, count, lines), 0);
    // A map that is too busy isn't an error: the call returns 0 with a null array, and callers
    // have to cope with null after a success.
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(count, 0);
    // Called on its own, this step leaves the angle at 0, which looks like a level photo. The
    // "none" value comes back once the choice among the lines has run, as the call to
    // AngleDetection below shows.
    EXPECT_EQ(tilt.GetRotAngle(), 0.0);
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kTiltTag, "Mean value of edge image: 76.50."));

    ASSERT_EQ(tilt.AngleDetection(ImageSize{40, 40, 40}, edges.data()), 0);
    EXPECT_FALSE(tilt.GetHasHorizon());
    EXPECT_EQ(tilt.GetRotAngle(), -DBL_MAX);
    EXPECT_EQ(capture_.Count(kInfoLevel, kHoughTag, "edge point count is : 0."), 0u);
    for (const LogRecord& record : capture_.Records()) {
        // Looks at all records, so a message from the line detector at any captured level would
        // show that the search ran after all.
        EXPECT_NE(record.tag, kHoughTag) << record.message;
    }
}

// The size of the map and its number of edge points fix the width and the mean, the two inputs
// that the choice of parameters depends on.
struct HoughSettingCase {
    const char* name;
    int width;
    int height;
    int edges;
    const char* expectedParameters;  // empty: the map is too busy to search
};

class HoughSettingTest : public TiltCorrectionTest, public ::testing::WithParamInterface<HoughSettingCase> {};

// Threshold 0.3 * width, minimum length 0.4 * threshold, and a gap that depends on the
// threshold and on how busy the edge map is.
TEST_P(HoughSettingTest, ChoosesLineParametersFromWidthAndEdgeDensity)
{
    const HoughSettingCase& param = GetParam();
    // The parameters aren't returned by the call, so the test reads them from the line detector's
    // debug message, which needs the lower level.
    AI_Log_SetLevel(kHoughTag, kDebugLevel);
    Bytes edges = FilledMap(param.width, param.height, param.edges);
    TiltCorrection tilt(nullptr, param.width * 8, param.height * 8, param.width * 8);
    int count = 0;
    Line* lines = nullptr;
    ASSERT_EQ(tilt.DetectHoughLine(edges.data(), ImageSize{param.width, param.height, param.width}, count, lines), 0);
    // The busy case leaves the pointer null, and delete[] on null does nothing, so no check is
    // needed.
    delete[] lines;
    size_t parameterLines = 0;
    for (const LogRecord& record : capture_.Records()) {
        // A match at position 0 means that the message starts with this text, which picks the
        // parameter line out of the detector's other messages.
        if (record.tag == kHoughTag && record.message.rfind("rho is: ", 0) == 0) {
            ++parameterLines;
            EXPECT_EQ(record.message, std::string("rho is: 1.000000, theta is: 0.017453, ") + param.expectedParameters);
        }
    }
    // Counting makes the busy case a real test, since the comparison inside the loop would simply
    // not run there. In the other cases the search must be started exactly once.
    EXPECT_EQ(parameterLines, std::string(param.expectedParameters).empty() ? 0u : 1u);
}

// A width of 100 gives 30 votes and a length of 0.4 * 30 = 12. The 102 x 10 map has 1020 pixels,
// so 80 points give 80 * 255 / 1020 = 20 and 81 give 20.25, which lowers the gap from 3 to 2. Both
// limits belong to the lower side: at exactly 50 the search still runs, and at 50.25 it doesn't.
// In denser maps 60 votes keep a gap of 2 and 90 votes get 3.
INSTANTIATE_TEST_SUITE_P(
    Settings, HoughSettingTest,
    ::testing::Values(
        HoughSettingCase{"SparseNarrow", 100, 20, 0, "threashold is: 30, lineLength is: 12, lineGap is: 3."},
        HoughSettingCase{"SparseWide", 200, 20, 0, "threashold is: 60, lineLength is: 24, lineGap is: 5."},
        // 102 x 10 map: 80 edge points give a mean of exactly 20, 81 just above it
        HoughSettingCase{"MeanExactlyTwenty", 102, 10, 80, "threashold is: 30, lineLength is: 12, lineGap is: 3."},
        HoughSettingCase{"MeanJustAboveTwenty", 102, 10, 81, "threashold is: 30, lineLength is: 12, lineGap is: 2."},
        HoughSettingCase{"MeanExactlyFifty", 102, 10, 200, "threashold is: 30, lineLength is: 12, lineGap is: 2."},
        HoughSettingCase{"MeanJustAboveFifty", 102, 10, 201, ""},
        HoughSettingCase{"DenserWide", 300, 10, 400, "threashold is: 90, lineLength is: 36, lineGap is: 3."},
        HoughSettingCase{"DenserBelowEighty", 200, 10, 200, "threashold is: 60, lineLength is: 24, lineGap is: 2."}),
    [](const ::testing::TestParamInfo<HoughSettingCase>& info) { return std::string(info.param.name); });

TEST_F(TiltCorrectionTest, DetectHoughLineRejectsBadMaps)
{
    Bytes edges(16, 0);
    TiltCorrection tilt(nullptr, 32, 32, 32);
    int count = 0;
    Line* lines = nullptr;
    EXPECT_EQ(tilt.DetectHoughLine(nullptr, ImageSize{4, 4, 4}, count, lines), -1);
    EXPECT_EQ(tilt.DetectHoughLine(edges.data(), ImageSize{4, 0, 4}, count, lines), -1);
    // The product of two negative sides is 16, so a check of the pixel count alone would accept
    // this map.
    EXPECT_EQ(tilt.DetectHoughLine(edges.data(), ImageSize{-4, -4, -4}, count, lines), -1);
    EXPECT_EQ(tilt.DetectHoughLine(edges.data(), ImageSize{4, 4, 2}, count, lines), -1);  // rows shorter than width
    EXPECT_EQ(capture_.Count(kErrorLevel, kTiltTag, "Mean value computation error."), 4u);
    // The failure of the line search is passed on to the caller and isn't turned into "no
    // horizon".
    EXPECT_EQ(tilt.AngleDetection(ImageSize{4, 0, 4}, edges.data()), -1);
}

// --- choice of the horizon among the lines ---------------------------------------------------

Line Dense(int x1, int y1, int x2, int y2)
{
    return Line{x1, y1, x2, y2, 100, 90};
}

// Has a density of 0.7, below the 0.8 needed, so such a line is passed over however long it is.
Line Sparse(int x1, int y1, int x2, int y2)
{
    return Line{x1, y1, x2, y2, 100, 70};
}

// Found and horizon are separate: a rising line is found and gives an angle, yet the flag stays
// false.
struct LineChoiceCase {
    const char* name;
    std::vector<Line> lines;
    double threshold;
    bool expectedFound;
    double expectedRotAngle;  // GetRotAngle when found
    bool expectedHasHorizon;
};

class LineChoiceTest : public TiltCorrectionTest, public ::testing::WithParamInterface<LineChoiceCase> {};

// On a 256-pixel-wide thumbnail the chosen line must be at least 0.33 * 256 = 84.48 long.
TEST_P(LineChoiceTest, PicksTheLongestDenseLineInTheAngleWindow)
{
    const LineChoiceCase& param = GetParam();
    TiltCorrection tilt(nullptr, 2048, 1536, 2048);
    // The bound must be set before the choice, which uses it twice: 1.3 times the bound as the
    // window for candidates, and the bound itself for the line that was chosen.
    tilt.SetRotAngleThresh(param.threshold);
    tilt.FindMaxLineAndAngle(static_cast<int>(param.lines.size()), param.lines.data(), ImageSize{256, 192, 256});
    if (param.expectedFound) {
        EXPECT_NEAR(tilt.GetRotAngle(), param.expectedRotAngle, 1e-4);
    } else {
        // With no line chosen the angle must be the "none" value and not the angle of a rejected
        // candidate.
        EXPECT_EQ(tilt.GetRotAngle(), -DBL_MAX);
    }
    EXPECT_EQ(tilt.GetHasHorizon(), param.expectedHasHorizon);
}

const double kSlope17Over200 = Degrees(std::atan(17.0 / 200.0));  // 4.86 degrees
const double kUprightSlope = Degrees(std::atan(200.0 / 21.0));    // 84.01 degrees

// Angles in the table come from the ends. A fall of 17 over 200 is 4.86 degrees and is reported as
// -4.86. An upright line of 84.01 is turned to -5.99 and reported as 5.99. The steep falling line
// at about 31 degrees lies above the window of 13 and is skipped, so the shorter level one wins.
// The steeply rising one at about -60 degrees is 250 long against 201, is chosen, and then fails
// the bound, which leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineChoiceTest,
    ::testing::Values(
        LineChoiceCase{"FallingToTheRight", {Dense(0, 100, 200, 117)}, 10.0, true, -kSlope17Over200, true},
        LineChoiceCase{"RisingToTheRight", {Dense(0, 117, 200, 100)}, 10.0, true, kSlope17Over200, false},
        LineChoiceCase{"EndsInEitherOrder", {Dense(200, 117, 0, 100)}, 10.0, true, -kSlope17Over200, true},
        // nearly upright lines are turned by a right angle toward level
        LineChoiceCase{"UprightLeaningRight", {Dense(100, 0, 121, 200)}, 10.0, true, 90.0 - kUprightSlope, false},
        LineChoiceCase{"UprightLeaningLeft", {Dense(121, 0, 100, 200)}, 10.0, true, kUprightSlope - 90.0, true},
        LineChoiceCase{"Vertical", {Dense(100, 0, 100, 200)}, 10.0, true, 0.0, false},
        LineChoiceCase{"TooSteep", {Dense(0, 0, 200, 115)}, 10.0, false, 0.0, false},
        // 11.86 degrees lies in the 1.3 * 10 window but beyond the 10-degree bound
        LineChoiceCase{"InWindowBeyondBound", {Dense(0, 0, 100, 21)}, 10.0, false, 0.0, false},
        LineChoiceCase{"WithinRaisedBound", {Dense(0, 0, 100, 21)}, 15.0, true, -Degrees(std::atan(0.21)), true},
        LineChoiceCase{"TooSparse", {Sparse(0, 100, 200, 117)}, 10.0, false, 0.0, false},
        LineChoiceCase{"ShorterThanAThirdOfTheWidth", {Dense(0, 100, 80, 107)}, 10.0, false, 0.0, false},
        LineChoiceCase{
            "LongestWins", {Dense(0, 100, 150, 105), Dense(0, 50, 200, 67)}, 10.0, true, -kSlope17Over200, true},
        LineChoiceCase{"LongestWinsWhateverTheOrder",
                       {Dense(0, 50, 200, 67), Dense(0, 100, 150, 105)},
                       10.0,
                       true,
                       -kSlope17Over200,
                       true},
        LineChoiceCase{"DenseBeatsLongerSparse",
                       {Sparse(0, 50, 250, 60), Dense(0, 100, 200, 117)},
                       10.0,
                       true,
                       -kSlope17Over200,
                       true},
        LineChoiceCase{"LongerSteepLineIsPassedOver",
                       {Dense(0, 0, 250, 150), Dense(0, 100, 200, 117)},
                       10.0,
                       true,
                       -kSlope17Over200,
                       true},
        // a steeply rising line passes the level test (its angle is below the window) and,
        // being longest, takes the place of the level one before the bound rejects it
        LineChoiceCase{"LongerSteeplyRisingLineHidesTheHorizon",
                       {Dense(0, 250, 125, 33), Dense(0, 100, 200, 117)},
                       10.0,
                       false,
                       0.0,
                       false},
        LineChoiceCase{"NoLines", {}, 10.0, false, 0.0, false}),
    [](const ::testing::TestParamInfo<LineChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(TiltCorrectionTest, LineChoiceIsTracedInTheDebugLog)
{
    AI_Log_SetLevel(kTiltTag, kDebugLevel);
    TiltCorrection tilt(nullptr, 2048, 1536, 2048);
    tilt.SetRotAngleThresh(10.0);
    // The ends are 21 columns and 200 rows apart, which gives the length 201.10 and the angle
    // 84.01 in the messages.
    const Line upright = Dense(100, 0, 121, 200);
    tilt.FindMaxLineAndAngle(1, &upright, ImageSize{256, 192, 256});
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kTiltTag,
                                  "line 0: (100,0)->(121,200); length:201.10; density: 0.90; angle: 84.01."));
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kTiltTag,
                                  "rot angle: 84.01; longest line is 0-th line (100,0)->(121,200) lenght(201.10)."));
    // The angle after the turn by 90 degrees and before the change of sign: 84.01 - 90 = -5.99,
    // which is then reported as 5.99.
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kTiltTag, "Input rot angle: -5.99."));

    // Clearing the capture ties each of the following checks to the call just before it. The
    // estimator itself is used again, so each choice must start afresh.
    capture_.Clear();
    // 21 over 100 is 11.86 degrees, inside the window of 13 but beyond the bound of 10, so the
    // line is chosen first and rejected afterwards.
    const Line beyond = Dense(0, 0, 100, 21);
    tilt.FindMaxLineAndAngle(1, &beyond, ImageSize{256, 192, 256});
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kTiltTag, "m_dRotAngle 11.86 out of bound 10.00."));

    capture_.Clear();
    // The line is 80.3 long, and the message shows the length cut to the whole number 80.
    const Line shortLine = Dense(0, 100, 80, 107);
    tilt.FindMaxLineAndAngle(1, &shortLine, ImageSize{256, 192, 256});
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kTiltTag, "nMaxLength 80 less than thres 84.48."));

    capture_.Clear();
    // Without lines the longest length keeps its start value of -1, which is below any threshold
    // and so ends in the same branch as a line that is too short.
    tilt.FindMaxLineAndAngle(0, nullptr, ImageSize{256, 192, 256});
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kTiltTag, "nMaxLength -1 less than thres 84.48."));
}

// A count of 3 with a null array is a contradiction. It is logged as an error, the array isn't
// read, and the result is the same as for no lines.
TEST_F(TiltCorrectionTest, MissingLineArrayCountsAsNoLines)
{
    TiltCorrection tilt(nullptr, 2048, 1536, 2048);
    tilt.FindMaxLineAndAngle(3, nullptr, ImageSize{256, 192, 256});
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kTiltTag, "lines is nullptr."));
    EXPECT_EQ(tilt.GetRotAngle(), -DBL_MAX);
}

// Before any estimate the getters already report "none", so reading them early can't be mistaken
// for a level photo with an angle of 0.
TEST_F(TiltCorrectionTest, NewEstimatorKnowsNoHorizon)
{
    TiltCorrection tilt(nullptr, 2048, 1536, 2048);
    EXPECT_EQ(tilt.GetRotAngle(), -DBL_MAX);
    EXPECT_FALSE(tilt.GetHasHorizon());
}

}  // namespace
}  // namespace norvi
