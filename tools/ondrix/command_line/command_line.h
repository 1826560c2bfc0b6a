// The command line: a subcommand, its arguments and the options common to all, parsed with
// CLI11 (--opt=value and --opt value, short forms, options before or after the subcommand,
// "--" to end the options, a generated --help for every subcommand).
#ifndef ONDRIX_TOOLS_COMMAND_LINE_H
#define ONDRIX_TOOLS_COMMAND_LINE_H

#include <string>
#include <vector>

#include "ondrix/command_line/run_options.h"
#include "ondrix/import/import_options.h"

namespace ondrix_cli {

struct ParsedCommand {
    std::string name;  // run, photo, import, synth, demo, eval
    std::vector<std::string> arguments;
    RunOptions options;
    std::string keepFolder;  // demo: keep the synthesised bundle there
    ImportOptions import;
    // What to print instead of running anything (help, usage, version), and the exit
    // status that goes with it.
    bool finished = false;
    std::string text;
    bool textOnStderr = false;
    int status = 0;
};

class CommandLine {
public:
    // Throws InputError (file "command line", field = the option) for a usage error.
    static ParsedCommand Parse(const std::vector<std::string>& args);
};

}  // namespace ondrix_cli

#endif
