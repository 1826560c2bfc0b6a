// ondrix: the command-line host of libondrix.so.
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ondrix/capture_command.h"
#include "ondrix/command_line.h"
#include "ondrix/demo_command.h"
#include "ondrix/host_session.h"
#include "ondrix/import_command.h"
#include "ondrix/input_error.h"
#include "ondrix/photo_command.h"
#include "ondrix/synth_command.h"

namespace {

// Scripts can tell the two apart: 2 stands for an InputError, 1 for other failures. The photo
// command also returns 1 when a photo gives no result.
constexpr int kExitNoResult = 1;
constexpr int kExitBadInput = 2;

// The message goes to stderr in both modes; with JSON asked for, stdout also gets an object with
// an "error" member, so that a program reading it still finds a document.
int Fail(const std::string& message, bool json, int status)
{
    std::cerr << "ondrix: " << message << std::endl;
    if (json) {
        std::cout << nlohmann::ordered_json{{"error", message}}.dump(2) << std::endl;
    }
    return status;
}

int Dispatch(const ondrix_cli::ParsedCommand& command)
{
    // Tested before the name, so that asking for help never runs the command.
    if (command.help) {
        std::cout << ondrix_cli::CommandLine::Help(command.name);
        return 0;
    }
    if (command.name == "run") {
        return ondrix_cli::CaptureCommand::Run(command);
    }
    if (command.name == "photo") {
        return ondrix_cli::PhotoCommand::Run(command);
    }
    if (command.name == "import") {
        return ondrix_cli::ImportCommand::Run(command);
    }
    if (command.name == "synth") {
        return ondrix_cli::SynthCommand::Run(command);
    }
    // Any name not matched above ends up here, so a new command needs its branch before this line.
    return ondrix_cli::DemoCommand::Run(command);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Found by a scan of its own because Parse may throw before there are any options to ask.
    bool json = false;
    for (const auto& arg : args) {
        json = json || arg == "--json";
    }
    // Handlers are tried in order, so the general std::exception one has to stay last.
    try {
        return Dispatch(ondrix_cli::CommandLine::Parse(args));
    } catch (const ondrix_cli::InputError& error) {
        return Fail(error.what(), json, kExitBadInput);
    } catch (const ondrix_cli::HostError& error) {
        return Fail(std::string("the library cannot be hosted: ") + error.what(), json, kExitNoResult);
    } catch (const std::exception& error) {
        return Fail(error.what(), json, kExitNoResult);
    }
}
