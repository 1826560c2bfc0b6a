/*
 * Maps a scenario's name to a new object of its class. Names and the comparisons in Find are
 * separate lists, so a new scenario has to be added to both, under the same spelling.
 */
#include "ondrix/scenarios/scenario_registry.h"

#include "ondrix/common/input_error.h"
#include "ondrix/scenarios/fireworks_scenario.h"
#include "ondrix/scenarios/group_scenario.h"
#include "ondrix/scenarios/jump_scenario.h"
#include "ondrix/scenarios/pet_scenario.h"
#include "ondrix/scenarios/portrait_scenario.h"
#include "ondrix/scenarios/tilted_horizon_scenario.h"

namespace ondrix_cli {

std::vector<std::string> ScenarioRegistry::Names()
{
    return {"jump", "smiling-portrait", "group-of-faces", "pet-capture", "fireworks", "tilted-horizon"};
}

std::unique_ptr<Scenario> ScenarioRegistry::Find(const std::string& name)
{
    // Matching is exact and case-sensitive. The caller owns the scenario returned, and each call
    // makes another one.
    if (name == "jump") {
        return std::make_unique<JumpScenario>();
    }
    if (name == "smiling-portrait") {
        return std::make_unique<PortraitScenario>();
    }
    if (name == "group-of-faces") {
        return std::make_unique<GroupScenario>();
    }
    if (name == "pet-capture") {
        return std::make_unique<PetScenario>();
    }
    if (name == "fireworks") {
        return std::make_unique<FireworksScenario>();
    }
    if (name == "tilted-horizon") {
        return std::make_unique<TiltedHorizonScenario>();
    }
    // Reached by any name not matched above, including an empty one. The message lists the choices
    // as "jump, smiling-portrait, ...", with the separator left out before the first.
    std::string known;
    for (const auto& candidate : Names()) {
        known += (known.empty() ? "" : ", ") + candidate;
    }
    throw InputError("command line", "SCENARIO", "unknown scenario \"" + name + "\" (" + known + ")");
}

}  // namespace ondrix_cli
