// Cheap image-quality measures of one luma plane, for comparing frames of the same moment:
// how much edge detail survives (in each direction), how noisy flat areas are, how the
// frame is exposed, whether it shows compression blocks or flat patches, and what it shows.
// Large frames are first reduced (area average) to at most kFrameQualityWorkingSide pixels a
// side; all measures but the blockiness are taken on that working image, so frames of one
// capture compare like for like.
#ifndef ONDRIX_BESTMOMENT_ODX_FRAME_QUALITY_H
#define ONDRIX_BESTMOMENT_ODX_FRAME_QUALITY_H

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace norvi {

// The directions edge detail is measured in: the gradient along x, along y and along the two
// diagonals. A motion blur softens the edges across its own direction only.
constexpr size_t kFrameQualityDirections = 4;

struct OdxFrameQuality {
    // Mean of the strongest tenth of the gradient magnitudes (|Scharr x| + |Scharr y| of the
    // 3 x 3 Gaussian-blurred image) per grey level of brightness: what blur and shake
    // soften; little moved by noise, not at all by a change of exposure without clipping.
    float detail = 0.0f;
    // The same, per direction: the strongest tenth of |gx|, |gy|, |gx + gy| / sqrt(2) and
    // |gx - gy| / sqrt(2), per grey level of brightness.
    std::array<float, kFrameQualityDirections> directionalDetail{};
    // Noise level in grey levels: the 2nd-difference (Immerkaer) estimate of the noise
    // sigma, taken in the flattest fifth of 16 x 16 tiles, where edges do not add to it.
    float noise = 0.0f;
    // Mean grey level, the share of pixels at or below 10 or at or above 245, and the share
    // within two grey levels of the frame's brightest, when that is at least 192 (highlights
    // blown, whether the plane runs to 255 or stops at 235 as video-range luma does).
    float brightness = 0.0f;
    float clipped = 0.0f;
    float brightClipped = 0.0f;
    // How much larger the steps between neighbouring pixels are on one column (and row) of
    // every eight than on the others, measured on the full plane: about 1 for a picture,
    // well above 1 when block compression left its 8 x 8 grid.
    float blockiness = 0.0f;
    // The share of pixels whose 5 x 5 neighbourhood is flat (one or two grey levels) and
    // neither dark nor bright clipped: what a cover over part of the picture, or detail
    // wiped out, leaves.
    float flatShare = 0.0f;
    // What the frame shows, coarsely: the image reduced to 32 x 24 pixels, smoothed by a
    // Gaussian of one pixel, less its mean, scaled to length 1 (all 0 for a uniform image).
    // Blur, noise and exposure hardly change it; a frame that shows something else (panned
    // away) does.
    cv::Mat thumbnail;
};

constexpr int32_t kFrameQualityWorkingSide = 640;
constexpr int32_t kFrameQualityThumbnailWidth = 32;
constexpr int32_t kFrameQualityThumbnailHeight = 24;

// The measures of a CV_8UC1 plane of at least 16 x 16 pixels; all 0 for a smaller or empty
// one.
OdxFrameQuality MeasureFrameQuality(const cv::Mat& luma);

// How alike two frames' thumbnails are: their correlation, from -1 to 1; 1 for two uniform
// images, 0 when only one is uniform.
float ViewSimilarity(const OdxFrameQuality& a, const OdxFrameQuality& b);

// What a set of frames shows in common: the pixel-wise median of their thumbnails, less its
// mean, scaled to length 1 (in the thumbnail of the result; the other measures are 0). A
// minority of frames that show something else (panned away, jolted, covered) hardly moves it.
OdxFrameQuality ConsensusView(const std::vector<const OdxFrameQuality*>& frames);

}  // namespace norvi

#endif
