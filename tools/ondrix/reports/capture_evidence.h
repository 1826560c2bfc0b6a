// What a capture's report says about why its frames were chosen, worked out once for the
// PNG and the HTML report: which analyses the rating could use (and which it lacked), the
// rating path in words that claim nothing that was not there, what each recommended slot
// means on that path, which frames had answers, and which display frames are black or
// empty.
#ifndef ONDRIX_TOOLS_CAPTURE_EVIDENCE_H
#define ONDRIX_TOOLS_CAPTURE_EVIDENCE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/host/run_result.h"

namespace ondrix_cli {

// How many of each analysis the services answered for one frame.
struct FrameAnswerCounts {
    size_t faces = 0;
    size_t persons = 0;  // person boxes of the object service
    size_t poses = 0;
    size_t actions = 0;
    size_t pets = 0;
    bool Any() const { return faces + persons + poses + pets > 0; }
};

// A row of the reports' answers-per-frame panel: one analysis the rating path reads, in the
// colour its detections are drawn with (blue, green, red).
struct AnswerLane {
    const char* name;
    size_t FrameAnswerCounts::*count;
    cv::Scalar colour;
};

class CaptureEvidence {
public:
    // `thumbnails` in capture order (may be empty: then no display frame is judged black).
    CaptureEvidence(const CaptureResult& result, const CaptureBundle& bundle, const std::vector<cv::Mat>& thumbnails);

    // "faces, person boxes and sharpness: no pose answers".
    const std::string& CouldUse() const { return couldUse_; }
    // The path in words; for the action path without any pose answer it says so instead of
    // naming the pose.
    const std::string& PathWording() const { return pathWording_; }
    // What the recommended frame in `slot` (0-based) stands for on this path.
    std::string SlotLabel(size_t slot) const;
    // The refinement move that led to the recommended frame in `slot`, or null.
    const RefinementStep* MoveOf(size_t slot) const;
    // The frame the rating picked for `slot` before refinement moved it.
    int32_t RatedFrameOf(size_t slot) const;
    // "black", "empty" or "" for a display frame.
    std::string DisplayMark(int32_t frame) const;
    // The analyses the rating path reads, in the order the reports list them.
    const std::vector<AnswerLane>& Lanes() const { return lanes_; }
    // The answers of a frame of the capture (zeros for a frame number it does not hold).
    FrameAnswerCounts CountsOf(int32_t frame) const;
    // The frame's index in the capture, or -1.
    int IndexOf(int32_t frame) const;

private:
    void WorkOutCouldUse(const CaptureBundle& bundle);

    const CaptureResult& result_;
    std::map<int32_t, int> indexOf_;
    std::vector<FrameAnswerCounts> counts_;
    std::vector<AnswerLane> lanes_;
    std::vector<std::string> frameLooks_;  // per index: "black", "empty" or ""
    std::string couldUse_;
    std::string pathWording_;
};

}  // namespace ondrix_cli

#endif
