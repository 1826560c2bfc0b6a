/*
 * Writes JSON documents to stdout and notes to stderr, so that notes do not mix with the JSON a
 * consumer reads.
 */
#include "ondrix/output_writer.h"

#include <iostream>

namespace ondrix_cli {

void OutputWriter::EmitJson(const nlohmann::ordered_json& json, const RunOptions& options)
{
    // When both JSON options are set, the compact form wins.
    std::cout << (options.jsonLines ? json.dump() : json.dump(2)) << std::endl;
}

void OutputWriter::EmitNotes(const std::vector<std::string>& notes, const RunOptions& options)
{
    for (size_t i = 0; !options.quiet && i < notes.size(); ++i) {
        std::cerr << "ondrix: note: " << notes[i] << std::endl;
    }
}

}  // namespace ondrix_cli
