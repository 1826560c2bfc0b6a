// Compares each face of a capture with the other views of the same face in the capture, and
// lowers the landmark scores of a view that shows the face less sharply or darker than they
// do. A frame on its own cannot tell a soft picture from a blurred one, nor a dark scene from
// an under-exposed frame: the edge widths of a sharp photo's face blurred by a few pixels can
// be those of a soft photo's face untouched. The frames of one capture show the same face,
// so the views the frame measures find clean (LandmarkVisibility's face factor 1) say how
// sharp and how bright that face is, and a view is judged against them:
//
// | factor | measure, against the clean views                         | 1 at           | 0 at           |
// |--------|-----------------------------------------------------------|----------------|----------------|
// | blur   | edge width (widest direction), over their lower quartile  | 5 % wider      | 15 % wider     |
// | dark   | brightness of the face box, less their median             | 0.3 stops less | 0.7 stops less |
//
// Blur only widens edges, and the views a frame's own measures find clean include blurred
// ones they cannot see (which is why this comparison is made): the sharper views set the
// reference, a quarter of the way up rather than the sharpest alone, which one view measured
// narrow by chance would set. The view's landmark factors are capped by the smaller of the
// two, so its scores never rise above what the frame alone gave. The views of a face are the
// faces of the capture's frames whose boxes overlap it by an intersection over union of at
// least one half (the most overlapping one of each frame); with fewer than three clean views
// nothing is compared.
//
// Measured on the quality benchmark's main set (never the held-out set), against the lower
// quartile: clean views of a face lay within 3.7 % of it in 95 cases out of 100 and all but one
// within 10 % (the widest: frames of the moving cartoon, up to 11 %); defocused ones 7 to 58 %
// wider (95 in 100 more than 12 %), motion-blurred ones 24 to 51 %, JPEG frames 8 to 24 %, and
// of the jolted ones (turned and resampled) half more than 11 %. Clean views lay within 0.11
// stops of the median brightness below it, under-exposed ones 1.0 to 1.6 stops below.
#ifndef AI_HOST_LOCAL_DETECTORS_CAPTURE_CLARITY_H
#define AI_HOST_LOCAL_DETECTORS_CAPTURE_CLARITY_H

#include <vector>

#include "local_detectors/landmark_visibility.h"
#include "local_detectors/local_answers.h"

namespace norvi {
namespace local_detectors {

class CaptureClarity {
public:
    static constexpr float kSharpRatio = 1.05f;
    static constexpr float kBlurredRatio = 1.15f;
    static constexpr float kDimStops = -0.3f;
    static constexpr float kDarkStops = -0.7f;
    static constexpr float kSameFace = 0.5f;  // intersection over union of the boxes
    static constexpr size_t kFewestCleanViews = 3;
    static constexpr float kSharpQuantile = 0.25f;  // of the clean views' edge widths

    // Rewrites the face answers of every frame whose face shows less than its clean views.
    static void Compare(std::vector<LocalAnswers>& frames);
    // The factor of one view against the clean views' edge width (their lower quartile) and
    // brightness (their median).
    static float Factor(const FaceEvidence& view, float cleanEdgeWidth, float cleanBrightness);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
