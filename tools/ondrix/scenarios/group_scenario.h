// Four people side by side for a group photo. Each smiles in their own time and some
// blink; at frame 30 all four smile with their eyes open — the ground truth.
#ifndef ONDRIX_TOOLS_SCENARIOS_GROUP_SCENARIO_H
#define ONDRIX_TOOLS_SCENARIOS_GROUP_SCENARIO_H

#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class GroupScenario : public Scenario {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr int kFrames = 45;
    static constexpr int kPeople = 4;
    static constexpr int kEveryoneSmiling = 30;

    std::string Name() const override { return "group-of-faces"; }
    SynthCapture RenderCapture() const override;

    static float SmileAt(int person, int frame);
    static float EyeOpenAt(int person, int frame);
};

}  // namespace ondrix_cli

#endif
