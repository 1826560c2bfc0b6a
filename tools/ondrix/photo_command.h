// `ondrix photo IMAGE`: the single-image path on one photo.
#ifndef ONDRIX_TOOLS_PHOTO_COMMAND_H
#define ONDRIX_TOOLS_PHOTO_COMMAND_H

#include <string>

#include "ondrix/command_line.h"

namespace ondrix_cli {

class PhotoCommand {
public:
    // Exit status: 0 with a result, 1 without one; throws InputError for bad input.
    static int Run(const ParsedCommand& command);
    // `scenario`: the built-in scenario the photo came from (empty for any other photo).
    static int Analyse(const std::string& path, const RunOptions& options, const std::string& scenario);
};

}  // namespace ondrix_cli

#endif
