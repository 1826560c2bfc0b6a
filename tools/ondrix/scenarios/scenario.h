// A built-in scenario: it renders frames (or a photo) and the model answers that match
// what it drew, and it knows the ground truth of what it drew.
#ifndef ONDRIX_TOOLS_SCENARIOS_SCENARIO_H
#define ONDRIX_TOOLS_SCENARIOS_SCENARIO_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ondrix/bundles/capture_bundle.h"

namespace ondrix_cli {

struct SynthFrame {
    cv::Mat bgr;
    FrameAnswers answers;
};

struct SynthCapture {
    int32_t bestMomentScene = 0;
    std::vector<SynthFrame> frames;
    GroundTruth truth;
};

struct SynthPhoto {
    cv::Mat bgr;
    FrameAnswers answers;
    GroundTruth truth;
};

class Scenario {
public:
    virtual ~Scenario() = default;
    virtual std::string Name() const = 0;
    virtual bool IsPhoto() const { return false; }
    virtual SynthCapture RenderCapture() const { return {}; }
    virtual SynthPhoto RenderPhoto() const { return {}; }
};

}  // namespace ondrix_cli

#endif
