// How well each of a face's 68 landmarks can be seen in the picture, estimated from the
// frame's own pixels (PictureClarity), so that a blurred, noisy, blocky, covered, cut-off or
// badly exposed face reads as poorly visible. A landmark's score is kLowScore plus
// (kHighScore - kLowScore) times the smallest of these factors (1: well shown, 0: not):
//
// | factor  | measured on                                                  | 1 at  | 0 at |
// |---------|--------------------------------------------------------------|-------|------|
// | blur    | the face's edge width, widest direction, at the common scale | 7.3   | 7.8  |
// | noise   | the frame's noise sigma (grey levels)                        | 2     | 3.5  |
// | blocks  | the frame's blockiness                                       | 1.3   | 1.8  |
// | dark    | the face box's brightness (stops from mid-grey)              | -0.5  | -1   |
// | bright  | the share of clipped pixels in the face box                  | 0.03  | 0.10 |
// | clipped | the share of clipped pixels in the landmark's square         | 0.05  | 0.25 |
// | covered | the landmark's detail over the face's median landmark detail | 0.5   | 0.25 |
//
// The common scale puts the eye centres kCanonicalEyeDistance apart. The first five factors
// are one value for the whole face; the last two are the landmark's own, taken in a square of
// half a side kPatchRadius times the eye distance around it. Its detail is the mean absolute
// Laplacian in the square (the face brought down to the common scale when larger) divided by
// the standard deviation of the grey levels over the face box; a uniform cover (a hand, a bar,
// a scarf) leaves far less of it than the rest of the face shows. A face lit brightly is not
// over-exposed: only clipping tells that. A landmark outside the picture, or whose square lies
// mostly outside, scores 0. The library's visibility threshold (0.6) is met when the smallest
// factor is at least one half.
//
// Measured on the generated bursts of the quality benchmark's main set (faces with eye
// centres 11 to 120 pixels apart): undamaged faces have edge widths of 4.4 to 7.3, noise below
// 0.5 and blockiness below 1.4; defocused ones 8.2 to 9.8 and motion-blurred ones 7.0 to 9.4
// (larger faces, whose eyes lie 60 pixels and more apart, 5.7: a blur of a few pixels hardly
// hides their landmarks); noisy frames a noise of 4 to 8, JPEG frames of quality 10 to 20 a
// blockiness of 2 to 3.8; under-exposed faces -0.9 to -1.5 stops (undamaged -0.3 to +0.2, one
// dark face of the cartoon -1.6) and over-exposed ones 11 to 54 % of their pixels clipped
// (undamaged none).
#ifndef AI_HOST_LOCAL_DETECTORS_LANDMARK_VISIBILITY_H
#define AI_HOST_LOCAL_DETECTORS_LANDMARK_VISIBILITY_H

#include <array>

#include <opencv2/core.hpp>

#include "local_detectors/detected_face.h"
#include "local_detectors/picture_clarity.h"

namespace norvi {
namespace local_detectors {

// What a face's landmark scores are made from, kept so that the face can be compared with
// the other views of it in a capture (CaptureClarity).
struct FaceEvidence {
    DetectedFace face;        // in pixels of the frame as it came in
    cv::Size frame;           // that frame's size
    float faceFactor = 0.0f;  // the whole face's factor (blur, noise, blocks, dark, bright)
    float edgeWidth = 0.0f;   // the face's edge width, widest direction, at the common scale
    float brightness = 0.0f;  // the face box's brightness, stops from mid-grey
    // Per landmark the smallest of the whole face's factor and its own (clipped, covered);
    // negative for a landmark outside the picture.
    std::array<float, kDlibLandmarkCount> factors{};
};

class LandmarkVisibility {
public:
    static constexpr float kCanonicalEyeDistance = 32.0f;
    static constexpr float kPatchRadius = 0.25f;
    static constexpr float kLowScore = 0.3f;
    static constexpr float kHighScore = 0.9f;

    using Scores = std::array<float, kDlibLandmarkCount>;

    // `face` in pixels of `gray` (8-bit, one channel, the frame at the size it came in);
    // `frame` the frame's measures (PictureClarity::MeasureFrame of `gray`).
    static Scores Estimate(const cv::Mat& gray, const DetectedFace& face, const FrameClarity& frame);
    // The measures behind Estimate, and the scores they give; `limit` (0..1) caps every
    // landmark's factor (what a comparison with other views of the face found).
    static FaceEvidence Measure(const cv::Mat& gray, const DetectedFace& face, const FrameClarity& frame);
    static Scores ScoresOf(const FaceEvidence& evidence, float limit = 1.0f);
    // The factor of the whole face: the smallest of blur, noise, blocks, dark and bright.
    static float FaceFactor(const cv::Mat& gray, const DetectedFace& face, const FrameClarity& frame);
    // The factor of the face box's exposure alone (dark, bright).
    static float ExposureFactor(const cv::Mat& face);
    // The median of the details of the landmarks inside the picture (0 when none is).
    static float MedianDetail(const std::array<float, kDlibLandmarkCount>& details);
    // The detail of every landmark (negative: outside the picture), for calibration and tests.
    static std::array<float, kDlibLandmarkCount> Details(const cv::Mat& gray, const DetectedFace& face);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
