// Replays a capture bundle through the library: loads its frames, serves its answers
// from the replay services, feeds the frames at camera rate with their context keys and
// waits for the best-moment result.
#ifndef ONDRIX_TOOLS_CAPTURE_RUNNER_H
#define ONDRIX_TOOLS_CAPTURE_RUNNER_H

#include <string>
#include <vector>

#include "ai_host.h"
#include "ondrix/capture_bundle.h"
#include "ondrix/frame_image.h"
#include "ondrix/host_listener.h"
#include "ondrix/run_options.h"
#include "ondrix/run_result.h"

namespace ondrix_cli {

class CaptureRunner {
public:
    explicit CaptureRunner(RunOptions options);

    // Reads every frame image; throws InputError for a missing or mis-sized one.
    void Load(CaptureBundle bundle);
    // Throws HostError, or InputError when the library cannot be loaded.
    CaptureResult Run();

    const CaptureBundle& Bundle() const { return bundle_; }
    const std::vector<FrameImage>& Frames() const { return images_; }

private:
    norvi::AIContext FrameContext(const BundleFrame& frame) const;
    void FillResult(const HostReport& report, CaptureResult& result) const;

    RunOptions options_;
    CaptureBundle bundle_;
    std::vector<FrameImage> images_;
    std::vector<std::string> loadNotes_;  // what loading changed, e.g. odd sides cropped
};

}  // namespace ondrix_cli

#endif
