// Writes what a scenario rendered as a capture bundle (frame PNGs and capture.json) or as
// a photo with its sidecar, in the format that BundleReader reads.
#ifndef ONDRIX_TOOLS_BUNDLE_WRITER_H
#define ONDRIX_TOOLS_BUNDLE_WRITER_H

#include <string>

#include <nlohmann/json.hpp>

#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class BundleWriter {
public:
    // Creates `folder` when needed; throws InputError when it cannot be written.
    static void WriteCapture(const SynthCapture& capture, const std::string& folder);
    // Writes photo.png and photo.json into `folder`; returns the photo's path.
    static std::string WritePhoto(const SynthPhoto& photo, const std::string& folder);

    // Adds the answer lists that are not empty to `into`.
    static void AddAnswers(const FrameAnswers& answers, nlohmann::ordered_json& into);

    // Creates `folder` and its parents when needed; throws InputError when it cannot.
    static void MakeFolder(const std::string& folder);
    // Encodes the image as PNG and writes it atomically; throws InputError on failure.
    static void WritePng(const std::string& path, const cv::Mat& image);
};

}  // namespace ondrix_cli

#endif
