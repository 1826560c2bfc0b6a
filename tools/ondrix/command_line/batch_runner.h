// Runs several inputs of one command as separate processes of this program, `jobs` at a
// time (the library's history is process-wide, so one capture per process), and prints
// their outputs in input order, as a serial run would.
#ifndef ONDRIX_TOOLS_BATCH_RUNNER_H
#define ONDRIX_TOOLS_BATCH_RUNNER_H

#include <string>
#include <vector>

#include "ondrix/command_line/command_line.h"

namespace ondrix_cli {

struct ChildOutcome {
    int status = 1;
    std::string out;
    std::string err;
};

class BatchRunner {
public:
    // `ondrix COMMAND INPUT...`: one process per input; exit status the highest of theirs.
    // --json gathers their documents into one array; --report names a folder that gets one
    // report per input.
    static int RunEach(const ParsedCommand& command);
    // Runs this program once per argument list, `jobs` at a time; outcomes in input order.
    // `showProgress`: a bar of finished inputs on stderr.
    static std::vector<ChildOutcome> RunAll(const std::vector<std::vector<std::string>>& argumentLists, int jobs,
                                            bool showProgress = false);
    // The report of each input inside `folder` (made when missing): FOLDER/NAME.png, NAME
    // the input's name; throws InputError when `folder` names a file.
    static std::vector<std::string> ReportPaths(const std::string& folder, const std::vector<std::string>& inputs);
    // The options of `options` as arguments for a child (without --report; --json becomes
    // --json-lines); `frames`: the child's command feeds frames (--frame-interval).
    static std::vector<std::string> ChildOptions(const RunOptions& options, bool frames);
};

}  // namespace ondrix_cli

#endif
