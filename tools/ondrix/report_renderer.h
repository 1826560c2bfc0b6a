// The visual report: for a capture, a contact sheet of all frames with the recommended
// frames framed and ranked and the display frames marked, above a plot of the three
// rating channels and of the global sharpness over the frames; for a photo, the photo
// with the detected horizon and its angle.
#ifndef ONDRIX_TOOLS_REPORT_RENDERER_H
#define ONDRIX_TOOLS_REPORT_RENDERER_H

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ondrix/capture_bundle.h"
#include "ondrix/frame_image.h"
#include "ondrix/run_result.h"

namespace ondrix_cli {

class ReportRenderer {
public:
    // `thumbnails`: small copies of the frames, in capture order.
    static cv::Mat RenderCapture(const CaptureResult& result, const std::vector<cv::Mat>& thumbnails,
                                 const GroundTruth& truth);
    static cv::Mat RenderPhoto(const PhotoResult& result, const FrameImage& photo);
    // Encodes as PNG or JPEG, as the extension says, and writes atomically; throws
    // InputError when it cannot.
    static void Write(const std::string& path, const cv::Mat& image);
    // Writes the report `render` draws; when that fails, the reason goes into `notes` (the
    // run's result is printed all the same) and the answer is false.
    static bool WriteOrNote(const std::string& path, const std::function<cv::Mat()>& render,
                            std::vector<std::string>& notes);

private:
    static cv::Mat ContactSheet(const CaptureResult& result, const std::vector<cv::Mat>& thumbnails, int width);
    static cv::Mat ChannelPlot(const CaptureResult& result, int width, const GroundTruth& truth);
    static cv::Mat SharpnessPlot(const CaptureResult& result, int width);
};

}  // namespace ondrix_cli

#endif
