// The visual report as a picture. For a capture: a heading that says what the rating could
// use and the path in words; the recommended frames large, with the analyses the services
// answered drawn where they were found and what each slot means on the path; the display
// frames, black or empty ones marked; a filmstrip of every frame with, on the same frame
// axis, which analyses each frame had, the three rating channels and the global sharpness
// with the refinement moves. For a photo: the photo with its faces and the detected
// horizon, and the decoded keys.
#ifndef ONDRIX_TOOLS_REPORT_RENDERER_H
#define ONDRIX_TOOLS_REPORT_RENDERER_H

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/host/run_result.h"
#include "ondrix/images/frame_image.h"
#include "ondrix/reports/capture_evidence.h"

namespace ondrix_cli {

class ReportRenderer {
public:
    // `thumbnails`: copies of the frames, in capture order (at least 320 pixels wide for
    // the recommended frames to show at that size).
    static cv::Mat RenderCapture(const CaptureResult& result, const CaptureBundle& bundle,
                                 const std::vector<cv::Mat>& thumbnails);
    static cv::Mat RenderPhoto(const PhotoResult& result, const PhotoInput& input, const FrameImage& photo);
    // A frame of the capture with its analyses drawn, `width` pixels wide; when the frame
    // has no answers of its own, those of the rated frame `fallback` (the note says so).
    static cv::Mat AnnotatedFrame(const CaptureBundle& bundle, const std::vector<cv::Mat>& thumbnails,
                                  const CaptureEvidence& evidence, int32_t frame, int32_t fallback, int width,
                                  std::string& note);
    // Encodes as PNG or JPEG, as the extension says, and writes atomically; throws
    // InputError when it cannot.
    static void Write(const std::string& path, const cv::Mat& image);
    // Writes the report the path's extension asks for: the page `page` makes for .html, the
    // picture `picture` draws otherwise. When that fails, the reason goes into `notes` (the
    // run's result is printed all the same) and the answer is false.
    static bool WriteOrNote(const std::string& path, const std::function<cv::Mat()>& picture,
                            const std::function<std::string()>& page, std::vector<std::string>& notes);
};

}  // namespace ondrix_cli

#endif
