// The single-image path for a photo: the host passes the 4:2:0 frame, the same frame
// again and the 3-byte blue-green-red photo; scene recognition and face analysis answer
// from the photo's sidecar, the chain runs on, and the host waits for the final report.
#ifndef ONDRIX_TOOLS_PHOTO_RUNNER_H
#define ONDRIX_TOOLS_PHOTO_RUNNER_H

#include <string>

#include "ai_host.h"
#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/command_line/run_options.h"
#include "ondrix/host/run_result.h"
#include "ondrix/images/frame_image.h"

namespace ondrix_cli {

class PhotoRunner {
public:
    explicit PhotoRunner(RunOptions options);

    // Reads the photo and its sidecar; throws InputError when either is unusable.
    void Load(const std::string& imagePath);
    PhotoResult Run();

    const PhotoInput& Input() const { return input_; }
    const FrameImage& Image() const { return image_; }

private:
    norvi::AIContext PhotoContext() const;

    RunOptions options_;
    PhotoInput input_;
    FrameImage image_;
    std::string localNote_;  // what the local detectors found, when they ran
};

}  // namespace ondrix_cli

#endif
