#include "algos/bestmoment/odx_frame_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace norvi {
namespace {

constexpr int32_t kTileSide = 16;
constexpr double kDetailShare = 0.1;    // the strongest tenth of the gradients
constexpr double kFlatTileShare = 0.2;  // the flattest fifth of the tiles
constexpr uint8_t kDarkClip = 10;
constexpr uint8_t kBrightClip = 245;
// Largest |Scharr x| + |Scharr y| of an 8-bit image: 2 * 16 * 255.
constexpr int32_t kMaxGradient = 8160;

cv::Mat WorkingImage(const cv::Mat& luma)
{
    const int32_t side = std::max(luma.cols, luma.rows);
    if (side <= kFrameQualityWorkingSide) {
        return luma;
    }
    const double scale = static_cast<double>(kFrameQualityWorkingSide) / side;
    const cv::Size size(std::max(1, static_cast<int>(std::lround(luma.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(luma.rows * scale))));
    cv::Mat reduced;
    cv::resize(luma, reduced, size, 0.0, 0.0, cv::INTER_AREA);
    return reduced;
}

float Detail(const cv::Mat& image)
{
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, cv::Size(3, 3), 0.0);
    cv::Mat gx;
    cv::Mat gy;
    cv::Scharr(blurred, gx, CV_16S, 1, 0);
    cv::Scharr(blurred, gy, CV_16S, 0, 1);
    std::vector<uint32_t> histogram(kMaxGradient + 1, 0);
    for (int y = 0; y < image.rows; ++y) {
        const int16_t* rowX = gx.ptr<int16_t>(y);
        const int16_t* rowY = gy.ptr<int16_t>(y);
        for (int x = 0; x < image.cols; ++x) {
            ++histogram[std::min(std::abs(rowX[x]) + std::abs(rowY[x]), kMaxGradient)];
        }
    }
    const uint64_t wanted = std::max<uint64_t>(1, static_cast<uint64_t>(image.total() * kDetailShare));
    uint64_t taken = 0;
    double sum = 0.0;
    for (int32_t value = kMaxGradient; value >= 0 && taken < wanted; --value) {
        const uint64_t count = std::min<uint64_t>(histogram[value], wanted - taken);
        taken += count;
        sum += static_cast<double>(count) * value;
    }
    return static_cast<float>(sum / static_cast<double>(taken));
}

// Immerkaer's estimate: the mean absolute response to the 3 x 3 kernel
// [1 -2 1; -2 4 -2; 1 -2 1], which cancels every plane and ramp, times sqrt(pi / 2) / 6.
float Noise(const cv::Mat& image)
{
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::Mat response;
    cv::filter2D(image, response, CV_32F, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    std::vector<float> tiles;
    for (int top = 1; top + kTileSide <= image.rows - 1; top += kTileSide) {
        for (int left = 1; left + kTileSide <= image.cols - 1; left += kTileSide) {
            const cv::Mat tile = response(cv::Rect(left, top, kTileSide, kTileSide));
            const double meanAbsolute = cv::norm(tile, cv::NORM_L1) / static_cast<double>(tile.total());
            tiles.push_back(static_cast<float>(meanAbsolute * std::sqrt(M_PI / 2.0) / 6.0));
        }
    }
    if (tiles.empty()) {
        return 0.0f;
    }
    const size_t index = static_cast<size_t>(static_cast<double>(tiles.size() - 1) * kFlatTileShare);
    std::nth_element(tiles.begin(), tiles.begin() + static_cast<std::ptrdiff_t>(index), tiles.end());
    return tiles[index];
}

cv::Mat Thumbnail(const cv::Mat& image)
{
    cv::Mat thumbnail;
    cv::resize(image, thumbnail, cv::Size(kFrameQualityThumbnailWidth, kFrameQualityThumbnailHeight), 0.0, 0.0,
               cv::INTER_AREA);
    thumbnail.convertTo(thumbnail, CV_32F);
    thumbnail -= cv::mean(thumbnail)[0];
    const double length = cv::norm(thumbnail, cv::NORM_L2);
    if (length > 1e-3) {
        thumbnail /= length;
    } else {
        thumbnail.setTo(0.0f);
    }
    return thumbnail;
}

float ClippedShare(const cv::Mat& image)
{
    const int clipped = cv::countNonZero(image <= kDarkClip) + cv::countNonZero(image >= kBrightClip);
    return static_cast<float>(clipped) / static_cast<float>(image.total());
}

}  // namespace

OdxFrameQuality MeasureFrameQuality(const cv::Mat& luma)
{
    OdxFrameQuality quality;
    if (luma.empty() || luma.type() != CV_8UC1 || luma.cols < kTileSide || luma.rows < kTileSide) {
        return quality;
    }
    const cv::Mat image = WorkingImage(luma);
    quality.brightness = static_cast<float>(cv::mean(image)[0]);
    // Per grey level of brightness: a darker or brighter exposure alone does not read as
    // lost detail (clipping does).
    quality.detail = Detail(image) / std::max(quality.brightness, 1.0f);
    quality.noise = Noise(image);
    quality.thumbnail = Thumbnail(image);
    quality.clipped = ClippedShare(image);
    return quality;
}

float ViewSimilarity(const OdxFrameQuality& a, const OdxFrameQuality& b)
{
    const cv::Size size(kFrameQualityThumbnailWidth, kFrameQualityThumbnailHeight);
    if (a.thumbnail.size() != size || b.thumbnail.size() != size) {
        return 0.0f;
    }
    const bool aUniform = cv::countNonZero(a.thumbnail) == 0;
    const bool bUniform = cv::countNonZero(b.thumbnail) == 0;
    if (aUniform || bUniform) {
        return aUniform && bUniform ? 1.0f : 0.0f;
    }
    return static_cast<float>(a.thumbnail.dot(b.thumbnail));
}

}  // namespace norvi
