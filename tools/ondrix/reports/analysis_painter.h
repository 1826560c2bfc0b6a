// Draws the analyses the services answered for a frame onto a copy of it, where they were
// found: face boxes (green, red for closed eyes) marked "open" or "closed" and ":)" for a
// smile, person boxes, pose key points joined into limbs, and pet face boxes with their key
// points.
#ifndef ONDRIX_TOOLS_ANALYSIS_PAINTER_H
#define ONDRIX_TOOLS_ANALYSIS_PAINTER_H

#include <opencv2/core.hpp>

#include "ondrix/bundles/capture_bundle.h"

namespace ondrix_cli {

class AnalysisPainter {
public:
    // `image` shows the whole frame, at any scale; `frameSize` is the frame's own size (pet
    // key points come in frame pixels, everything else normalised to the frame).
    static void Paint(cv::Mat& image, const FrameAnswers& answers, cv::Size frameSize);
    // Whether `answers` hold anything Paint would draw.
    static bool HasAnything(const FrameAnswers& answers);

    static const cv::Scalar kFaceColour;
    static const cv::Scalar kClosedEyesColour;
    static const cv::Scalar kSmileColour;
    static const cv::Scalar kPersonColour;
    static const cv::Scalar kPoseColour;
    static const cv::Scalar kPetColour;
};

}  // namespace ondrix_cli

#endif
