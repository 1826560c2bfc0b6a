// How clearly a frame shows what is in it, measured on the frame's own pixels at the
// resolution it came in (an upscaled copy has no detail of its own to measure):
//
// - noise: Immerkaer's estimate of the noise sigma in grey levels (mean absolute response to
//   [1 -2 1; -2 4 -2; 1 -2 1] times sqrt(pi/2)/6) in 16 x 16 tiles, the mean over the
//   flattest fifth of the tiles, so that texture is not taken for noise;
// - blockiness: the mean absolute step between neighbouring pixels across the lines of an
//   8-pixel grid from the frame's corner, over the mean step everywhere else; about 1 in a
//   clean frame, 2 and more where coarse compression left its blocks;
// - edge width: over the strongest fifth of the gradients of a region, the median of the
//   grey-level range in the 9 x 9 square around a pixel divided by its gradient (per pixel):
//   about the width in pixels over which an edge rises, which blur widens; also the largest
//   of the medians of the edges by their direction (four bins of 45 degrees, each of at least
//   8 edges), which motion blur, widening the edges across its path only, raises most;
// - brightness: the region's mean grey level in stops from mid-grey (118);
// - clipped share: the share of the region's pixels at 250 or above.
//
// Each measure maps to a factor from 1 (the picture shows the region well) to 0 (it does
// not) with Ramp: 1 up to a good value, 0 from a bad one, linear in between. The frame's own
// factor (FrameFactor) is the smaller of the noise's (1 at a sigma of kCleanNoise, 0 at
// kNoisy) and the blocks' (1 at a blockiness of kCleanBlocks, 0 at kBlocky). On the quality
// benchmark's main set undamaged frames had a noise below 0.5 and a blockiness below 1.4,
// noisy ones (sigma 8 to 14 per colour) 4 to 8, JPEG frames of quality 10 to 20 a blockiness
// of 2 to 3.8; the grainy test photo facereg.jpg has a noise of 2.
#ifndef AI_HOST_LOCAL_DETECTORS_PICTURE_CLARITY_H
#define AI_HOST_LOCAL_DETECTORS_PICTURE_CLARITY_H

#include <opencv2/core.hpp>

namespace norvi {
namespace local_detectors {

struct FrameClarity {
    float noise = 0.0f;
    float blockiness = 1.0f;
};

struct EdgeWidths {
    float overall = 0.0f;
    float widestDirection = 0.0f;
};

class PictureClarity {
public:
    static constexpr float kMidGrey = 118.0f;
    static constexpr int kNoiseTile = 16;
    static constexpr int kBlockSide = 8;
    static constexpr int kRangeSide = 9;
    static constexpr unsigned char kClipped = 250;
    static constexpr float kCleanNoise = 2.0f;
    static constexpr float kNoisy = 3.5f;
    static constexpr float kCleanBlocks = 1.3f;
    static constexpr float kBlocky = 1.8f;

    // Both frame measures of an 8-bit grey frame; an empty frame measures as clean.
    static FrameClarity MeasureFrame(const cv::Mat& gray);
    static float Noise(const cv::Mat& gray);
    static float Blockiness(const cv::Mat& gray);
    // The measures of a region of an 8-bit grey image; a region too small to measure gives
    // edge widths of 0, a brightness of 0 and a clipped share of 0.
    static EdgeWidths EdgeWidth(const cv::Mat& gray);
    static float Brightness(const cv::Mat& gray);
    static float ClippedShare(const cv::Mat& gray);

    // How well the frame as a whole shows anything, from its noise and its blocks.
    static float FrameFactor(const FrameClarity& frame);
    // 1 at `good` and beyond it, 0 at `bad` and beyond it, linear in between (good != bad).
    static float Ramp(float value, float good, float bad);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
