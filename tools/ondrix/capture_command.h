// `ondrix run BUNDLE`: replays a capture bundle and prints (and reports) the outcome.
#ifndef ONDRIX_TOOLS_CAPTURE_COMMAND_H
#define ONDRIX_TOOLS_CAPTURE_COMMAND_H

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "ondrix/command_line.h"
#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class CaptureCommand {
public:
    // Exit status: 0 with a result, 1 without one; throws InputError for bad input.
    static int Run(const ParsedCommand& command);
    // Replays the bundle in `folder`; `scenario` names the built-in scenario it came from
    // (empty for any other bundle), whose ground truth is then printed beside the result.
    static int Replay(const std::string& folder, const RunOptions& options, const std::string& scenario);
};

}  // namespace ondrix_cli

#endif
