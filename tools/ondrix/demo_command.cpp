/*
 * Writes a synthetic scenario into a folder, the kept one or a temporary one, then runs the photo
 * or capture command on what was written and returns its status.
 */
#include "ondrix/demo_command.h"

#include <memory>

#include "ondrix/capture_command.h"
#include "ondrix/photo_command.h"
#include "ondrix/scenarios/scenario_registry.h"
#include "ondrix/synth_command.h"
#include "ondrix/temp_folder.h"

namespace ondrix_cli {

int DemoCommand::Run(const ParsedCommand& command)
{
    const std::string name = command.arguments.empty() ? kDefaultScenario : command.arguments[0];
    const auto scenario = ScenarioRegistry::Find(name);
    // Declared out here so that the folder outlives the if block: its destructor deletes the files
    // the analysis below still reads.
    std::unique_ptr<TempFolder> temp;
    std::string folder = command.keepFolder;
    if (folder.empty()) {
        temp = std::make_unique<TempFolder>("ondrix-demo");
        folder = temp->Path();
    }
    const std::string written = SynthCommand::Write(*scenario, folder);
    if (scenario->IsPhoto()) {
        return PhotoCommand::Analyse(written, command.options, scenario->Name());
    }
    return CaptureCommand::Replay(written, command.options, scenario->Name());
}

}  // namespace ondrix_cli
