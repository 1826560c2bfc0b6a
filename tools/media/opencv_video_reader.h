// A video file read with OpenCV's video input through FFmpeg.
#ifndef ONDRIX_TOOLS_OPENCV_VIDEO_READER_H
#define ONDRIX_TOOLS_OPENCV_VIDEO_READER_H

#include <string>

#include <opencv2/videoio.hpp>

#include "ondrix/images/video_reader.h"

namespace ondrix_cli {

class OpenCvVideoReader : public VideoReader {
public:
    explicit OpenCvVideoReader(const std::string& path);

    bool Opened() const override;
    bool Grab() override;
    bool Read(cv::Mat& frame) override;
    double Property(int property) const override;

private:
    cv::VideoCapture video_;
};

}  // namespace ondrix_cli

#endif
