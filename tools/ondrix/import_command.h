// `ondrix import SOURCE... OUT`: a capture bundle from real footage. Takes the window of
// frames asked for, writes them as PNG frames with capture.json and, with --detect local,
// records the local detectors' answers so the bundle replays the same way anywhere.
#ifndef ONDRIX_TOOLS_IMPORT_COMMAND_H
#define ONDRIX_TOOLS_IMPORT_COMMAND_H

#include <string>

#include <nlohmann/json.hpp>

#include "ondrix/command_line.h"
#include "ondrix/import_source.h"

namespace ondrix_cli {

class ImportCommand {
public:
    // Exit status 0; throws InputError for a bad source or an unwritable folder.
    static int Run(const ParsedCommand& command);

private:
    static void PrepareFolder(const std::string& folder);
    static nlohmann::ordered_json SourceJson(const ImportedFootage& footage, const std::vector<std::string>& paths);
};

}  // namespace ondrix_cli

#endif
