// Replays a capture bundle through the library: checks its frames, serves its answers
// from the replay services, feeds the frames at camera rate with their context keys and
// waits for the best-moment result. A frame is read (a raw one straight into its input
// tensor) when it is fed and released right after, so the tool holds one frame at a time
// beside the library's own pool.
#ifndef ONDRIX_TOOLS_CAPTURE_RUNNER_H
#define ONDRIX_TOOLS_CAPTURE_RUNNER_H

#include <memory>
#include <string>
#include <vector>

#include "ai_host.h"
#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/command_line/run_options.h"
#include "ondrix/host/host_listener.h"
#include "ondrix/host/run_result.h"
#include "ondrix/images/frame_image.h"

namespace ondrix_cli {

class CaptureRunner {
public:
    explicit CaptureRunner(RunOptions options);

    // Reads every frame image once to check it (and keeps its hash, and a thumbnail when
    // `thumbnails`); throws InputError for a missing, mis-sized or broken one.
    void Load(CaptureBundle bundle, bool thumbnails);
    // Throws HostError, or InputError when the library cannot be loaded.
    CaptureResult Run();

    const CaptureBundle& Bundle() const { return bundle_; }
    // Small copies of the frames for the report (empty unless asked for at Load).
    const std::vector<cv::Mat>& Thumbnails() const { return thumbnails_; }

private:
    // Refuses, from the frames' headers, a capture that would need more than --max-memory.
    void CheckMemory() const;
    norvi::AIContext FrameContext(const BundleFrame& frame) const;
    void FillResult(const HostReport& report, CaptureResult& result) const;

    FrameImage LoadFrame(size_t index) const;
    bool IsRawFrame(size_t index) const;
    // Frame `index`, a raw 4:2:0 file of the bundle's size, into `destination`.
    void ReadRawFrame(size_t index, uint8_t* destination) const;
    // Frame `index` as the input tensor of its Process.
    std::shared_ptr<norvi::IAITensor> FrameTensor(size_t index) const;

    RunOptions options_;
    CaptureBundle bundle_;

    std::vector<uint64_t> hashes_;
    std::vector<cv::Mat> thumbnails_;
    std::vector<std::string> loadNotes_;  // what loading changed, e.g. odd sides cropped
};

}  // namespace ondrix_cli

#endif
