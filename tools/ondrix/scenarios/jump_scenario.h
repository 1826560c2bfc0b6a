// A person standing in front of a brick wall crouches, jumps with the arms going up and
// lands again. The figure is blurred by its own speed, so it is sharp at the top of the
// jump, which is the ground truth.
#ifndef ONDRIX_TOOLS_SCENARIOS_JUMP_SCENARIO_H
#define ONDRIX_TOOLS_SCENARIOS_JUMP_SCENARIO_H

#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class JumpScenario : public Scenario {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr int kFrames = 60;
    static constexpr int kTakeOff = 28;
    static constexpr int kLanding = 44;
    static constexpr int kApex = (kTakeOff + kLanding) / 2;

    std::string Name() const override { return "jump"; }
    SynthCapture RenderCapture() const override;

    // Height above the ground of the body at frame f (share of the image height).
    static float Lift(int frame);
    // How far the knees are bent before take-off and after landing, 0..1.
    static float Crouch(int frame);
    static PersonAnswer PoseAt(int frame);
    static std::vector<ActionAnswer> ActionsAt(int frame);
};

}  // namespace ondrix_cli

#endif
