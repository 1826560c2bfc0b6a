// The vectorised photo steps of the tilt estimate against their straightforward form
// (straightforward.h), bit for bit: on every colour, on random photos and edge maps of many
// sizes, and on the real photos that scripts/fetch-test-data.sh caches (skipped without them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ai_log.h"
#include "algos/horizon_detection/tilt_correction/thumbnail_reduction.h"
#include "algos/horizon_detection/tilt_correction/tilt_correction.h"
#include "cached_photos.h"
#include "horizon_test_values.h"
#include "line_matchers.h"
#include "straightforward.h"

namespace norvi {
namespace {

namespace ref = straightforward;
using Bytes = std::vector<unsigned char>;

constexpr float kSigma = 1.4142135f;

Bytes RandomBytes(size_t count, std::mt19937& rng)
{
    Bytes bytes(count);
    for (unsigned char& value : bytes) {
        value = static_cast<unsigned char>(rng() & 0xFF);
    }
    return bytes;
}

// Random content that is smooth in places (so that edges are sparse) and grey in others (every
// grey pixel is a case the integer grey level must hand back to the double sum).
Bytes RandomPhoto(int width, int height, std::mt19937& rng)
{
    cv::Mat photo(height, width, CV_8UC3);
    cv::randu(photo, 0, 256);
    const int blur = 1 + 2 * static_cast<int>(rng() % 6);
    cv::GaussianBlur(photo, photo, cv::Size(blur, blur), 0.0);
    if (rng() % 2 == 0) {
        const cv::Rect left(0, 0, width / 2, height);
        cv::Mat grey;
        cv::cvtColor(photo(left), grey, cv::COLOR_BGR2GRAY);
        cv::Mat greyColour;
        cv::cvtColor(grey, greyColour, cv::COLOR_GRAY2BGR);
        greyColour.copyTo(photo(left));
    }
    return Bytes(photo.data, photo.data + photo.total() * 3);
}

class FastPathTest : public ::testing::Test {
protected:
    void SetUp() override { AI_Log_SetLevel(kHoughTag, kErrorLevel); }
    void TearDown() override { ResetLogLevels(); }

    // Thumbnail, edge map and tilt of one photo against the straightforward steps.
    static void ExpectPhotoStepsExact(const Bytes& bgr, int width, int height)
    {
        const BaseImageSize small{width / 8, height / 8};
        Bytes thumbnail(static_cast<size_t>(small.width) * small.height);
        ASSERT_EQ(TiltCorrection::BGR2SmallGray(bgr.data(), thumbnail.data(), width, height, 8), 0);
        const Bytes expectedThumbnail = ref::Thumbnail(bgr, width, height);
        ASSERT_EQ(thumbnail, expectedThumbnail);

        Bytes edges(thumbnail.size());
        ASSERT_EQ(Canny(thumbnail.data(), small, kSigma, kRatios, edges.data()), 0);
        ASSERT_EQ(edges, ref::CannyMap(thumbnail, small, kSigma, kRatios));

        // The whole estimate equals the straightforward thumbnail and edge map run through the
        // horizon and line search steps.
        TiltCorrection tilt(bgr.data(), width, height, width);
        const int result = tilt.DetectRotAngle();
        TiltCorrection steps(nullptr, width, height, width);
        Bytes expectedEdges = ref::CannyMap(expectedThumbnail, small, kSigma, kRatios);
        static const double kLowerEdge[3] = {0.25, 0.9, 16.0};
        double lowerEdgeAngle = 0.0;
        ASSERT_EQ(TiltCorrection::HorizonDetection(expectedEdges.data(), small.width, small.height, kLowerEdge,
                                                   lowerEdgeAngle),
                  0);
        if (lowerEdgeAngle <= 10.0) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(tilt.GetRotAngle(), 0.0 - lowerEdgeAngle);
            return;
        }
        EXPECT_EQ(result,
                  steps.AngleDetection(ImageSize{small.width, small.height, small.width}, expectedEdges.data()));
        EXPECT_EQ(tilt.GetRotAngle(), steps.GetRotAngle());
        EXPECT_EQ(tilt.GetHasHorizon(), steps.GetHasHorizon());
    }
};

// All 2^24 colours, in rows whose lengths leave every possible tail after the 16-pixel steps.
TEST_F(FastPathTest, GreyLevelOfEveryColourEqualsTheDoubleSum)
{
    Bytes bgr(size_t{3} << 24);
    for (size_t i = 0; i < (size_t{1} << 24); ++i) {
        bgr[3 * i] = static_cast<unsigned char>(i);
        bgr[3 * i + 1] = static_cast<unsigned char>(i >> 8);
        bgr[3 * i + 2] = static_cast<unsigned char>(i >> 16);
    }
    const Bytes expected = ref::Grey(bgr);
    Bytes grey(expected.size());
    size_t start = 0;
    for (size_t length = 1; start < expected.size(); length = length % 97 + 1) {
        const size_t count = std::min(length * 41, expected.size() - start);
        ConvertRowToGrey(bgr.data() + 3 * start, grey.data() + start, count);
        start += count;
    }
    ASSERT_EQ(grey, expected);
}

// Random photos of every width from 8 to 90 and of heights with all remainders modulo 8.
TEST_F(FastPathTest, ThumbnailOfRandomPhotosEqualsTheStraightforwardReduction)
{
    std::mt19937 rng(11);
    for (int width = 8; width <= 90; ++width) {
        const int height = 1 + (width * 5) % 45;
        const Bytes bgr = RandomBytes(static_cast<size_t>(width) * height * 3, rng);
        // One byte more than the thumbnail, which no reduction may touch.
        Bytes thumbnail(static_cast<size_t>(width / 8) * (height / 8) + 1, 77);
        ASSERT_EQ(TiltCorrection::BGR2SmallGray(bgr.data(), thumbnail.data(), width, height, 8), 0);
        EXPECT_EQ(thumbnail.back(), 77);
        thumbnail.pop_back();
        ASSERT_EQ(thumbnail, ref::Thumbnail(bgr, width, height)) << width << " x " << height;
    }
}

// Gradients of random images, down to sizes smaller than the 16-tap kernel.
TEST_F(FastPathTest, SmoothedGradientsEqualTheClampedSums)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 120; ++trial) {
        const BaseImageSize size{1 + static_cast<int>(rng() % 70), 1 + static_cast<int>(rng() % 50)};
        const float sigma = trial % 3 == 0 ? kSigma : 0.5f + static_cast<float>(rng() % 30) / 10.0f;
        const Bytes image = RandomBytes(static_cast<size_t>(size.width) * size.height, rng);
        std::vector<float> gx(image.size());
        std::vector<float> gy(image.size());
        ASSERT_EQ(SmoothGradient(image.data(), size, sigma, CannyGrad{gx.data(), gy.data()}), 0);
        std::vector<float> expectedX;
        std::vector<float> expectedY;
        ref::Gradients(image, size, sigma, expectedX, expectedY);
        // Bit patterns, so that -0 and +0 differ too.
        ASSERT_EQ(0, std::memcmp(gx.data(), expectedX.data(), gx.size() * sizeof(float)))
            << size.width << " x " << size.height << ", sigma " << sigma;
        ASSERT_EQ(0, std::memcmp(gy.data(), expectedY.data(), gy.size() * sizeof(float)))
            << size.width << " x " << size.height << ", sigma " << sigma;
    }
}

// Non-maximum suppression of random gradients, with many ties, zero and negative-zero
// gradients, magnitudes at the smallest accepted value and not-a-number.
TEST_F(FastPathTest, ThinningEqualsThePixelByPixelDecision)
{
    std::mt19937 rng(13);
    const float special[] = {0.0f, -0.0f, 1.1920929e-7f, 2.0f, -2.0f, std::nanf("")};
    for (int trial = 0; trial < 60; ++trial) {
        const BaseImageSize size{1 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 40)};
        const size_t pixels = static_cast<size_t>(size.width) * size.height;
        std::vector<float> gx(pixels);
        std::vector<float> gy(pixels);
        std::vector<float> magnitude(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            // Small integers make ties between a pixel and its interpolated neighbours common.
            gx[i] = rng() % 7 == 0 ? special[rng() % 6] : static_cast<float>(static_cast<int>(rng() % 9) - 4);
            gy[i] = rng() % 7 == 0 ? special[rng() % 6] : static_cast<float>(static_cast<int>(rng() % 9) - 4);
            magnitude[i] = rng() % 5 == 0 ? special[rng() % 6] : static_cast<float>(rng() % 6) * 0.5f;
        }
        Bytes edge(pixels, 7);
        Thin(edge.data(), magnitude.data(), size, gx.data(), gy.data());
        Bytes expected(pixels, 7);
        ref::Thin(expected, magnitude, size, gx, gy);
        ASSERT_EQ(edge, expected) << size.width << " x " << size.height;
    }
}

// Bit pattern of a float, so that -0 and +0 differ.
uint32_t BitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Thresholds of random magnitudes, across and beyond the blocks the bins are found in, with
// zeros, negatives, infinity, not-a-number and values at the edge of a bin.
TEST_F(FastPathTest, ThresholdsEqualTheMagnitudesCountedOneByOne)
{
    std::mt19937 rng(17);
    const float special[] = {0.0f, -0.0f, -3.0f, 1.1754944e-38f, std::nanf(""), INFINITY, 0.5f / 63.0f, 1e30f};
    for (int trial = 0; trial < 80; ++trial) {
        const size_t count = 2 + rng() % (trial % 4 == 0 ? 5000 : 300);
        std::vector<float> magnitude(count);
        const bool withSpecials = trial % 2 == 0;
        for (float& m : magnitude) {
            m = withSpecials && rng() % 9 == 0 ? special[rng() % 8] : static_cast<float>(rng() % 100000) / 997.0f;
        }
        const float high = 0.05f + static_cast<float>(rng() % 90) / 100.0f;
        const float low = 0.05f + static_cast<float>(rng() % 90) / 100.0f;
        CannyRatio thresholds{0.0f, 0.0f};
        ASSERT_EQ(SelectThresholds(magnitude.data(), static_cast<int>(count), thresholds, high, low), 0);
        const CannyRatio expected = ref::Thresholds(magnitude, high, low);
        ASSERT_EQ(BitsOf(thresholds.high), BitsOf(expected.high)) << "trial " << trial;
        ASSERT_EQ(BitsOf(thresholds.low), BitsOf(expected.low)) << "trial " << trial;
    }
}

// Thinning and hysteresis of random gradients: the jump from candidate to candidate finds
// every strong one a scan of every pixel finds, also the ones a trace passes by.
TEST_F(FastPathTest, HysteresisEqualsTheScanOfEveryPixel)
{
    std::mt19937 rng(23);
    for (int trial = 0; trial < 60; ++trial) {
        const BaseImageSize size{1 + static_cast<int>(rng() % 90), 1 + static_cast<int>(rng() % 60)};
        const size_t pixels = static_cast<size_t>(size.width) * size.height;
        std::vector<float> gx(pixels);
        std::vector<float> gy(pixels);
        std::vector<float> magnitude(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            gx[i] = static_cast<float>(static_cast<int>(rng() % 9) - 4);
            gy[i] = static_cast<float>(static_cast<int>(rng() % 9) - 4);
            magnitude[i] = static_cast<float>(rng() % 8);
        }
        const CannyRatio thresholds{2.0f + static_cast<float>(rng() % 5), static_cast<float>(rng() % 4)};
        Bytes edge(pixels, 7);
        ASSERT_EQ(ThinAndThrehold(edge.data(), CannyGrad{gx.data(), gy.data()}, magnitude.data(), size, thresholds), 0);
        Bytes expected(pixels, 7);
        ref::ThinAndTrace(expected, magnitude, size, gx, gy, thresholds);
        ASSERT_EQ(edge, expected) << size.width << " x " << size.height;
    }
}

// The votes of a seed (ExtractLine) and their withdrawal along a good line
// (UpdateEdgeByFixedPoint) land in the cells the straightforward rounding gives, with a fine
// and a coarse distance step and with many angles.
TEST_F(FastPathTest, HoughVotesLandInTheStraightforwardCells)
{
    struct Case {
        float rho;
        float theta;
    };
    const Case cases[] = {{1.0f, 0.017453292f}, {0.37f, 0.05f}, {3.5f, 0.0031f}, {1.0f, 0.7f}};
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        const BaseImageSize size{64 + static_cast<int>(rng() % 100), 40 + static_cast<int>(rng() % 80)};
        const int numAngle = static_cast<int>(3.1415927f / c.theta + 0.5);
        const int numRho = static_cast<int>(static_cast<float>(2 * (size.width + size.height) + 1) / c.rho + 0.5);
        const std::vector<float> trig = ref::TrigTable(c.rho, c.theta, numAngle);
        std::vector<int> accum(static_cast<size_t>(numAngle) * numRho, 0);
        for (int seed = 0; seed < 200; ++seed) {
            Bytes edge(static_cast<size_t>(size.width) * size.height, 0);
            // A straight run of edge points through the seed, so that withdrawals happen.
            const int y = 1 + static_cast<int>(rng() % static_cast<unsigned>(size.height - 1));
            for (int x = 0; x < size.width; ++x) {
                edge[static_cast<size_t>(y) * size.width + x] = 255;
            }
            HoughLineProcessParam state{};
            state.maxVal = 1;
            state.seedX = 1 + static_cast<int>(rng() % static_cast<unsigned>(size.width - 1));
            state.seedY = y;
            state.numAngle = numAngle;
            state.numRho = numRho;
            state.width = size.width;
            state.height = size.height;

            std::vector<int> expected = accum;
            int maxVal = 1;
            int maxAngle = 0;
            ref::SeedVotes(expected, trig.data(), numAngle, numRho, Point{state.seedX, state.seedY}, maxVal, maxAngle);
            const int extracted = ExtractLine(edge.data(), state, accum.data(), trig.data(), 1);
            ASSERT_EQ(accum, expected);
            ASSERT_EQ(state.maxVal, maxVal);
            ASSERT_EQ(state.maxAngle, maxAngle);
            if (extracted != 0) {
                continue;
            }
            Line line{};
            FindGoodLineByFixedPoint(line, state, edge.data(), 0, 3);
            ASSERT_TRUE(state.goodLine);
            const Bytes before = edge;
            UpdateEdgeByFixedPoint(line, state, edge.data(), accum.data(), trig.data());
            for (size_t i = 0; i < edge.size(); ++i) {
                if (before[i] == 255 && edge[i] == 0) {
                    const int px = static_cast<int>(i % static_cast<size_t>(size.width));
                    const int py = static_cast<int>(i / static_cast<size_t>(size.width));
                    for (int n = 0; n < numAngle; ++n) {
                        const int r = ref::RhoIndex(trig.data(), n, px, py, numRho);
                        if (r >= 0 && r < numRho) {
                            --expected[static_cast<size_t>(n) * numRho + r];
                        }
                    }
                }
            }
            ASSERT_EQ(accum, expected);
        }
    }
}

// Votes of random seeds into accumulators holding small random counts, negative ones among
// them, from random best counts and angles: every cell and the best row equal the row-by-row
// search, which takes a row only when its count exceeds the best so far. Small counts make ties
// common; many angles span several blocks of rows; a coarse rho puts votes outside the rows.
TEST_F(FastPathTest, HoughVoteMaximumIsTheFirstRowAboveTheBest)
{
    struct Case {
        float rho;
        float theta;
        int lowest;  // the counts lie in [lowest, highest]
        int highest;
        BaseImageSize smallest;  // of the maps, each side up to `span` - 1 longer
        int span;
    };
    // The last case, on wide maps of a single distance cell, has only negative counts, which
    // the votes it casts outside the row must not beat.
    const Case cases[] = {{1.0f, 0.017453292f, -2, 2, {20, 20}, 100}, {1.0f, 0.017453292f, -40, 40, {20, 20}, 100},
                          {0.37f, 0.05f, -3, 3, {20, 20}, 100},       {3.5f, 0.0031f, -1, 1, {20, 20}, 100},
                          {40.0f, 0.2f, -2, 2, {20, 20}, 100},        {1.0f, 1.2f, 0, 0, {20, 20}, 100},
                          {59.3f, 0.5f, -3, -2, {38, 1}, 3}};
    std::mt19937 rng(31);
    int outsideVotes = 0;
    for (const Case& c : cases) {
        const BaseImageSize size{c.smallest.width + static_cast<int>(rng() % static_cast<unsigned>(c.span)),
                                 c.smallest.height + static_cast<int>(rng() % static_cast<unsigned>(c.span))};
        const int numAngle = static_cast<int>(3.1415927f / c.theta + 0.5);
        const int numRho = static_cast<int>(static_cast<float>(2 * (size.width + size.height) + 1) / c.rho + 0.5);
        const std::vector<float> trig = ref::TrigTable(c.rho, c.theta, numAngle);
        const Bytes edge(static_cast<size_t>(size.width) * size.height, 255);
        for (int trial = 0; trial < 100; ++trial) {
            std::vector<int> accum(static_cast<size_t>(numAngle) * numRho);
            for (int& count : accum) {
                count = c.lowest + static_cast<int>(rng() % static_cast<unsigned>(c.highest - c.lowest + 1));
            }
            HoughLineProcessParam state{};
            state.maxVal = static_cast<int>(rng() % 7) - 3;
            state.maxAngle = static_cast<int>(rng() % 5);
            state.seedX = static_cast<int>(rng() % static_cast<unsigned>(size.width));
            state.seedY = static_cast<int>(rng() % static_cast<unsigned>(size.height));
            state.numAngle = numAngle;
            state.numRho = numRho;
            state.width = size.width;
            state.height = size.height;

            std::vector<int> expected = accum;
            int maxVal = state.maxVal;
            int maxAngle = state.maxAngle;
            outsideVotes += ref::SeedVotes(expected, trig.data(), numAngle, numRho, Point{state.seedX, state.seedY},
                                           maxVal, maxAngle);
            ExtractLine(edge.data(), state, accum.data(), trig.data(), INT32_MAX);
            ASSERT_EQ(accum, expected) << "rho " << c.rho << ", trial " << trial;
            ASSERT_EQ(state.maxVal, maxVal) << "rho " << c.rho << ", trial " << trial;
            ASSERT_EQ(state.maxAngle, maxAngle) << "rho " << c.rho << ", trial " << trial;
        }
    }
    EXPECT_GT(outsideVotes, 0);
}

// An edge map of straight runs at random angles, some broken by short gaps, over scattered
// points.
Bytes RandomLineMap(BaseImageSize size, std::mt19937& rng)
{
    Bytes map(static_cast<size_t>(size.width) * size.height, 0);
    const int runs = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < runs; ++i) {
        const double angle = static_cast<double>(rng() % 3600) * 3.14159265358979 / 1800.0;
        const int length = 5 + static_cast<int>(rng() % static_cast<unsigned>(std::max(size.width, size.height)));
        double x = static_cast<double>(rng() % static_cast<unsigned>(size.width));
        double y = static_cast<double>(rng() % static_cast<unsigned>(size.height));
        for (int step = 0; step < length; ++step, x += std::cos(angle), y += std::sin(angle)) {
            const int col = static_cast<int>(x);
            const int row = static_cast<int>(y);
            if (col >= 0 && col < size.width && row >= 0 && row < size.height && rng() % 9 != 0) {
                map[static_cast<size_t>(row) * size.width + col] = 255;
            }
        }
    }
    const size_t noise = rng() % (map.size() / 6 + 1);
    for (size_t i = 0; i < noise; ++i) {
        map[rng() % map.size()] = rng() % 5 == 0 ? 128 : 255;
    }
    return map;
}

// HoughLine on `map` against the straightforward transform: the same segments in the same
// order, and the same map left behind.
void ExpectHoughLinesExact(const Bytes& map, BaseImageSize size, const float* params)
{
    Bytes consumed = map;
    Line* lines = nullptr;
    int count = 0;
    ASSERT_EQ(HoughLine(consumed.data(), size, params, lines, count), 0);
    const std::vector<Line> found(lines, lines + count);
    delete[] lines;
    Bytes expectedMap = map;
    const std::vector<Line> expected = ref::HoughLines(expectedMap, size, params);
    ASSERT_EQ(found, expected);
    ASSERT_EQ(consumed, expectedMap);
}

// Random maps and parameters: the fine and coarse distance steps, many angles (several blocks
// of rows), votes falling outside the rows, thresholds from one vote up, gaps from none up.
TEST_F(FastPathTest, HoughLinesOfRandomMapsEqualTheStraightforwardTransform)
{
    struct Case {
        float rho;
        float theta;
        float threshold;
        float minLength;
        float maxGap;
    };
    const Case cases[] = {{1.0f, 0.017453292f, 10.0f, 8.0f, 3.0f}, {1.0f, 0.017453292f, 30.0f, 12.0f, 5.0f},
                          {1.0f, 0.017453292f, 1.0f, 0.0f, 0.0f},  {0.37f, 0.05f, 8.0f, 5.0f, 2.0f},
                          {3.5f, 0.0031f, 12.0f, 10.0f, 4.0f},     {25.0f, 0.3f, 6.0f, 3.0f, 1.0f},
                          {1.0f, 0.017453292f, 5.0f, 40.0f, -1.0f}};
    std::mt19937 rng(37);
    int segments = 0;
    for (const Case& c : cases) {
        const float params[kHoughParamCount] = {c.rho, c.theta, c.threshold, c.minLength, c.maxGap};
        for (int trial = 0; trial < 8; ++trial) {
            const BaseImageSize size{2 + static_cast<int>(rng() % 150), 2 + static_cast<int>(rng() % 110)};
            const Bytes map = RandomLineMap(size, rng);
            SCOPED_TRACE("rho " + std::to_string(c.rho) + ", map " + std::to_string(size.width) + " x " +
                         std::to_string(size.height));
            ExpectHoughLinesExact(map, size, params);
            Bytes copy = map;
            segments += static_cast<int>(ref::HoughLines(copy, size, params).size());
        }
    }
    // The maps are busy enough that many segments are found and withdrawn.
    EXPECT_GT(segments, 100);
}

// Maps of more than 32767 points: with a fine distance step no cell can count that many and the
// counts stay 16-bit; with a coarse one they are 32-bit. Long segments at random angles and
// noise around them are found and withdrawn.
TEST_F(FastPathTest, HoughLinesOfDenseMapsEqualTheStraightforwardTransform)
{
    const BaseImageSize size{260, 190};
    const float fine[kHoughParamCount] = {1.0f, 0.017453292f, 120.0f, 60.0f, 3.0f};
    const float coarse[kHoughParamCount] = {50.0f, 0.017453292f, 3000.0f, 60.0f, 3.0f};
    std::mt19937 rng(41);
    for (int trial = 0; trial < 2; ++trial) {
        Bytes map(static_cast<size_t>(size.width) * size.height, 255);
        for (unsigned char& pixel : map) {
            pixel = rng() % 3 == 0 ? 0 : 255;
        }
        const Bytes lines = RandomLineMap(size, rng);
        for (size_t i = 0; i < map.size(); ++i) {
            map[i] = std::max(map[i], lines[i]);
        }
        ASSERT_GT(std::count(map.begin(), map.end(), 255), 32767);
        for (const float* params : {fine, coarse}) {
            ExpectHoughLinesExact(map, size, params);
            Bytes copy = map;
            EXPECT_GT(ref::HoughLines(copy, size, params).size(), 2u) << "rho " << params[kHoughRho];
        }
    }
}

// Edge maps of the cached real photos with the tilt estimate's line parameters and with a low
// threshold that finds and withdraws many segments.
TEST_F(FastPathTest, HoughLinesOfRealEdgeMapsEqualTheStraightforwardTransform)
{
    const std::vector<cv::Mat> photos = photos::CachedPhotos(1600, 1200, 100);
    if (photos.empty()) {
        GTEST_SKIP() << "no cached photos in " << photos::CacheFolder() << " (scripts/fetch-test-data.sh)";
    }
    const BaseImageSize small{200, 150};
    const float tilt[kHoughParamCount] = {1.0f, 0.017453292f, 60.0f, 24.0f, 5.0f};
    const float busy[kHoughParamCount] = {1.0f, 0.017453292f, 12.0f, 6.0f, 2.0f};
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE("photo " + std::to_string(i));
        Bytes thumbnail(static_cast<size_t>(small.width) * small.height);
        ASSERT_EQ(TiltCorrection::BGR2SmallGray(photos[i].data, thumbnail.data(), 1600, 1200, 8), 0);
        Bytes edges(thumbnail.size());
        ASSERT_EQ(Canny(thumbnail.data(), small, kSigma, kRatios, edges.data()), 0);
        ExpectHoughLinesExact(edges, small, tilt);
        ExpectHoughLinesExact(edges, small, busy);
    }
}

// Random photos through every step: thumbnail, edge map and the estimate.
TEST_F(FastPathTest, TiltStepsOfRandomPhotosEqualTheStraightforwardOnes)
{
    std::mt19937 rng(29);
    for (int trial = 0; trial < 12; ++trial) {
        const int width = 64 + static_cast<int>(rng() % 400);
        const int height = 64 + static_cast<int>(rng() % 300);
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        ExpectPhotoStepsExact(RandomPhoto(width, height, rng), width, height);
    }
}

// The cached real photos, scaled to 1600 x 1200 (a 200 x 150 thumbnail).
TEST_F(FastPathTest, TiltStepsOfRealPhotosEqualTheStraightforwardOnes)
{
    const std::vector<cv::Mat> photos = photos::CachedPhotos(1600, 1200, 100);
    if (photos.empty()) {
        GTEST_SKIP() << "no cached photos in " << photos::CacheFolder() << " (scripts/fetch-test-data.sh)";
    }
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE("photo " + std::to_string(i));
        const cv::Mat& photo = photos[i];
        ExpectPhotoStepsExact(Bytes(photo.data, photo.data + photo.total() * 3), photo.cols, photo.rows);
    }
}

}  // namespace
}  // namespace norvi
