// The footage `ondrix import` reads: one video file (through OpenCV's video I/O), a folder
// of images taken in name order, or a list of image files (a burst). It picks the window
// of frames asked for (start, count, step) and hands them over at one size.
#ifndef ONDRIX_TOOLS_IMPORT_SOURCE_H
#define ONDRIX_TOOLS_IMPORT_SOURCE_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ondrix/import/import_options.h"

namespace ondrix_cli {

struct ImportedFrame {
    cv::Mat bgr;
    std::string origin;  // "walk.avi frame 12", or the image's path
};

struct ImportedFootage {
    std::string kind;  // "video" or "images"
    double fps = 0.0;  // of a video; 0 for images
    int64_t start = 0;
    int32_t step = 1;
    std::vector<ImportedFrame> frames;
    std::vector<std::string> notes;
};

class ImportSource {
public:
    // Throws InputError (exit status 2) for a missing path, a file that is neither an image
    // nor a video, a folder without images, a truncated image, a video shorter than asked.
    static ImportedFootage Read(const std::vector<std::string>& paths, const ImportOptions& options);

    // The frame index of `start` ("120", "4.5s", "1:02.5"); a time needs the video's rate.
    static int64_t StartFrame(const std::string& start, double fps, bool isVideo);
    // The step closest to a 30 fps capture: round(fps / 30), at least 1.
    static int32_t DefaultStep(double fps);

private:
    static ImportedFootage ReadVideo(const std::string& path, const ImportOptions& options);
    static ImportedFootage ReadImages(const std::vector<std::string>& files, const ImportOptions& options);
    static std::vector<std::string> ImagesInFolder(const std::string& folder, std::vector<std::string>& notes);
};

}  // namespace ondrix_cli

#endif
