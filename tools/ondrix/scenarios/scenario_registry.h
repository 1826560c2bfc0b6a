// The built-in scenarios by name.
#ifndef ONDRIX_TOOLS_SCENARIOS_SCENARIO_REGISTRY_H
#define ONDRIX_TOOLS_SCENARIOS_SCENARIO_REGISTRY_H

#include <memory>
#include <string>
#include <vector>

#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class ScenarioRegistry {
public:
    static std::vector<std::string> Names();
    // Throws InputError naming the scenario when there is none of that name.
    static std::unique_ptr<Scenario> Find(const std::string& name);
};

}  // namespace ondrix_cli

#endif
