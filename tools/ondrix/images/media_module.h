// What the program takes from OpenCV's image codecs and video input (about 240 shared
// libraries with their own dependencies). Loaded up front they would hold tens of megabytes
// in every run, so they live in the module libondrix_media.so, which MediaModuleLoader loads
// on the first call that needs them: `ondrix run` on a bundle of raw frames never loads it.
// The local detectors are a module of their own (see DetectorModule).
#ifndef ONDRIX_TOOLS_MEDIA_MODULE_H
#define ONDRIX_TOOLS_MEDIA_MODULE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ondrix/images/video_reader.h"

namespace ondrix_cli {

class MediaModule {
public:
    virtual ~MediaModule() = default;
    // PNG or JPEG bytes as 3-byte blue-green-red pixels (OpenCV's imdecode, IMREAD_COLOR);
    // empty when they cannot be decoded. May throw cv::Exception.
    virtual cv::Mat Decode(const std::vector<uint8_t>& bytes) const = 0;
    // Whether the file's first bytes are those of an image format the codecs read
    // (OpenCV's haveImageReader). May throw cv::Exception.
    virtual bool CanReadImage(const std::string& path) const = 0;
    // The image encoded as `extension` says (".png", ".jpg", ...) with OpenCV's encoder
    // parameters; false when it cannot be.
    virtual bool Encode(const std::string& extension, const cv::Mat& image, const std::vector<int>& parameters,
                        std::vector<uint8_t>& bytes) const = 0;
    // The video file opened with FFmpeg (see VideoReader::Opened). May throw cv::Exception.
    virtual std::unique_ptr<VideoReader> OpenVideo(const std::string& path) const = 0;
};

}  // namespace ondrix_cli

// The module's one entry point, an extern "C" function that returns its MediaModule,
// looked up by name after loading it.
#define ONDRIX_MEDIA_MODULE_ENTRY "ondrix_media_module"

#endif
