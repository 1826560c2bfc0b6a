// How well the picture shows a person's body, estimated from the frame's own pixels
// (PictureClarity), and the key-point scores it leaves: each of MoveNet's scores is
// multiplied by the person's factor, the smallest of these (1: well shown, 0: not), so that
// a person in a blurred, noisy, blocky or badly exposed frame loses the key points that the
// pose service reports (a point below KeyPointMapper::kMinScore counts as not found):
//
// | factor | measured on | 1 at | 0 at |
// |---|---|---|---|
// | blur | the edge width in the person's box, over all directions | 6.6 | 7.2 |
// | noise | the frame's noise sigma (grey levels) | 2 | 3.5 |
// | blocks | the frame's blockiness | 1.3 | 1.8 |
// | dark | the box's brightness (stops from mid-grey) | -1 | -1.4 |
// | clipped | the share of clipped pixels in the box | 0.05 | 0.12 |
//
// A person's box holds clothes and background as well as skin, so it may lie a stop lower
// than a face before it counts as dark. MoveNet itself hardly sees such damage: on the
// quality benchmark's main set its mean key-point score of a person was 0.71 undamaged and
// 0.61 to 0.70 over- or under-exposed, noisy or blurred. Measured there: undamaged persons'
// edge widths 2.7 to 6.4 (defocused or motion-blurred ones 7.0 to 7.8 where the undamaged
// lie at 6.3, 6.3 to 7.2 where they lie at 5.3), under-exposed boxes -1.5 to -2.4 stops
// (undamaged -0.2 to -0.95), over-exposed ones 7 to 38 % clipped (undamaged at most 2 %).
#ifndef AI_HOST_LOCAL_DETECTORS_KEY_POINT_VISIBILITY_H
#define AI_HOST_LOCAL_DETECTORS_KEY_POINT_VISIBILITY_H

#include <opencv2/core.hpp>

#include "local_detectors/body_key_points.h"
#include "local_detectors/picture_clarity.h"

namespace norvi {
namespace local_detectors {

class KeyPointVisibility {
public:
    // `box` in pixels of `gray` (8-bit, one channel, the frame at the size it came in).
    static float PersonFactor(const cv::Mat& gray, const cv::Rect2f& box, const FrameClarity& frame);
    // The key points with every score multiplied by `factor`.
    static BodyKeyPoints Apply(BodyKeyPoints keyPoints, float factor);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
