// `ondrix import SOURCE... OUT`: a capture bundle from real footage. Takes the window of
// frames asked for, writes them as PNG frames with capture.json and, with --detect local,
// records the local detectors' answers so the bundle replays the same way anywhere.
#ifndef ONDRIX_TOOLS_IMPORT_COMMAND_H
#define ONDRIX_TOOLS_IMPORT_COMMAND_H

#include <string>

#include <nlohmann/json.hpp>

#include "ondrix/command_line/command_line.h"
#include "ondrix/import/import_source.h"

namespace ondrix_cli {

class ImportCommand {
public:
    // Exit status 0; throws InputError for a bad source or an unwritable folder.
    static int Run(const ParsedCommand& command);

private:
    // Refuses, before any work, a target folder that is or holds a source, or cannot take a bundle.
    static void CheckTarget(const std::vector<std::string>& sources, const std::string& folder);
    // `showProgress`: a "writing" bar on a terminal.
    static void WriteBundle(const std::string& folder, const std::vector<cv::Mat>& pixels,
                            const nlohmann::ordered_json& json, std::vector<std::string>& notes, bool showProgress);
    static nlohmann::ordered_json SourceJson(const ImportedFootage& footage, const std::vector<std::string>& paths);
};

}  // namespace ondrix_cli

#endif
