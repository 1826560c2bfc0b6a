// `ondrix synth SCENARIO DIR`: writes the bundle (or photo) of a built-in scenario.
#ifndef ONDRIX_TOOLS_SYNTH_COMMAND_H
#define ONDRIX_TOOLS_SYNTH_COMMAND_H

#include <string>

#include "ondrix/command_line/command_line.h"
#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class SynthCommand {
public:
    static int Run(const ParsedCommand& command);
    // Writes the scenario into `folder`; returns what `run` or `photo` takes: the folder
    // for a capture, the photo's path for a photo.
    static std::string Write(const Scenario& scenario, const std::string& folder);
};

}  // namespace ondrix_cli

#endif
