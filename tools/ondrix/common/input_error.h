// Bad input given to the tool: names the file and the field, and makes the program exit
// with status 2.
#ifndef ONDRIX_TOOLS_INPUT_ERROR_H
#define ONDRIX_TOOLS_INPUT_ERROR_H

#include <stdexcept>
#include <string>

namespace ondrix_cli {

// The "file" of an error in the program's own arguments.
constexpr const char* kCommandLine = "command line";

class InputError : public std::runtime_error {
public:
    // "<file>: <field>: <problem>", or "<file>: <problem>" without a field.
    InputError(const std::string& file, const std::string& field, const std::string& problem)
        : std::runtime_error(file + ": " + (field.empty() ? std::string() : field + ": ") + problem)
    {
    }
};

}  // namespace ondrix_cli

#endif
