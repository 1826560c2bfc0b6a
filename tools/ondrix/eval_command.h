// `ondrix eval DIR...`: runs every bundle below the folders that has a ground truth (each in
// a process of its own, in parallel), then prints one row per bundle and a summary: the hit
// rate within tolerance, the mean distance in frames and the count of each rating path.
// `--shard I/N` takes bundles I, I + N, I + 2N, ... of the sorted list, so that a batch
// system can spread a large set over machines.
#ifndef ONDRIX_TOOLS_EVAL_COMMAND_H
#define ONDRIX_TOOLS_EVAL_COMMAND_H

#include <string>
#include <vector>

#include "ondrix/command_line.h"

namespace ondrix_cli {

class EvalCommand {
public:
    static int Run(const ParsedCommand& command);
    // The bundles with a ground truth: each folder itself when it is one, else its
    // sub-folders that are; sorted by path.
    static std::vector<std::string> FindBundles(const std::vector<std::string>& folders);
};

}  // namespace ondrix_cli

#endif
