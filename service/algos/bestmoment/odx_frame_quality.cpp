#include "algos/bestmoment/odx_frame_quality.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
// Largest |Scharr x| + |Scharr y| of an 8-bit image: 2 * 16 * 255; largest
// |Scharr x +- Scharr y| / sqrt(2): 8160 / sqrt(2), rounded up.
constexpr int32_t kMaxGradient = 8160;
constexpr int32_t kMaxDiagonalGradient = 5771;
constexpr int32_t kBlockinessLines = 480;
constexpr int32_t kFlatSide = 5;
constexpr uint8_t kFlatRange = 1;
constexpr double kThumbnailSmoothing = 1.0;  // in thumbnail pixels
constexpr double kBlownFloor = 192.0;
constexpr double kPlateau = 2.0;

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

// The mean of the largest `share` of the values counted in `histogram`.
float TopShareMean(const std::vector<uint32_t>& histogram, uint64_t total, double share)
{
    const uint64_t wanted = std::max<uint64_t>(1, static_cast<uint64_t>(static_cast<double>(total) * share));
    uint64_t taken = 0;
    double sum = 0.0;
    for (size_t value = histogram.size(); value-- > 0 && taken < wanted;) {
        const uint64_t count = std::min<uint64_t>(histogram[value], wanted - taken);
        taken += count;
        sum += static_cast<double>(count) * static_cast<double>(value);
    }
    return taken > 0 ? static_cast<float>(sum / static_cast<double>(taken)) : 0.0f;
}

struct EdgeDetail {
    float total = 0.0f;
    std::array<float, kFrameQualityDirections> directional{};
};

// The strongest tenth of the gradient magnitudes, in all and per direction.
EdgeDetail Detail(const cv::Mat& image)
{
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, cv::Size(3, 3), 0.0);
    cv::Mat gx;
    cv::Mat gy;
    cv::Scharr(blurred, gx, CV_16S, 1, 0);
    cv::Scharr(blurred, gy, CV_16S, 0, 1);
    std::vector<uint32_t> total(kMaxGradient + 1, 0);
    std::vector<std::vector<uint32_t>> directional(kFrameQualityDirections,
                                                   std::vector<uint32_t>(kMaxDiagonalGradient + 1, 0));
    for (int y = 0; y < image.rows; ++y) {
        const int16_t* rowX = gx.ptr<int16_t>(y);
        const int16_t* rowY = gy.ptr<int16_t>(y);
        for (int x = 0; x < image.cols; ++x) {
            const int32_t dx = rowX[x];
            const int32_t dy = rowY[x];
            ++total[std::min(std::abs(dx) + std::abs(dy), kMaxGradient)];
            ++directional[0][std::abs(dx)];
            ++directional[1][std::abs(dy)];
            ++directional[2][std::lround(std::abs(dx + dy) * M_SQRT1_2)];
            ++directional[3][std::lround(std::abs(dx - dy) * M_SQRT1_2)];
        }
    }
    EdgeDetail detail;
    detail.total = TopShareMean(total, image.total(), kDetailShare);
    for (size_t d = 0; d < kFrameQualityDirections; ++d) {
        detail.directional[d] = TopShareMean(directional[d], image.total(), kDetailShare);
    }
    return detail;
}

// The mean step between neighbours across the strongest of the eight column phases (and
// row phases), against the mean step across the other seven; both directions averaged.
// Rows (and columns) are sampled so that at most about kBlockinessLines are read.
float Blockiness(const cv::Mat& luma)
{
    constexpr int32_t kGrid = 8;
    const int rowStep = std::max(1, luma.rows / kBlockinessLines);
    std::array<double, kGrid> across{};  // steps from column x to x + 1, by x % 8
    std::array<double, kGrid> down{};    // steps from row y to y + 1, by y % 8
    std::array<uint64_t, kGrid> acrossCount{};
    std::array<uint64_t, kGrid> downCount{};
    for (int y = 0; y + 1 < luma.rows; y += rowStep) {
        const uint8_t* row = luma.ptr<uint8_t>(y);
        const uint8_t* next = luma.ptr<uint8_t>(y + 1);
        for (int x = 0; x + 1 < luma.cols; ++x) {
            across[x % kGrid] += std::abs(row[x + 1] - row[x]);
            ++acrossCount[x % kGrid];
            down[y % kGrid] += std::abs(next[x] - row[x]);
            ++downCount[y % kGrid];
        }
    }
    auto ratio = [](std::array<double, kGrid> steps, const std::array<uint64_t, kGrid>& counts) {
        double strongest = 0.0;
        double all = 0.0;
        int32_t phases = 0;
        for (int32_t p = 0; p < kGrid; ++p) {
            if (counts[p] == 0) {
                continue;
            }
            steps[p] /= static_cast<double>(counts[p]);
            strongest = std::max(strongest, steps[p]);
            all += steps[p];
            ++phases;
        }
        const double others = phases > 1 ? (all - strongest) / (phases - 1) : 0.0;
        return others > 1e-6 ? strongest / others : 1.0;
    };
    return static_cast<float>((ratio(across, acrossCount) + ratio(down, downCount)) / 2.0);
}

float FlatShare(const cv::Mat& image)
{
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kFlatSide, kFlatSide));
    cv::Mat highest;
    cv::Mat lowest;
    cv::dilate(image, highest, square);
    cv::erode(image, lowest, square);
    const cv::Mat flat = (highest - lowest <= kFlatRange) & (image > kDarkClip) & (image < kBrightClip);
    return static_cast<float>(cv::countNonZero(flat)) / static_cast<float>(image.total());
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

// Less its mean, scaled to length 1; all 0 when it is uniform.
cv::Mat Normalised(cv::Mat thumbnail)
{
    thumbnail -= cv::mean(thumbnail)[0];
    const double length = cv::norm(thumbnail, cv::NORM_L2);
    if (length > 1e-3) {
        thumbnail /= length;
    } else {
        thumbnail.setTo(0.0f);
    }
    return thumbnail;
}

cv::Mat Thumbnail(const cv::Mat& image)
{
    cv::Mat thumbnail;
    cv::resize(image, thumbnail, cv::Size(kFrameQualityThumbnailWidth, kFrameQualityThumbnailHeight), 0.0, 0.0,
               cv::INTER_AREA);
    thumbnail.convertTo(thumbnail, CV_32F);
    cv::GaussianBlur(thumbnail, thumbnail, cv::Size(0, 0), kThumbnailSmoothing);
    return Normalised(thumbnail);
}

// The share of pixels on the plateau at the top of the frame's levels (within kPlateau of
// its brightest, when that is at least kBlownFloor): blown highlights, whether the plane
// runs to 255 or stops at 235 as video-range luma does.
float BlownShare(const cv::Mat& image)
{
    double lowest = 0.0;
    double highest = 0.0;
    cv::minMaxLoc(image, &lowest, &highest);
    if (highest < kBlownFloor) {
        return 0.0f;
    }
    return static_cast<float>(cv::countNonZero(image >= highest - kPlateau)) / static_cast<float>(image.total());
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
    const float perGreyLevel = 1.0f / std::max(quality.brightness, 1.0f);
    const EdgeDetail detail = Detail(image);
    quality.detail = detail.total * perGreyLevel;
    for (size_t d = 0; d < kFrameQualityDirections; ++d) {
        quality.directionalDetail[d] = detail.directional[d] * perGreyLevel;
    }
    quality.noise = Noise(image);
    quality.thumbnail = Thumbnail(image);
    quality.clipped = ClippedShare(image);
    quality.brightClipped = BlownShare(image);
    quality.blockiness = Blockiness(luma);
    quality.flatShare = FlatShare(image);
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

OdxFrameQuality ConsensusView(const std::vector<const OdxFrameQuality*>& frames)
{
    const cv::Size size(kFrameQualityThumbnailWidth, kFrameQualityThumbnailHeight);
    std::vector<const float*> thumbnails;
    for (const OdxFrameQuality* frame : frames) {
        if (frame != nullptr && frame->thumbnail.size() == size && frame->thumbnail.type() == CV_32F &&
            frame->thumbnail.isContinuous()) {
            thumbnails.push_back(frame->thumbnail.ptr<float>());
        }
    }
    OdxFrameQuality consensus;
    if (thumbnails.empty()) {
        return consensus;
    }
    cv::Mat median(size, CV_32F);
    std::vector<float> values(thumbnails.size());
    float* out = median.ptr<float>();
    for (size_t i = 0; i < median.total(); ++i) {
        for (size_t k = 0; k < thumbnails.size(); ++k) {
            values[k] = thumbnails[k][i];
        }
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        out[i] = *middle;
    }
    consensus.thumbnail = Normalised(median);
    return consensus;
}

}  // namespace norvi
