// Frames of a video file, one after the other, as OpenCV's video input gives them
// (FFmpeg's decoders). Handed out by the media module.
#ifndef ONDRIX_TOOLS_VIDEO_READER_H
#define ONDRIX_TOOLS_VIDEO_READER_H

#include <opencv2/core.hpp>

namespace ondrix_cli {

class VideoReader {
public:
    virtual ~VideoReader() = default;
    // Whether the file could be opened; a reader that could not reads nothing.
    virtual bool Opened() const = 0;
    // The next frame, skipped; false at the end or on a broken frame.
    virtual bool Grab() = 0;
    // The next frame as 3-byte blue-green-red pixels; false at the end or on a broken frame.
    virtual bool Read(cv::Mat& frame) = 0;
    // A property of the stream (cv::CAP_PROP_FPS, cv::CAP_PROP_FRAME_COUNT, ...); 0 when unknown.
    virtual double Property(int property) const = 0;
};

}  // namespace ondrix_cli

#endif
