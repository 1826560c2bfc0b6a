// Keeps OpenCV's and its codecs' own messages (libjpeg's "Corrupt JPEG data", OpenCV's
// warnings) off the terminal: the tool reports problems with images in its own words.
#ifndef ONDRIX_TOOLS_QUIET_OPENCV_H
#define ONDRIX_TOOLS_QUIET_OPENCV_H

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace ondrix_cli {

class QuietOpenCv {
public:
    // Silences OpenCV's own logging for the whole process.
    static void Silence();
    // Decodes PNG or JPEG bytes into 3-byte blue-green-red pixels with stderr closed
    // meanwhile; empty when the bytes cannot be decoded.
    static cv::Mat Decode(const std::vector<uint8_t>& bytes);
};

}  // namespace ondrix_cli

#endif
