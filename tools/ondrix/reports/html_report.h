// The report as one self-contained HTML page: the images are inline, the one script is
// inline, nothing is fetched. For a capture: the heading of the picture report, the
// recommended frames with their analyses and slot meanings, the display frames, the
// filmstrip of every frame with the answer lanes and the channel and sharpness plots on the
// same frame axis, the refinement moves; hovering or clicking a frame shows all its values.
// For a photo: the picture report and the decoded keys and faces as text.
#ifndef ONDRIX_TOOLS_HTML_REPORT_H
#define ONDRIX_TOOLS_HTML_REPORT_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/host/run_result.h"
#include "ondrix/images/frame_image.h"

namespace ondrix_cli {

class HtmlReport {
public:
    static std::string Capture(const CaptureResult& result, const CaptureBundle& bundle,
                               const std::vector<cv::Mat>& thumbnails);
    static std::string Photo(const PhotoResult& result, const PhotoInput& input, const FrameImage& photo);
    // "&lt;" and friends, for text and attribute values.
    static std::string Escape(const std::string& text);
};

}  // namespace ondrix_cli

#endif
