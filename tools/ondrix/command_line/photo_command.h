// `ondrix photo IMAGE`: the single-image path on one photo.
#ifndef ONDRIX_TOOLS_PHOTO_COMMAND_H
#define ONDRIX_TOOLS_PHOTO_COMMAND_H

#include <string>

#include "ondrix/command_line/command_line.h"

namespace ondrix_cli {

class PhotoCommand {
public:
    // Exit status: 0 with a result, 1 without one; throws InputError for bad input.
    static int Run(const ParsedCommand& command);
    // With `judge`, a photo that misses its ground truth makes the exit status 1.
    static int Analyse(const std::string& path, const RunOptions& options, bool judge);
};

}  // namespace ondrix_cli

#endif
