// `ondrix run BUNDLE`: replays a capture bundle and prints (and reports) the outcome.
#ifndef ONDRIX_TOOLS_CAPTURE_COMMAND_H
#define ONDRIX_TOOLS_CAPTURE_COMMAND_H

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "ondrix/command_line/command_line.h"
#include "ondrix/host/run_result.h"
#include "ondrix/scenarios/scenario.h"

namespace ondrix_cli {

class CaptureCommand {
public:
    struct Judgement {
        bool hit = false;
        int32_t distance = -1;  // frames from the ground truth; -1 without a recommendation
    };

    // Exit status: 0 with a result, 1 without one; throws InputError for bad input.
    // Several bundles run as separate processes, in parallel.
    static int Run(const ParsedCommand& command);
    // Replays the bundle in `folder` and prints the result beside its ground truth, when
    // it has one; with `judge`, a missed ground truth makes the exit status 1.
    static int Replay(const std::string& folder, const RunOptions& options, bool judge);
    static Judgement Judge(const GroundTruth& truth, const CaptureResult& result);
};

}  // namespace ondrix_cli

#endif
