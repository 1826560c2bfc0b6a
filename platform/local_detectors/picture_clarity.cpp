/*
 * Measures noise, block edges, edge widths, brightness and clipping on 8-bit grey pictures, and
 * turns the frame-wide measures into one factor. MeasureFrame gathers noise and blockiness, which
 * FrameFactor maps through Ramp, letting the worse one decide. The other measures take whatever
 * region the caller passes. The functions keep no state between calls, and input that cannot be
 * measured gets a fixed neutral result instead of an error.
 */
#include "local_detectors/picture_clarity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace norvi {
namespace local_detectors {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int kFlattestShare = 5;     // the flattest fifth of the tiles
constexpr int kStrongestShare = 5;    // the strongest fifth of the gradients
constexpr float kMinGradient = 4.0f;  // grey levels per pixel: weaker is no edge
// Must not be below kRangeSide: at 9 pixels EdgeWidth still has 9 - 2 * 4 = 1 pixel a side to look
// at.
constexpr int kSmallest = 9;          // pixels a side: a smaller region is not measured

constexpr size_t kDirections = 4;
constexpr size_t kFewestEdges = 8;  // of one direction, for its median to count

// Reorders the values and needs at least one. An even count gives the upper of the middle two: 1,
// 2, 3, 4 gives 3.
float Median(std::vector<float>& values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

bool Measurable(const cv::Mat& gray)
{
    return !gray.empty() && gray.type() == CV_8UC1 && gray.cols >= kSmallest && gray.rows >= kSmallest;
}

// Mean absolute step between neighbours, per grid phase of the steps' position (0 .. 7).
void StepsByPhase(const cv::Mat& a, const cv::Mat& b, bool across, double* onGrid, double* offGrid)
{
    cv::Mat steps;
    cv::absdiff(a, b, steps);
    cv::Mat sums;
    // Collapses the steps to one sum per grid position: a row of sums for steps across, a column
    // for steps down. The totals are added to, so the caller can pool both directions.
    cv::reduce(steps, sums, across ? 0 : 1, cv::REDUCE_SUM, CV_64F);
    const int count = across ? sums.cols : sums.rows;
    const double perLine = across ? steps.rows : steps.cols;
    for (int i = 0; i < count; ++i) {
        // Step i lies between pixels i and i + 1; a block starts at every multiple of 8.
        const double value = sums.at<double>(across ? 0 : i, across ? i : 0) / perLine;
        // Step 7, between pixels 7 and 8, is the first on the grid.
        if ((i + 1) % PictureClarity::kBlockSide == 0) {
            onGrid[0] += value;
            onGrid[1] += 1.0;
        } else {
            offGrid[0] += value;
            offGrid[1] += 1.0;
        }
    }
}

}  // namespace

// Noise of 2.75 between 2 and 3.5 is halfway and gives 0.5. It works as well when good is the
// larger number, since both differences then change sign.
float PictureClarity::Ramp(float value, float good, float bad)
{
    const float t = (value - good) / (bad - good);
    return 1.0f - std::min(1.0f, std::max(0.0f, t));
}

// The minimum, not the product: noise 2.75 (0.5) with blockiness 1.4 (0.8) gives 0.5.
float PictureClarity::FrameFactor(const FrameClarity& frame)
{
    return std::min(Ramp(frame.noise, kCleanNoise, kNoisy), Ramp(frame.blockiness, kCleanBlocks, kBlocky));
}

// A frame that cannot be measured keeps the defaults 0 and 1, for which FrameFactor is 1.
FrameClarity PictureClarity::MeasureFrame(const cv::Mat& gray)
{
    FrameClarity clarity;
    if (Measurable(gray)) {
        clarity.noise = Noise(gray);
        clarity.blockiness = Blockiness(gray);
    }
    return clarity;
}

float PictureClarity::Noise(const cv::Mat& gray)
{
    if (!Measurable(gray)) {
        return 0.0f;
    }
    // The weights cancel on flat areas and even slopes, leaving noise and fine detail. Their
    // squares add up to 36, so noise of a given sigma comes out 6 times as strong, hence the
    // division by 6; sqrt(pi/2) turns a mean absolute value into a sigma.
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::Mat response;
    cv::filter2D(gray, response, CV_32F, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    response = cv::abs(response);
    std::vector<double> tiles;
    // Tiles leave out the outermost pixels, whose response rests on mirrored neighbours. The first
    // tile covers 1 to 16, so a side needs at least 18 pixels.
    for (int y = 1; y + kNoiseTile < response.rows; y += kNoiseTile) {
        for (int x = 1; x + kNoiseTile < response.cols; x += kNoiseTile) {
            tiles.push_back(cv::mean(response(cv::Rect(x, y, kNoiseTile, kNoiseTile)))[0]);
        }
    }
    if (tiles.empty()) {
        return static_cast<float>(cv::mean(response)[0] * std::sqrt(kPi / 2.0) / 6.0);
    }
    std::sort(tiles.begin(), tiles.end());
    // At least one tile, even when there are fewer than five; 12 tiles give 2.
    const size_t flattest = std::max<size_t>(1, tiles.size() / kFlattestShare);
    double sum = 0.0;
    for (size_t i = 0; i < flattest; ++i) {
        sum += tiles[i];
    }
    return static_cast<float>(sum / static_cast<double>(flattest) * std::sqrt(kPi / 2.0) / 6.0);
}

float PictureClarity::Blockiness(const cv::Mat& gray)
{
    if (!Measurable(gray)) {
        return 1.0f;
    }
    double onGrid[2] = {0.0, 0.0};  // sum, count
    double offGrid[2] = {0.0, 0.0};
    // Two views shifted by one pixel, so their difference holds the step between each pixel and
    // the next.
    StepsByPhase(gray.colRange(1, gray.cols), gray.colRange(0, gray.cols - 1), true, onGrid, offGrid);
    StepsByPhase(gray.rowRange(1, gray.rows), gray.rowRange(0, gray.rows - 1), false, onGrid, offGrid);
    if (onGrid[1] == 0.0 || offGrid[1] == 0.0) {
        return 1.0f;
    }
    const double off = offGrid[0] / offGrid[1];
    // In a nearly flat picture the ratio would blow up on tiny steps, so it counts as free of
    // blocks. Otherwise mean steps of 6 on the grid and 3 off it give 2.
    return off <= 1e-3 ? 1.0f : static_cast<float>(onGrid[0] / onGrid[1] / off);
}

EdgeWidths PictureClarity::EdgeWidth(const cv::Mat& gray)
{
    EdgeWidths result;
    if (!Measurable(gray)) {
        return result;
    }
    cv::Mat grey;
    gray.convertTo(grey, CV_32F);
    cv::Mat gx;
    cv::Mat gy;
    // The Sobel weights add up to 4 a side over a distance of 2 pixels; dividing by 8 gives grey
    // levels per pixel.
    cv::Sobel(grey, gx, CV_32F, 1, 0, 3, 1.0 / 8.0);
    cv::Sobel(grey, gy, CV_32F, 0, 1, 3, 1.0 / 8.0);
    cv::Mat magnitude;
    cv::magnitude(gx, gy, magnitude);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kRangeSide, kRangeSide));
    cv::Mat highest;
    cv::Mat lowest;
    // Dilation gives the highest and erosion the lowest grey level in the square around each
    // pixel.
    cv::dilate(grey, highest, square);
    cv::erode(grey, lowest, square);
    // Keeps the whole square around a measured pixel inside the picture.
    const int margin = kRangeSide / 2;
    const cv::Rect inner(margin, margin, grey.cols - 2 * margin, grey.rows - 2 * margin);
    // The strongest fifth of the gradients, and the width of the edge at each of them, also
    // by the direction of the gradient (four bins of 45 degrees).
    const cv::Mat strength = magnitude(inner).clone();
    std::vector<float> sorted(strength.begin<float>(), strength.end<float>());
    // Of 100 gradients the cut is index 80, leaving 20 at or above it. With fewer than five the
    // share is 0 and the cut would fall past the end, so it is held to the last index.
    const size_t cut = std::min(sorted.size() - 1, sorted.size() - sorted.size() / kStrongestShare);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(cut), sorted.end());
    const float threshold = std::max(kMinGradient, sorted[cut]);
    std::vector<float> widths;
    std::array<std::vector<float>, kDirections> byDirection;
    for (int y = inner.y; y < inner.br().y; ++y) {
        for (int x = inner.x; x < inner.br().x; ++x) {
            const float g = magnitude.at<float>(y, x);
            if (g < threshold) {
                continue;
            }
            // A range of 100 grey levels at a gradient of 25 per pixel is an edge 4 pixels wide.
            // The threshold keeps the divisor at 4 or more.
            const float width = (highest.at<float>(y, x) - lowest.at<float>(y, x)) / g;
            widths.push_back(width);
            float angle = std::atan2(gy.at<float>(y, x), gx.at<float>(y, x));
            // Opposite gradients belong to the same direction: -45 degrees becomes 135, bin 3. An
            // angle of exactly pi would land in bin 4, which the remainder takes back to bin 0.
            angle = angle < 0.0f ? angle + kPi : angle;
            byDirection[static_cast<size_t>(angle / (kPi / kDirections)) % kDirections].push_back(width);
        }
    }
    if (widths.empty()) {
        // No edge at all: as wide as can be measured.
        result.overall = result.widestDirection = static_cast<float>(kRangeSide);
        return result;
    }
    // The overall median is the starting value, so the widest direction is never below it, even
    // when no bin has enough edges.
    result.overall = result.widestDirection = Median(widths);
    for (std::vector<float>& direction : byDirection) {
        if (direction.size() >= kFewestEdges) {
            result.widestDirection = std::max(result.widestDirection, Median(direction));
        }
    }
    return result;
}

float PictureClarity::Brightness(const cv::Mat& gray)
{
    if (!Measurable(gray)) {
        return 0.0f;
    }
    // The floor of 1 keeps the logarithm finite on black, at about -6.9 stops. A mean of 59 gives
    // -1 and 236 gives +1.
    const double mean = std::max(1.0, cv::mean(gray)[0]);
    return static_cast<float>(std::log2(mean / kMidGrey));
}

// Needs no minimum size, as it looks at no neighbours; one pixel is enough.
float PictureClarity::ClippedShare(const cv::Mat& gray)
{
    if (gray.empty() || gray.type() != CV_8UC1) {
        return 0.0f;
    }
    return static_cast<float>(cv::countNonZero(gray >= kClipped)) / static_cast<float>(gray.total());
}

}  // namespace local_detectors
}  // namespace norvi
