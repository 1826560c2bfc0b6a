#include "ondrix/command_line/output_writer.h"

#include <iostream>

#include "ondrix/bundles/utf8_text.h"

namespace ondrix_cli {

void OutputWriter::EmitJson(const nlohmann::ordered_json& json, const RunOptions& options)
{
    // Paths in the document may be any bytes; the JSON is UTF-8.
    const nlohmann::ordered_json text = Utf8Text::Escaped(json);
    std::cout << (options.jsonLines ? text.dump() : text.dump(2)) << std::endl;
}

void OutputWriter::EmitNotes(const std::vector<std::string>& notes, const RunOptions& options)
{
    for (size_t i = 0; !options.quiet && i < notes.size(); ++i) {
        std::cerr << "ondrix: note: " << notes[i] << std::endl;
    }
}

}  // namespace ondrix_cli
