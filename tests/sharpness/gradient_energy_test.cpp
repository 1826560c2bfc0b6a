#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "algos/sharpness_estimation_v2/odx_gradient_energy.h"
#include "support/saturated_scharr.h"

namespace norvi {
namespace {

// The energy as OpenCV computes it over the whole plane, from a copy of it: OpenCV's filters
// read the bytes around a region of a larger image as its neighbours.
uint64_t OpenCvEnergy(const cv::Mat& region)
{
    return static_cast<uint64_t>(testing::SaturatedScharrSum(region.clone()));
}

// A random plane of width x height inside rows `stride` bytes long (the bytes past the width
// are noise the measure must not read); smooth content when `smooth`, so that small
// responses are summed as well as saturated ones.
cv::Mat RandomPlane(std::mt19937& rng, int width, int height, int stride, bool smooth)
{
    cv::Mat rows(height, stride, CV_8UC1);
    cv::randu(rows, 0, 256);
    cv::Mat plane = rows(cv::Rect(0, 0, width, height));
    if (smooth) {
        cv::Mat soft;
        cv::GaussianBlur(plane, soft, cv::Size(7, 7), 1.0 + static_cast<double>(rng() % 3));
        soft.copyTo(plane);
    }
    return plane;
}

uint64_t EnergyOf(OdxGradientEnergy& energy, const cv::Mat& plane)
{
    return energy.Sum(plane.data, plane.cols, plane.rows, plane.step[0]);
}

// One scratch reused over planes of changing sizes (growing, shrinking, one row or column,
// widths around vector lengths, padded rows) gives what a fresh one gives and what OpenCV
// gives: nothing of an earlier, larger plane leaks into a later one.
TEST(GradientEnergyTest, ReusedScratchEqualsFreshAndOpenCvOverChangingSizes)
{
    std::mt19937 rng(7);
    OdxGradientEnergy reused;
    struct Size {
        int width;
        int height;
    };
    std::vector<Size> sizes = {{1920, 64}, {2, 2},  {1, 5},  {7, 1},  {3, 3},  {15, 9},    {16, 2},  {17, 33},
                               {31, 4},    {32, 8}, {33, 3}, {64, 1}, {65, 2}, {200, 130}, {1920, 3}};
    for (int trial = 0; trial < 40; ++trial) {
        sizes.push_back(Size{1 + static_cast<int>(rng() % 700), 1 + static_cast<int>(rng() % 90)});
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        const Size size = sizes[i];
        const int stride = size.width + static_cast<int>(rng() % 3) * 16;
        const cv::Mat plane = RandomPlane(rng, size.width, size.height, stride, i % 2 == 1);
        OdxGradientEnergy fresh;
        const uint64_t expected = OpenCvEnergy(plane);
        EXPECT_EQ(EnergyOf(reused, plane), expected) << size.width << " x " << size.height << ", stride " << stride;
        EXPECT_EQ(EnergyOf(fresh, plane), expected) << size.width << " x " << size.height;
    }
}

// Planes where every response saturates or none does: the clamp at 255 is taken exactly.
TEST(GradientEnergyTest, SaturatedAndFlatPlanesMatchOpenCv)
{
    struct Case {
        const char* name;
        int width;
        int height;
        uint8_t (*pixel)(int row, int col);
    } cases[] = {
        {"flat", 40, 12, [](int, int) -> uint8_t { return 77; }},
        {"vertical step", 40, 12, [](int, int c) -> uint8_t { return c < 20 ? 0 : 255; }},
        {"horizontal step", 40, 12, [](int r, int) -> uint8_t { return r < 6 ? 255 : 0; }},
        {"two-pixel checkerboard", 40, 12, [](int r, int c) -> uint8_t { return ((r / 2 + c / 2) % 2) ? 255 : 0; }},
        {"one-pixel checkerboard", 40, 12, [](int r, int c) -> uint8_t { return ((r + c) % 2) ? 255 : 0; }},
    };
    OdxGradientEnergy energy;
    for (const Case& c : cases) {
        cv::Mat plane(c.height, c.width, CV_8UC1);
        for (int r = 0; r < c.height; ++r) {
            for (int col = 0; col < c.width; ++col) {
                plane.at<uint8_t>(r, col) = c.pixel(r, col);
            }
        }
        EXPECT_EQ(EnergyOf(energy, plane), OpenCvEnergy(plane)) << c.name;
    }
}

// The energy of rectangles of a plane (at its corners and edges, one pixel wide or high,
// the whole plane, several at once in any order and overlapping) is what OpenCV's blur,
// Scharr and saturation of the whole plane sum to over each rectangle.
TEST(GradientEnergyTest, RectangleSumsEqualOpenCvOverTheRectangles)
{
    std::mt19937 rng(11);
    OdxGradientEnergy reused;
    for (int trial = 0; trial < 300; ++trial) {
        const int width = 1 + static_cast<int>(rng() % 90);
        const int height = 1 + static_cast<int>(rng() % 60);
        const int stride = width + static_cast<int>(rng() % 3) * 16;
        const cv::Mat plane = RandomPlane(rng, width, height, stride, trial % 2 == 1);
        cv::Mat gradX;
        cv::Mat gradY;
        testing::SaturatedScharr(plane.clone(), gradX, gradY);
        std::vector<OdxGradientEnergy::Rect> rects;
        if (trial % 10 == 0) {
            rects.push_back({0, 0, width, height});
        }
        for (size_t n = 1 + rng() % 4; rects.size() < n;) {
            const int x = static_cast<int>(rng() % static_cast<uint32_t>(width));
            const int y = static_cast<int>(rng() % static_cast<uint32_t>(height));
            rects.push_back({x, y, 1 + static_cast<int>(rng() % static_cast<uint32_t>(width - x)),
                             1 + static_cast<int>(rng() % static_cast<uint32_t>(height - y))});
        }
        const std::vector<uint64_t> sums = reused.RectSums(plane.data, width, height, plane.step[0], rects);
        ASSERT_EQ(sums.size(), rects.size());
        for (size_t k = 0; k < rects.size(); ++k) {
            const cv::Rect rect(rects[k].x, rects[k].y, rects[k].width, rects[k].height);
            const double expected = cv::sum(gradX(rect))[0] + cv::sum(gradY(rect))[0];
            ASSERT_EQ(static_cast<double>(sums[k]), expected)
                << "trial " << trial << ": " << width << " x " << height << ", rectangle " << rect;
        }
    }
}

TEST(GradientEnergyTest, RectangleOutsideThePlaneGivesZeros)
{
    const std::vector<uint8_t> bytes(64, 200);
    OdxGradientEnergy energy;
    const std::vector<OdxGradientEnergy::Rect> rects = {{0, 0, 2, 2}, {3, 3, 2, 2}};
    EXPECT_EQ(energy.RectSums(bytes.data(), 4, 4, 4, rects), (std::vector<uint64_t>{0, 0}))
        << "the second ends past the plane";
}

TEST(GradientEnergyTest, EmptyOrInconsistentPlaneIsZero)
{
    const std::vector<uint8_t> bytes(64, 200);
    OdxGradientEnergy energy;
    EXPECT_EQ(energy.Sum(nullptr, 4, 4, 4), 0u);
    EXPECT_EQ(energy.Sum(bytes.data(), 0, 4, 4), 0u);
    EXPECT_EQ(energy.Sum(bytes.data(), 4, 0, 4), 0u);
    EXPECT_EQ(energy.Sum(bytes.data(), 8, 4, 4), 0u) << "rows shorter than the width";
}

}  // namespace
}  // namespace norvi
