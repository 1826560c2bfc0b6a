// `ondrix eval DIR...`: runs every bundle below the folders that has a ground truth (each in
// a process of its own, in parallel), then prints one row per bundle and a summary: the hit
// rate within tolerance, the mean distance in frames and the count of each rating path.
// `--shard I/N` takes bundles I, I + N, I + 2N, ... of the sorted list, so that a batch
// system can spread a large set over machines. Every folder left out is named with the
// reason; `--truth FILE.csv` gives ground truths that take the place of the bundles' own.
#ifndef ONDRIX_TOOLS_EVAL_COMMAND_H
#define ONDRIX_TOOLS_EVAL_COMMAND_H

#include <map>
#include <string>
#include <vector>

#include "ondrix/command_line/command_line.h"

namespace ondrix_cli {

struct EvalTruth {
    int32_t frame = -1;
    int32_t tolerance = 3;
};

struct SkippedFolder {
    std::string folder;
    std::string reason;
};

class EvalCommand {
public:
    static int Run(const ParsedCommand& command);
    // The bundles with a ground truth (their own, or one in `truths`): each folder itself
    // when it is one, else its sub-folders that are; sorted by path. The folders looked at
    // and left out go into `skipped` with the reason.
    static std::vector<std::string> FindBundles(const std::vector<std::string>& folders,
                                                const std::map<std::string, EvalTruth>& truths,
                                                std::vector<SkippedFolder>& skipped);
    // Lines BUNDLE,FRAME[,TOLERANCE] ("#" starts a comment; a first line that is a header is
    // skipped); BUNDLE relative to the file's folder. Throws InputError naming the line.
    static std::map<std::string, EvalTruth> ReadTruths(const std::string& csvPath);
};

}  // namespace ondrix_cli

#endif
