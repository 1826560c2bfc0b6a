// A cat turns its head from profile to face the camera and away again. Its face is
// symmetric and still (so sharp) when it looks straight at the camera at frame 27 — the
// ground truth.
#ifndef ONDRIX_TOOLS_SCENARIOS_PET_SCENARIO_H
#define ONDRIX_TOOLS_SCENARIOS_PET_SCENARIO_H

#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class PetScenario : public Scenario {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr int kFrames = 45;
    static constexpr int kFacingCamera = 27;

    std::string Name() const override { return "pet-capture"; }
    SynthCapture RenderCapture() const override;

    // Head turn in degrees: 0 facing the camera.
    static float YawAt(int frame);
};

}  // namespace ondrix_cli

#endif
