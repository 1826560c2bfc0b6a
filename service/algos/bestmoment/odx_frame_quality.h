// Cheap image-quality measures of one luma plane, for comparing frames of the same moment:
// how much edge detail survives, how noisy flat areas are and how the frame is exposed.
// Large frames are first reduced (area average) to at most kFrameQualityWorkingSide pixels a side; all
// measures are taken on that working image, so frames of one capture compare like for like.
#ifndef ONDRIX_BESTMOMENT_ODX_FRAME_QUALITY_H
#define ONDRIX_BESTMOMENT_ODX_FRAME_QUALITY_H

#include <cstdint>

#include <opencv2/core.hpp>

namespace norvi {

struct OdxFrameQuality {
    // Mean of the strongest tenth of the gradient magnitudes (|Scharr x| + |Scharr y| of the
    // 3 x 3 Gaussian-blurred image) per grey level of brightness: what blur and shake
    // soften; little moved by noise, not at all by a change of exposure without clipping.
    float detail = 0.0f;
    // Noise level in grey levels: the 2nd-difference (Immerkaer) estimate of the noise
    // sigma, taken in the flattest fifth of 16 x 16 tiles, where edges do not add to it.
    float noise = 0.0f;
    // Mean grey level, and the share of pixels at or below 10 or at or above 245.
    float brightness = 0.0f;
    float clipped = 0.0f;
    // What the frame shows, coarsely: the image reduced to 32 x 24 pixels, less its
    // mean, scaled to length 1 (all 0 for a uniform image). Blur, noise and exposure
    // hardly change it; a frame that shows something else (panned away) does.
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

}  // namespace norvi

#endif
