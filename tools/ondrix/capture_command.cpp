/*
 * Replays a capture bundle and reports the outcome. Run is the plain entry with no scenario name;
 * Replay loads the bundle, runs it, writes the optional PNG report and prints JSON or text. A
 * scenario name adds the ground truth to the printed output.
 */
#include "ondrix/capture_command.h"

#include <iostream>

#include "ondrix/bundle_reader.h"
#include "ondrix/capture_runner.h"
#include "ondrix/report_renderer.h"
#include "ondrix/result_printer.h"

namespace ondrix_cli {

int CaptureCommand::Run(const ParsedCommand& command)
{
    return Replay(command.arguments.at(0), command.options, "");
}

int CaptureCommand::Replay(const std::string& folder, const RunOptions& options, const std::string& scenario)
{
    CaptureRunner runner(options);
    runner.Load(BundleReader::ReadBundle(folder));
    const CaptureResult result = runner.Run();
    // This refers into the bundle held by runner, so runner has to stay alive until the printing
    // is done.
    const GroundTruth& truth = runner.Bundle().groundTruth;
    if (!options.reportPath.empty()) {
        ReportRenderer::WritePng(options.reportPath, ReportRenderer::RenderCapture(result, runner.Frames(), truth));
    }
    if (options.json) {
        nlohmann::ordered_json json = ResultPrinter::CaptureJson(result);
        if (!scenario.empty()) {
            json["scenario"] = scenario;
            json["groundTruth"] = ResultPrinter::GroundTruthJson(truth);
        }
        std::cout << json.dump(2) << std::endl;
        // Notes go to the error stream so that standard output holds nothing but the JSON
        // document; quiet drops them.
        for (size_t i = 0; !options.quiet && i < result.notes.size(); ++i) {
            std::cerr << "ondrix: note: " << result.notes[i] << std::endl;
        }
    } else {
        ResultPrinter::PrintCaptureText(std::cout, result, runner.Bundle(), !options.quiet);
        if (!scenario.empty()) {
            ResultPrinter::PrintGroundTruthText(std::cout, truth, &result, nullptr);
        }
        if (!options.reportPath.empty()) {
            std::cout << "Report: " << options.reportPath << std::endl;
        }
    }
    // The exit code follows delivery alone: a result that misses the ground truth does not change
    // it here.
    return result.delivered ? 0 : 1;
}

}  // namespace ondrix_cli
