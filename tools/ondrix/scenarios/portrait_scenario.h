// A close portrait in front of a studio backdrop: the person blinks now and then and
// breaks into a broad smile that peaks at frame 27, with the eyes open — the ground truth.
#ifndef ONDRIX_TOOLS_SCENARIOS_PORTRAIT_SCENARIO_H
#define ONDRIX_TOOLS_SCENARIOS_PORTRAIT_SCENARIO_H

#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class PortraitScenario : public Scenario {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr int kFrames = 45;
    static constexpr int kBroadestSmile = 27;

    std::string Name() const override { return "smiling-portrait"; }
    SynthCapture RenderCapture() const override;

    static float SmileAt(int frame);
    static float EyeOpenAt(int frame);
};

}  // namespace ondrix_cli

#endif
