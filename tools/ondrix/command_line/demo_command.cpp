/*
 * Picks what to run from a single argument and always asks for judgement against the ground truth.
 * A path to an existing bundle is replayed as it is; anything else is looked up as a scenario,
 * written to a folder and then analysed as a photo or replayed as a capture.
 */
#include "ondrix/command_line/demo_command.h"

#include <sys/stat.h>

#include <memory>

#include "ondrix/command_line/capture_command.h"
#include "ondrix/command_line/photo_command.h"
#include "ondrix/command_line/synth_command.h"
#include "ondrix/common/temp_folder.h"
#include "ondrix/scenarios/scenario_registry.h"

namespace ondrix_cli {
namespace {

bool IsBundle(const std::string& folder)
{
    struct stat info {};
    return ::stat((folder + "/capture.json").c_str(), &info) == 0;
}

}  // namespace

int DemoCommand::Run(const ParsedCommand& command)
{
    const std::string name = command.arguments.empty() ? kDefaultScenario : command.arguments[0];
    // A bundle folder with a ground truth is judged like a built-in scenario.
    if (name.find('/') != std::string::npos && IsBundle(name)) {
        return CaptureCommand::Replay(name, command.options, true);
    }
    const auto scenario = ScenarioRegistry::Find(name);
    // Declared at function scope so that the temporary folder object outlives the replay or
    // analysis below; it stays null with --keep.
    std::unique_ptr<TempFolder> temp;
    std::string folder = command.keepFolder;
    if (folder.empty()) {
        temp = std::make_unique<TempFolder>("ondrix-demo");
        folder = temp->Path();
    }
    const std::string written = SynthCommand::Write(*scenario, folder);
    if (scenario->IsPhoto()) {
        return PhotoCommand::Analyse(written, command.options, true);
    }
    return CaptureCommand::Replay(written, command.options, true);
}

}  // namespace ondrix_cli
