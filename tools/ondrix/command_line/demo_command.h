// `ondrix demo [SCENARIO]`: synthesises a built-in scenario and runs it, printing the
// recommendation beside the scenario's ground truth.
#ifndef ONDRIX_TOOLS_DEMO_COMMAND_H
#define ONDRIX_TOOLS_DEMO_COMMAND_H

#include "ondrix/command_line/command_line.h"

namespace ondrix_cli {

class DemoCommand {
public:
    static constexpr const char* kDefaultScenario = "jump";
    static int Run(const ParsedCommand& command);
};

}  // namespace ondrix_cli

#endif
