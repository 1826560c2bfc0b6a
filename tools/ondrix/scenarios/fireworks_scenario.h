// Two fireworks bursting over a city at night, filmed by a hand that shakes, except at
// frame 24, when the second burst is fully open and the camera is still: the sharpest
// frame and the ground truth.
#ifndef ONDRIX_TOOLS_SCENARIOS_FIREWORKS_SCENARIO_H
#define ONDRIX_TOOLS_SCENARIOS_FIREWORKS_SCENARIO_H

#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class FireworksScenario : public Scenario {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr int kFrames = 45;
    static constexpr int kSteadyFrame = 24;

    std::string Name() const override { return "fireworks"; }
    SynthCapture RenderCapture() const override;

    // Length in pixels of the camera shake during one exposure.
    static float ShakeAt(int frame);
};

}  // namespace ondrix_cli

#endif
