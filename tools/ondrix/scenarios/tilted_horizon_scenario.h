// A photo of the sea taken with the camera rolled: the horizon runs across the whole
// picture 4 degrees off level, its right end lower. The library must report the
// correction of -4 degrees ("PHOTO_SMART_PROCESS_TASK" 5).
#ifndef ONDRIX_TOOLS_SCENARIOS_TILTED_HORIZON_SCENARIO_H
#define ONDRIX_TOOLS_SCENARIOS_TILTED_HORIZON_SCENARIO_H

#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class TiltedHorizonScenario : public Scenario {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    static constexpr float kTiltDegrees = 4.0f;

    std::string Name() const override { return "tilted-horizon"; }
    bool IsPhoto() const override { return true; }
    SynthPhoto RenderPhoto() const override;
};

}  // namespace ondrix_cli

#endif
