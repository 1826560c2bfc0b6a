/*
 * Passes each reader call straight to one cv::VideoCapture, which holds the position in the video.
 */
#include "opencv_video_reader.h"

namespace ondrix_cli {

// A failed open leaves the reader closed, so check Opened() before reading.
OpenCvVideoReader::OpenCvVideoReader(const std::string& path) : video_(path, cv::CAP_FFMPEG) {}

bool OpenCvVideoReader::Opened() const
{
    return video_.isOpened();
}

bool OpenCvVideoReader::Grab()
{
    return video_.grab();
}

bool OpenCvVideoReader::Read(cv::Mat& frame)
{
    return video_.read(frame);
}

double OpenCvVideoReader::Property(int property) const
{
    return video_.get(property);
}

}  // namespace ondrix_cli
