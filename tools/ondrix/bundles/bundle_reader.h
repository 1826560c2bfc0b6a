// Reads a capture bundle (a folder holding capture.json) and the sidecar of a photo
// (IMAGE.json beside IMAGE), filling in the defaults of every field left out.
#ifndef ONDRIX_TOOLS_BUNDLE_READER_H
#define ONDRIX_TOOLS_BUNDLE_READER_H

#include <string>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/bundles/json_field.h"

namespace ondrix_cli {

constexpr size_t kMaxCaptureFrames = 75;

class BundleReader {
public:
    // Throws InputError naming the file and the field for anything missing or malformed.
    static CaptureBundle ReadBundle(const std::string& folder);
    // The answers and keys of a photo's sidecar; an absent sidecar gives empty answers.
    static PhotoInput ReadPhoto(const std::string& imagePath);
    // The photo's sidecar that exists (IMAGE.json, else IMAGE.EXT.json), or "".
    static std::string SidecarPath(const std::string& imagePath);

    static FrameAnswers ReadAnswers(const JsonField& frame);
    static GroundTruth ReadGroundTruth(const JsonField& truth);

private:
    static void ReadServices(const JsonField& services, CaptureBundle& bundle);
    static void ReadFrames(const JsonField& frames, CaptureBundle& bundle);
};

}  // namespace ondrix_cli

#endif
