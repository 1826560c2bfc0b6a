// Prints a run's documents and notes the way the options ask: one indented JSON document
// (--json), one compact document per line (--json-lines), and the notes on stderr.
#ifndef ONDRIX_TOOLS_OUTPUT_WRITER_H
#define ONDRIX_TOOLS_OUTPUT_WRITER_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ondrix/command_line/run_options.h"

namespace ondrix_cli {

class OutputWriter {
public:
    static bool WantsJson(const RunOptions& options) { return options.json || options.jsonLines; }
    static void EmitJson(const nlohmann::ordered_json& json, const RunOptions& options);
    static void EmitNotes(const std::vector<std::string>& notes, const RunOptions& options);
};

}  // namespace ondrix_cli

#endif
