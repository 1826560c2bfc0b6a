// The command line: a subcommand, its arguments and the options common to all.
#ifndef ONDRIX_TOOLS_COMMAND_LINE_H
#define ONDRIX_TOOLS_COMMAND_LINE_H

#include <string>
#include <vector>

#include "ondrix/import_options.h"
#include "ondrix/run_options.h"

namespace ondrix_cli {

struct ParsedCommand {
    std::string name;  // run, photo, import, synth, demo; empty for the program's own help
    std::vector<std::string> arguments;
    RunOptions options;
    bool help = false;
    std::string keepFolder;  // demo: keep the synthesised bundle there
    ImportOptions import;
};

class CommandLine {
public:
    // Throws InputError (field = the option) for an unknown option or a bad value.
    static ParsedCommand Parse(const std::vector<std::string>& args);
    static std::string Usage();
    static std::string Help(const std::string& command);
};

}  // namespace ondrix_cli

#endif
