/*
 * Writes a built-in scenario to disk and prints the command that runs it. The scenario's kind
 * decides both the writer and the suggested subcommand, so the two tests of IsPhoto must agree.
 */
#include "ondrix/command_line/synth_command.h"

#include <iostream>

#include "ondrix/bundles/bundle_writer.h"
#include "ondrix/scenarios/scenario_registry.h"

namespace ondrix_cli {

std::string SynthCommand::Write(const Scenario& scenario, const std::string& folder)
{
    if (scenario.IsPhoto()) {
        // The writer returns the photo's path, which the printed hint needs in place of the
        // folder.
        return BundleWriter::WritePhoto(scenario.RenderPhoto(), folder);
    }
    BundleWriter::WriteCapture(scenario.RenderCapture(), folder);
    return folder;
}

int SynthCommand::Run(const ParsedCommand& command)
{
    const auto scenario = ScenarioRegistry::Find(command.arguments.at(0));
    const std::string written = Write(*scenario, command.arguments.at(1));
    if (!command.options.quiet) {
        std::cout << "Wrote " << scenario->Name() << " to " << written << "\n"
                  << "Run it with: ondrix " << (scenario->IsPhoto() ? "photo " : "run ") << written << std::endl;
    }
    return 0;
}

}  // namespace ondrix_cli
